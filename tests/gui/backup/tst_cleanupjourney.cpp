// The online cleanup through the whole client against the stand-in on loopback: documents and pictures
// are backed up, pictures are switched off on their tile, the tab's Cleanup button opens the dialog,
// which shows what the engine would delete, the user confirms, the pictures leave the service while
// the documents stay, and backups go on afterwards.
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorSave.h"
#include "behavior/C_KVBehaviorSelection.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupCleanupDlg.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "tests/engine/KVStandinStore.h"
#include "tests/gui/backup/KVTilesTestKit.h"
#include "tests/journey/KVJourneyKit.h"

#include <QProgressBar>
#include <QSignalSpy>

using namespace kvtiles;

namespace {

const QString kLogin = QStringLiteral("cleanup@example.org");
const QString kPassword = QStringLiteral("cleanup-pass1");
// Roots under which the service stores each category; the test looks files up by them.
constexpr int32_t kRemoteDocuments = 13000;
constexpr int32_t kRemotePictures = 14000;
// 400 seconds, for waits that span whole runs of the engine.
constexpr int kLongMs = 400000;

// Runs the real client against a local service and judges the result from the service's own
// storage. Set-up gives it an account, one document and two pictures.
class CleanupJourney : public TilesGuiTest
{
protected:
    // Keeps the tab's Cleanup button on show; the test needs it to open the dialog.
    QMap<QString, bool> Switches() const override { return { { "HIDE_REMOVE_BUTTON", false } }; }
    void BeforeStart() override
    {
        ASSERT_TRUE(m_standin.AddAccount(kLogin, kPassword));
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "options.txt", "WaitBeforeCompare=0\n"));
        WriteOptions({ R"({"name": "CPU_LOW", "description": "", "value": 100})",
            R"({"name": "CPU_HIGH", "description": "", "value": 100})",
            R"({"name": "WAIT_BETWEEN_BACKUP", "description": "", "value": 0})" });
        ASSERT_TRUE(kvcentre::WriteFile(m_home.Sub("Documents/letter.doc"), "Dear user"));
        // 3,000 and 5,000 bytes, the origin of the lower bound of 8,000 checked once they are
        // stored.
        ASSERT_TRUE(kvcentre::WriteFile(m_home.Sub("Pictures/holiday.jpg"), QByteArray(3000, 'j')));
        ASSERT_TRUE(kvcentre::WriteFile(m_home.Sub("Pictures/cat.png"), QByteArray(5000, 'p')));
        ASSERT_TRUE(QDir().mkpath(m_home.Sub("chosen")));

        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = QStringLiteral("My Mac");
        // Passed by address, so the backup information has to outlive the calls that use the login
        // below.
        login.SetBackupInfo(&backup);
        Seed({ { "LoginInfo", login.Serialize() }, { "send_crypted", "KV3DESCBC" }, { "normal_speed", "0" },
            { "upload_type0", "1" }, { "upload_type1", "1" } });
        kvjourney::MakeSetAndChoose(login, m_standin.BaseUrl(), m_app, m_home.Sub("chosen"), true);
        // Pictures start in automatic mode, so they are uploaded first and their tile offers to
        // turn them off.
        Seed({ { C_KVBackupSelection::GetConfKeyForMode(0, KVCATEGORY_PICTURES),
            QString::number(KVSELECT_AUTOMATIC) } });
    }

    // Looks in the service's data folder, so the answer does not depend on what the client
    // believes it sent or deleted.
    bool Stored(int32_t root, const QString& name)
    {
        return kvstore::StoredFile(m_standin.DataDir(), root, name).found;
    }
};

