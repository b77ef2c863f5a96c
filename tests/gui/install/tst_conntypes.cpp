// The connection-types dialog against the real Conf behaviour: the boxes show the stored types, OK
// sends the four wireless types in order and never the wired one, Cancel sends nothing, and what OK
// stored is reported again by an engine started anew.
#include "gui/install/C_KVBackupConfigWirelessPanel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "tests/gui/install/KVSettingsTestKit.h"

#include <QCheckBox>

using namespace kvsettingstest;

namespace {

// The helpers share one numbering: type n, from 1 to 4, is the setting upload_type followed by n,
// and entry n - 1 of each list.
class ConnTypes : public SettingsRun
{
protected:
    // Writes the settings directly, without a dialog. { false, true, false, true } sets
    // upload_type1 and upload_type3 to "0", and upload_type2 and upload_type4 to "1". The list
    // needs at least four entries.
    void Store(const QList<bool>& allowed)
    {
        for (int type = 1; type <= 4; ++type)
            SetLive(qPrintable(QString("upload_type%1").arg(type)), allowed.at(type - 1) ? "1" : "0");
    }
    // Only the text "1" counts as allowed; any other value reads as false.
    QList<bool> Stored4()
    {
        QList<bool> allowed;
        for (int type = 1; type <= 4; ++type)
            allowed << (Live(qPrintable(QString("upload_type%1").arg(type))) == "1");
        return allowed;
    }
    // Box() returns nullptr for the wired type, so the loop keeps to the four types that have a
    // box.
    static QList<bool> Boxes(const C_KVBackupConfigWirelessPanel& dialog)
    {
        QList<bool> checked;
        for (int type = 1; type <= 4; ++type)
            checked << dialog.Box(e_KVNetworkType(type))->isChecked();
        return checked;
    }
    // Takes the type from each report in the order they came and drops the allowed flag, which the
    // callers check through Stored4().
    static QList<int> Types(const QSignalSpy& spy)
    {
        QList<int> types;
        for (const QList<QVariant>& one : spy)
            types << int(one.at(0).value<e_KVNetworkType>());
        return types;
    }
};

TEST_F(ConnTypes, TheBoxesShowTheStoredTypesAndAReportForTheWiredOneChangesNone)
{
    Store({ false, true, false, true });
    C_KVBackupConfigWirelessPanel dialog(nullptr, nullptr);
    EXPECT_EQ(Boxes(dialog), (QList<bool> { false, true, false, true }));
    EXPECT_EQ(dialog.Box(KVNETTYPE_WIRED), nullptr);
    EXPECT_EQ(dialog.Box(KVNETTYPE_2G)->text(), QString("Mobile 2G Network"));
    EXPECT_EQ(dialog.Box(KVNETTYPE_2G)->geometry(), QRect(20, 60, 300, 20));
    EXPECT_EQ(dialog.OkButton()->geometry(), QRect(50, 130, 100, 20));
    EXPECT_EQ(dialog.OkButton()->text(), QString("OK"));
    emit Conf()->ConfUpdate_UploadInConnexionType(KVNETTYPE_WIRED, false);
    emit Conf()->ConfUpdate_UploadInConnexionType(KVNETTYPE_WIRED, true);
    // Called on the dialog itself with a number outside 1 to 4: a type without a box must be
    // ignored.
    dialog.ConfUpdate_UploadInConnexionType(e_KVNetworkType(7), true);
    EXPECT_EQ(Boxes(dialog), (QList<bool> { false, true, false, true }));
    // A report that arrives while the dialog exists moves its box; 3G is type 3, so the third
    // entry turns true.
    emit Conf()->ConfUpdate_UploadInConnexionType(KVNETTYPE_3G, true);
    EXPECT_EQ(Boxes(dialog), (QList<bool> { false, true, true, true }));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), QSize(400, 170));
    EXPECT_TRUE(kvtest::SaveShot(dialog, "settings_conntypes"));
}

TEST_F(ConnTypes, OkSendsTheFourWirelessTypesInOrderAndTheEngineKeepsThem)
{
    // With all four off, each click below switches a type on, so OK changes every one of them.
    Store({ false, false, false, false });
    QSignalSpy reports(Conf(), &C_KVBehaviorConf::ConfUpdate_UploadInConnexionType);
    {
        C_KVBackupConfigWirelessPanel dialog(nullptr, nullptr);
        // Cleared once the dialog is built, so that only what OK causes is counted.
        reports.clear();
        kvtest::WhenShown(dialog, [&] {
            // The click aims at the check mark near the left edge. A click without a position goes
            // to the middle of the widget, x 150 in a box 300 wide, where QCheckBox does not react
            // if the label ends before it.
            for (int type = 1; type <= 4; ++type)
                QTest::mouseClick(dialog.Box(e_KVNetworkType(type)), Qt::LeftButton, {}, QPoint(6, 10));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 1);
    }
    EXPECT_EQ(Types(reports), (QList<int> { 1, 2, 3, 4 }));
    EXPECT_EQ(Stored4(), (QList<bool> { true, true, true, true }));

    // OK with one box cleared again: only that type changes.
    {
        C_KVBackupConfigWirelessPanel dialog(nullptr, nullptr);
        EXPECT_EQ(Boxes(dialog), (QList<bool> { true, true, true, true }));
        reports.clear();
        kvtest::WhenShown(dialog, [&] {
            QTest::mouseClick(dialog.Box(KVNETTYPE_ROAMING), Qt::LeftButton, {}, QPoint(6, 10));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 1);
    }
    // The three types whose value stayed the same give no report, so the spy holds just type 4,
    // roaming.
    EXPECT_EQ(Types(reports), QList<int> { 4 });

    // A new engine over the same settings reports what was stored.
    ShutCore();
    // The old core and GUI centre go before the shell starts again, and the earlier dialogs ended
    // with their blocks. The dialog built afterwards can therefore show only what was kept in the
    // settings.
    delete GetGUICenter();
    ASSERT_TRUE(KVStartShell(qApp, {}));
    C_KVBackupConfigWirelessPanel dialog(nullptr, nullptr);
    EXPECT_EQ(Boxes(dialog), (QList<bool> { true, true, true, false }));
}

TEST_F(ConnTypes, CancelAndEscapeSendNothing)
{
    Store({ true, false, true, false });
    QSignalSpy reports(Conf(), &C_KVBehaviorConf::ConfUpdate_UploadInConnexionType);
    // Of the two boxes clicked, one starts checked and the other unchecked, so both directions of
    // a change are dropped. Escape rejects a QDialog, which gives the same 0 as Cancel.
    for (const bool escape : { false, true }) {
        SCOPED_TRACE(escape);
        C_KVBackupConfigWirelessPanel dialog(nullptr, nullptr);
        reports.clear();
        kvtest::WhenShown(dialog, [&] {
            QTest::mouseClick(dialog.Box(KVNETTYPE_WIFI), Qt::LeftButton, {}, QPoint(6, 10));
            QTest::mouseClick(dialog.Box(KVNETTYPE_2G), Qt::LeftButton, {}, QPoint(6, 10));
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_TRUE(reports.isEmpty());
        // Read from the settings as well, since a missing report alone would not prove that
        // nothing was written.
        EXPECT_EQ(Stored4(), (QList<bool> { true, false, true, false }));
    }
}

} // namespace
