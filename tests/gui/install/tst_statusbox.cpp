// The account status box: the figures of a limited and an unlimited backup set, the low-space rule in
// both directions, the switches that mask it, and the "Get more!" link through the opener.
#include "foundation/KVStringUtils.h"
#include "gui/install/C_KVBackupStatusBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"

#include <QtTest/QTest>
#include <limits>

namespace {

// Drives the status box with hand-made backup records and reads back what it shows. The fixture
// loads the English skin, each test builds parentless boxes, and a record passed to Update sets
// the figures, the box's visibility and the low-space strip. Since Update never takes a raised
// warning down, tests that reuse a box call Warning(false) in between. Switches has to run before
// the box under test is made.
constexpr quint64 kMiB = 1024ULL * 1024;
constexpr quint64 kGiB = 1024 * kMiB;

// The limited field keeps its default here; the unlimited test sets it itself.
s_KVBackupInfo Set(quint64 quota, quint64 free, quint64 used = 0)
{
    s_KVBackupInfo set;
    set.name = "Office";
    set.quota = quota;
    set.free = free;
    set.used = used;
    return set;
}

class StatusBox : public kvgui::GuiCentreTest
{
protected:
    void SetUp() override
    {
        GuiCentreTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the next line could use a centre that was not set up.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    }
    // The shipped skin with these switches on.
    void Switches(const QStringList& names)
    {
        QByteArray entries = "[";
        // The array starts as the single character "[", so a size above 1 means an entry is
        // already there and a comma must come first.
        for (const QString& name : names)
            entries += (entries.size() > 1 ? "," : "")
                + QString(R"({"name": "%1", "description": "", "value": true})").arg(name).toUtf8();
        Write("All/All/var.ini", entries + "]");
        m_centre->SetCustomizable(true, Tree());
        // SetUp has already loaded the skin once; loading again after the folder is set makes the
        // switches count.
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    }
    // isHidden reads the strip's own flag, whereas isVisible would also be false whenever the box
    // around it is not shown.
    bool Warned(const C_KVBackupStatusBox& box) const { return !box.WarningStrip()->isHidden(); }
};

TEST_F(StatusBox, TheLowSpaceRuleOnlyEverSwitchesTheWarningOn)
{
    // The rule changes at a quota of exactly 10 GiB. There, 512 MiB less one byte is enough, while
    // a quota one byte smaller with about the same space is low. At 20 GiB the limit is 500 MiB:
    // that amount passes, one byte less warns.
    const struct {
        quint64 quota, free;
        bool low;
    } cases[] = {
        { 5 * kGiB, 200 * kMiB, true },
        { 5 * kGiB, 300 * kMiB, true },
        { 5 * kGiB, 1 * kGiB, false },
        { 20 * kGiB, 600 * kMiB, false },
        { 20 * kGiB, 400 * kMiB, true },
        { 10 * kGiB, 10 * kGiB / 20 - 1, false },
        { 10 * kGiB - 1, (10 * kGiB - 1) / 20 - 1, true },
        { 20 * kGiB, 500 * kMiB, false },
        { 20 * kGiB, 500 * kMiB - 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quota << " " << c.free);
        EXPECT_EQ(C_KVBackupStatusBox::IsLow(c.free, c.quota), c.low);
        C_KVBackupStatusBox box(nullptr, nullptr);
        box.Update(Set(c.quota, c.free));
        EXPECT_EQ(Warned(box), c.low);
        EXPECT_TRUE(box.isVisible());
        // A later record with room to spare leaves the warning as it was.
        box.Update(Set(100 * kGiB, 50 * kGiB));
        EXPECT_EQ(Warned(box), c.low);
        box.Warning(false);
        EXPECT_FALSE(Warned(box));
        EXPECT_TRUE(box.GetMoreLink()->isHidden());
    }
}

TEST_F(StatusBox, TheFiguresAndTheWarningOfALimitedSet)
{
    C_KVBackupStatusBox box(nullptr, nullptr);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.UsedValue()->text(), QString("Synchronizing information"));
    EXPECT_EQ(box.size(), QSize(280, 160));
    box.Warning(true);
    EXPECT_EQ(box.WarningText()->text(), QString("Only %1 free left!").arg(SizeToString(0, 3)));
    // Update would leave this warning up, and the check after the 20 GiB record would then fail.
    box.Warning(false);