TEST_F(CleanupJourney, PicturesSwitchedOffAreRemovedFromTheServiceAndTheDocumentsStay)
{
    StartCore();
    m_gui->Run();
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return Stored(kRemoteDocuments, "/letter.doc") && Stored(kRemotePictures, "/holiday.jpg")
                && Stored(kRemotePictures, "/cat.png");
        },
        kLongMs))
        << QStringList(m_standin.Uploads(kLogin).keys()).join(", ").toStdString();
    // Taken while the pictures are still stored, as the dialog's figure is compared with it after
    // they are gone.
    const int64_t held = kvstore::StoredFile(m_standin.DataDir(), kRemotePictures, "/holiday.jpg").size
        + kvstore::StoredFile(m_standin.DataDir(), kRemotePictures, "/cat.png").size;
    EXPECT_GE(held, 8000);

    C_KVBehaviorManager* engine = GetKVBehaviorManager();
    ASSERT_NE(engine, nullptr);
    auto* save = dynamic_cast<C_KVBackupSavePanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_SAVE));
    ASSERT_NE(save, nullptr);
    C_KVBackupSavePanel* tab = save->View();
    ASSERT_NE(tab, nullptr);
    C_KVBackupEltPanel* pictures = tab->GetSaveEltPanel(KVCATEGORY_PICTURES);
    ASSERT_NE(pictures, nullptr);
    // The button names what a click will do, so "Turn off" means that the category is on.
    ASSERT_EQ(pictures->Button()->text(), QString("Turn off"));
    // The tile's switch stores the new mode and asks for a backup run, which takes the new selection.
    C_KVBehaviorSave* backups = engine->GetBehaviorSave();
    // Set up before the click, so that a run which ends quickly is not missed.
    QSignalSpy ended(backups, &C_KVBehaviorSave::BackupEnded);
    QTest::mouseClick(pictures->Button(), Qt::LeftButton);
    EXPECT_EQ(pictures->Button()->text(), QString("Turn on"));
    EXPECT_EQ(GetAppCenter()->GetConf(C_KVBackupSelection::GetConfKeyForMode(0, KVCATEGORY_PICTURES)), QString("0"));
    kvtest::SaveShot(*pictures, "cleanup_journey_0_pictures_off");
    // The cleanup is opened only after a run has ended, so that the engine works with the new
    // selection.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ended.count() >= 1; }, kLongMs));

    // The tab's Cleanup button runs the dialog modally: the user's part happens inside its loop.
    QSignalSpy resumed(backups, &C_KVBehaviorSave::BackupResumed);
    ASSERT_FALSE(tab->CleanupButton()->isHidden()) << "the test skin shows it";
    QString selected;
    int progress = -1;
    bool confirmed = false;
    QTimer poll;
    poll.setInterval(50);
    // The click on Cleanup does not return while the dialog is open, so this timer acts for the
    // user from inside its loop. Ticks that come before the dialog is visible do nothing. The
    // timer is declared after the variables it writes and is destroyed before them.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        C_KVBackupCleanupDlg* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<C_KVBackupCleanupDlg*>(widget); shown && shown->isVisible())
                dialog = shown;
        if (!dialog)
            return;
        // Stopped before the waits below, during which another tick would run this handler a
        // second time.
        poll.stop();
        kvtest::SaveShot(*dialog, "cleanup_journey_1_computing");
        if (!kvtest::WaitUntil([&] { return dialog->IsValidated(); }, kLongMs)) {
            ADD_FAILURE() << "never validated";
            // Without this the dialog would stay open and the click that opened it would never
            // return.
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
            return;
        }
        selected = dialog->SelectedValue()->text();
        kvtest::SaveShot(*dialog, "cleanup_journey_2_validated");
        EXPECT_TRUE(Stored(kRemotePictures, "/cat.png")) << "nothing goes before the go-ahead";
        // The bar is read at the moment of closing, since the dialog is gone once the click
        // returns. The pointer is captured by value because this local ends with the handler.
        QObject::connect(dialog, &QDialog::finished, [&, dialog] { progress = dialog->Progress()->value(); });
        // Set just before the click, so the check after the loop fails if the dialog never
        // appeared or never validated.
        confirmed = true;
        QTest::mouseClick(dialog->RemoveButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->RemoveButton()->isEnabled());
        kvtest::SaveShot(*dialog, "cleanup_journey_3_deleting");
    });
    poll.start();
    QTest::mouseClick(tab->CleanupButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmed);
    EXPECT_FALSE(tab->IsCleaningUp()) << "the dialog is gone";
    // What the service held of them, their encryption included.
    EXPECT_EQ(selected, SizeToString(held, 3) + ", 2 files");
    // One step for each of the two pictures, so the bar had reached its end.
    EXPECT_EQ(progress, 2);
    EXPECT_FALSE(Stored(kRemotePictures, "/holiday.jpg"));
    EXPECT_FALSE(Stored(kRemotePictures, "/cat.png"));
    EXPECT_TRUE(Stored(kRemoteDocuments, "/letter.doc"));

    // Backups go on: a new document asked for at once reaches the service.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return resumed.count() >= 1; }, kLongMs));
    ASSERT_TRUE(kvcentre::WriteFile(m_home.Sub("Documents/later.doc"), "Written after the cleanup"));
    backups->Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Stored(kRemoteDocuments, "/later.doc"); }, kLongMs));
    // The run after the cleanup must not upload the pictures again: they are still on the disk,
    // but switched off.
    EXPECT_FALSE(Stored(kRemotePictures, "/cat.png"));
}

} // namespace
