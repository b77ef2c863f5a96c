// The processor and upload-speed panel against the real Conf behaviour: the list's limits and the
// reports that select them, the full-speed box, the two radios without the bandwidth option, and
// several panels following one report without turning it into requests.
#include "gui/install/C_KVConfPanelCPUBandwidth.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVComboBox.h"
#include "tests/gui/install/KVSettingsTestKit.h"

#include <QRadioButton>

using namespace kvsettingstest;

namespace {

// Drives the panel's controls and reads the outcome back through Live(), and in the other
// direction sends Conf reports and looks at the controls. Whether the panel has a limit list or
// two radios depends on KVGUIOPTION_BANDWIDTH, so a test sets that option before MakePanel()
// builds the panel. Signal spies count the Conf reports: one more than expected means that the
// panel answered a report with a request.
class Processor : public SettingsRun
{
protected:
    void TearDown() override
    {
        // The limit is static in C_KVNet and outlives the fixture, so it is put back to 0 for the
        // next test.
        C_KVNet::SetBandWidthUploadLimit(0);
        SettingsRun::TearDown();
    }
    // A panel on a page of its own, built as the Settings tab builds it.
    C_KVConfPanelCPUBandwidth* MakePanel(QWidget& page)
    {
        page.resize(420, 70);
        // The page owns the panel as its Qt parent, so tests delete nothing and the pointer is
        // good as long as the page lives.
        auto* panel = new C_KVConfPanelCPUBandwidth(&page);
        // EXPECT is used because an ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(panel->Init(nullptr, 0, 5, 5));
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
        return panel;
    }
};

TEST_F(Processor, TheListSendsTheLimitOfEachEntry)
{
    GetGUICenter()->SetDefinedOption(KVGUIOPTION_BANDWIDTH);
    QWidget page;
    C_KVConfPanelCPUBandwidth* panel = MakePanel(page);
    ASSERT_NE(panel->LimitList(), nullptr);
    EXPECT_EQ(panel->OptimisedRadio(), nullptr);
    ASSERT_EQ(panel->LimitList()->count(), 16);
    EXPECT_EQ(panel->LimitList()->itemText(0), QString("unlimited"));
    EXPECT_EQ(panel->LimitList()->itemText(7), QString("55 KB/s"));
    // Entries rise by 10 up to 40 at index 4, by 5 up to 70 at index 10, then by 10 again: index 9
    // is 40 + 5 * 5 = 65 and index 15 is 70 + 5 * 10 = 120. The run ends at index 0, where the
    // keyboard step below starts.
    const struct {
        int index, limit;
    } cases[] = { { 5, 45 }, { 9, 65 }, { 10, 70 }, { 15, 120 }, { 1, 10 }, { 4, 40 }, { 0, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        panel->LimitList()->setCurrentIndex(c.index);
        EXPECT_EQ(panel->GetBandWithValue(), c.limit);
        EXPECT_EQ(Live("bandwith"), QString::number(c.limit));
        if (c.limit > 0) {
            EXPECT_EQ(C_KVNet::GetBandWidthUploadLimit(), c.limit);
        }
    }
    // The keyboard goes through the same road.
    panel->LimitList()->setFocus();
    // One step down from "unlimited" at index 0 selects index 1, which is 10.
    QTest::keyClick(panel->LimitList(), Qt::Key_Down);
    EXPECT_EQ(Live("bandwith"), QString("10"));
    panel->LimitList()->setCurrentIndex(9);
    EXPECT_TRUE(kvtest::SaveShot(page, "settings_processor_list"));
}

TEST_F(Processor, AReportSelectsItsEntryOrTheOneBelowAndOnlyThatIsSentBack)
{
    GetGUICenter()->SetDefinedOption(KVGUIOPTION_BANDWIDTH);
    QWidget page;
    C_KVConfPanelCPUBandwidth* panel = MakePanel(page);
    QSignalSpy reports(Conf(), &C_KVBehaviorConf::ConfUpdate_Bandwith);
    // A value between two entries takes the lower one: 52 selects index 6 and is stored as 50.
    // Values outside the list are kept as reported: 500 and -3 both show the last entry and are
    // not rewritten to 120. The list already stands at 15 when they arrive.
    const struct {
        int reported, index;
        QString stored;
    } cases[] = {
        { 55, 7, "55" },
        { 52, 6, "50" },
        { 15, 1, "10" },
        { 120, 15, "120" },
        { 500, 15, "500" },
        { -3, 15, "-3" },
        { 0, 0, "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        reports.clear();
        // The checks follow without running the event loop, so they rely on the report, and the
        // request it may cause, being delivered within the call.
        Conf()->SetConf_Bandwith(c.reported, 0);
        EXPECT_EQ(panel->LimitList()->currentIndex(), c.index);
        EXPECT_EQ(Live("bandwith"), c.stored);
        // The report itself and, for a value between two entries, the one of the entry sent back.
        EXPECT_EQ(reports.count(), c.stored == QString::number(c.reported) ? 1 : 2);
    }
}

TEST_F(Processor, TheFullSpeedBoxSendsTheProcessorMode)
{
    GetGUICenter()->SetDefinedOption(KVGUIOPTION_BANDWIDTH);
    // The setting is the inverse of the box: normal speed leaves it clear, and ticking it stores
    // 0.
    Conf()->SetConf_Speed(true);
    QWidget page;
    C_KVConfPanelCPUBandwidth* panel = MakePanel(page);
    ASSERT_NE(panel->FullSpeedBox(), nullptr);
    EXPECT_FALSE(panel->FullSpeedBox()->isChecked());
    // Aimed near the left edge, because mouseClick would otherwise press the middle of the widget.
    QTest::mouseClick(panel->FullSpeedBox(), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_TRUE(panel->FullSpeedBox()->isChecked());
    EXPECT_EQ(Live("normal_speed"), QString("0"));
    EXPECT_FALSE(panel->GetNormalSpeed());
    QTest::mouseClick(panel->FullSpeedBox(), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(Live("normal_speed"), QString("1"));
    // A report of the service's copy sets the box without a request of its own.
    QSignalSpy reports(Conf(), &C_KVBehaviorConf::ConfUpdate_Speed);
    SetLive("normal_speed", "0");
    // SetLive changed the stored value behind the panel's back; AskConf makes Conf report it. A
    // count of one shows that ticking the box from a report does not send the mode again.
    Conf()->AskConf();
    EXPECT_TRUE(panel->FullSpeedBox()->isChecked());
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(Processor, WithoutTheBandwidthOptionTheRadiosSendModeAndLimit)
{
    // The limit that the optimised radio sends later. The bandwidth option stays undefined, which
    // gives the panel radios instead of a list.
    GetGUICenter()->SetConf("UPLOAD_BANDWIDTH", "65");
    QWidget page;
    C_KVConfPanelCPUBandwidth* panel = MakePanel(page);
    ASSERT_NE(panel->OptimisedRadio(), nullptr);
    ASSERT_NE(panel->FullSpeedRadio(), nullptr);
    EXPECT_EQ(panel->LimitList(), nullptr);
    // With no list to read, the panel answers 0, the value for unlimited.
    EXPECT_EQ(panel->GetBandWithValue(), 0);

    // One click sends two settings: the processor mode goes to 0 and the upload limit to 0.
    QTest::mouseClick(panel->FullSpeedRadio(), Qt::LeftButton, {}, QPoint(8, panel->FullSpeedRadio()->height() / 2));
    EXPECT_EQ(Live("normal_speed"), QString("0"));
    EXPECT_EQ(Live("bandwith"), QString("0"));
    EXPECT_TRUE(panel->FullSpeedRadio()->isChecked());
    EXPECT_FALSE(panel->OptimisedRadio()->isChecked());

    // The way back also sends both, and the limit now comes from the 65 configured above.
    QTest::mouseClick(panel->OptimisedRadio(), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_EQ(Live("normal_speed"), QString("1"));
    EXPECT_EQ(Live("bandwith"), QString("65"));
    EXPECT_TRUE(panel->OptimisedRadio()->isChecked());
    EXPECT_FALSE(panel->FullSpeedRadio()->isChecked());
    EXPECT_TRUE(kvtest::SaveShot(page, "settings_processor_radios"));

    // A report of full speed clears the optimised radio and checks the other.
    Conf()->SetConf_Speed(false);
    EXPECT_TRUE(panel->FullSpeedRadio()->isChecked());
    EXPECT_FALSE(panel->OptimisedRadio()->isChecked());
}

TEST_F(Processor, SeveralPanelsFollowOneReport)
{
    GetGUICenter()->SetDefinedOption(KVGUIOPTION_BANDWIDTH);
    Conf()->SetConf_Speed(true);
    // Two separate pages, so the panels have no common parent and can learn of each other's
    // changes through Conf alone.
    QWidget first, second;
    C_KVConfPanelCPUBandwidth* a = MakePanel(first);
    C_KVConfPanelCPUBandwidth* b = MakePanel(second);
    // The spies start after both panels are built, so reports made while building are not counted.
    QSignalSpy speed(Conf(), &C_KVBehaviorConf::ConfUpdate_Speed);
    QSignalSpy bandwidth(Conf(), &C_KVBehaviorConf::ConfUpdate_Bandwith);
    // The click goes to the first panel; the second ticks its box from the report. If it sent the
    // mode in turn, the count below would be 2.
    QTest::mouseClick(a->FullSpeedBox(), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_TRUE(b->FullSpeedBox()->isChecked());
    a->LimitList()->setCurrentIndex(12);
    // Index 12 is 70 + 2 * 10 = 90, the limit stored at the end.
    EXPECT_EQ(b->LimitList()->currentIndex(), 12);
    EXPECT_EQ(speed.count(), 1);
    EXPECT_EQ(bandwidth.count(), 1);
    EXPECT_EQ(Live("bandwith"), QString("90"));
}

} // namespace