    box.Update(Set(20 * kGiB, 15 * kGiB, 5 * kGiB));
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.SizeValue()->text(), SizeToString(20 * kGiB, 3));
    EXPECT_EQ(box.UsedValue()->text(), SizeToString(5 * kGiB, 3));
    EXPECT_EQ(box.AvailableValue()->text(), SizeToString(15 * kGiB, 3));
    EXPECT_FALSE(Warned(box));
    EXPECT_TRUE(kvtest::SaveShot(box, "settings_statusbox"));

    // The figures add up: 4096 + 824 MiB used and 200 MiB free make 5 GiB.
    box.Update(Set(5 * kGiB, 200 * kMiB, 4 * kGiB + 824 * kMiB));
    ASSERT_TRUE(Warned(box));
    EXPECT_EQ(box.WarningText()->text(), QString("Only %1 free left!").arg(SizeToString(200 * kMiB, 3)));
    EXPECT_FALSE(box.GetMoreLink()->isHidden());
    EXPECT_TRUE(kvtest::SaveShot(box, "settings_statusbox_warning"));

    kvtest::C_KVRecordingOpener opener;
    I_KVLinkOpener* previous = SetLinkOpener(&opener);
    QTest::mouseClick(box.GetMoreLink(), Qt::LeftButton);
    // The recording opener lives on this stack, so the former one goes back before the test can
    // end.
    SetLinkOpener(previous);
    EXPECT_EQ(opener.opened, QStringList { m_centre->GetString("GETMORE_LINK") });
    // Rules out a match between two empty links; value(0) also copes with an empty list.
    EXPECT_FALSE(opener.opened.value(0).isEmpty());
}

TEST_F(StatusBox, AnUnlimitedSetHidesTheSizeAndAvailableRows)
{
    // A set counts as unlimited in two ways: limited is false despite a 5 GiB quota, or limited is
    // true with the largest quint64 as quota.
    for (const bool flag : { true, false }) {
        SCOPED_TRACE(flag);
        C_KVBackupStatusBox box(nullptr, nullptr);
        // One byte free would be low for a limited set, so the missing warning comes from the set
        // being unlimited.
        s_KVBackupInfo set = Set(flag ? 5 * kGiB : std::numeric_limits<quint64>::max(), 1, 3 * kGiB);
        set.limited = !flag;
        box.Update(set);
        EXPECT_FALSE(box.isVisible()) << "a hidden box stays hidden";
        EXPECT_TRUE(box.SizeCaption()->isHidden());
        EXPECT_TRUE(box.AvailableValue()->isHidden());
        EXPECT_FALSE(box.UsedValue()->isHidden());
        EXPECT_EQ(box.UsedValue()->text(), SizeToString(3 * kGiB, 3));
        EXPECT_FALSE(Warned(box));
    }
}

TEST_F(StatusBox, TheMaskingSwitches)
{
    {
        Switches({ "MASK_LIMITED_INFOS" });
        C_KVBackupStatusBox box(nullptr, nullptr);
        // 100 MiB of 5 GiB is below the 200 MiB that warns in the table above, so only the switch
        // can keep the strip hidden.
        box.Update(Set(5 * kGiB, 100 * kMiB));
        EXPECT_FALSE(box.isVisible());
        for (C_KVLabel* label : { box.SizeCaption(), box.SizeValue(), box.UsedCaption(), box.UsedValue(),
                 box.AvailableCaption(), box.AvailableValue() })
            EXPECT_TRUE(label->isHidden());
        EXPECT_FALSE(Warned(box));
    }
    {
        Switches({ "MASK_STATUS_BOX" });
        C_KVBackupStatusBox box(nullptr, nullptr);
        box.Update(Set(5 * kGiB, 100 * kMiB));
        box.Warning(true);
        EXPECT_FALSE(box.isVisible());
        EXPECT_FALSE(Warned(box));
        // The starting text is still there, so Update wrote no figures into the masked box.
        EXPECT_EQ(box.UsedValue()->text(), QString("Synchronizing information"));
    }
}

} // namespace
