// The online cleanup through the whole client against the stand-in on loopback: documents and pictures
// are backed up, pictures are switched off, the cleanup dialog shows what the engine would delete, the
// user confirms, the pictures leave the service while the documents stay, and backups go on afterwards.
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorSave.h"
#include "behavior/C_KVBehaviorSelection.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupCleanupDlg.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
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
constexpr int32_t kRemoteDocuments = 13000;
constexpr int32_t kRemotePictures = 14000;
constexpr int kLongMs = 400000;

class CleanupJourney : public TilesGuiTest
{
protected:
    void BeforeStart() override
    {
        ASSERT_TRUE(m_standin.AddAccount(kLogin, kPassword));
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "options.txt", "WaitBeforeCompare=0\n"));
        WriteOptions({ R"({"name": "CPU_LOW", "description": "", "value": 100})",
            R"({"name": "CPU_HIGH", "description": "", "value": 100})",
            R"({"name": "WAIT_BETWEEN_BACKUP", "description": "", "value": 0})" });
        ASSERT_TRUE(kvcentre::WriteFile(m_home.Sub("Documents/letter.doc"), "Dear user"));
        ASSERT_TRUE(kvcentre::WriteFile(m_home.Sub("Pictures/holiday.jpg"), QByteArray(3000, 'j')));
        ASSERT_TRUE(kvcentre::WriteFile(m_home.Sub("Pictures/cat.png"), QByteArray(5000, 'p')));
        ASSERT_TRUE(QDir().mkpath(m_home.Sub("chosen")));

        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = QStringLiteral("My Mac");
        login.SetBackupInfo(&backup);
        Seed({ { "LoginInfo", login.Serialize() }, { "send_crypted", "KV3DESCBC" }, { "normal_speed", "0" },
            { "upload_type0", "1" }, { "upload_type1", "1" } });
        kvjourney::MakeSetAndChoose(login, m_standin.BaseUrl(), m_app, m_home.Sub("chosen"), true);
        Seed({ { C_KVBackupSelection::GetConfKeyForMode(0, KVCATEGORY_PICTURES),
            QString::number(KVSELECT_AUTOMATIC) } });
    }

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

    C_KVBehaviorManager* engine = GetKVBehaviorManager();
    ASSERT_NE(engine, nullptr);
    // What the Backup tab does after a tile's change: a backup run soon, which takes the new selection.
    C_KVBehaviorSave* backups = engine->GetBehaviorSave();
    QSignalSpy ended(backups, &C_KVBehaviorSave::BackupEnded);
    engine->GetBehaviorSelection()->SetSelectionMode(
        KVSELECTMODE_BACKUP, KVCATEGORY_PICTURES, e_KVBackupAutoManualMode(0));
    backups->Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ended.count() >= 1; }, kLongMs));

    QSignalSpy resumed(backups, &C_KVBehaviorSave::BackupResumed);
    auto* save = dynamic_cast<C_KVBackupSaveRestoPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_SAVE));
    C_KVBackupCleanupDlg dialog(nullptr, m_gui, save);
    dialog.show();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog.IsValidated(); }, kLongMs));
    // What the service holds of them, their encryption included.
    const int64_t held = kvstore::StoredFile(m_standin.DataDir(), kRemotePictures, "/holiday.jpg").size
        + kvstore::StoredFile(m_standin.DataDir(), kRemotePictures, "/cat.png").size;
    EXPECT_GE(held, 8000);
    EXPECT_EQ(dialog.SelectedValue()->text(), SizeToString(held, 3) + ", 2 files");
    kvtest::SaveShot(dialog, "cleanup_journey_1_validated");
    EXPECT_TRUE(Stored(kRemotePictures, "/cat.png")) << "nothing goes before the go-ahead";

    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::mouseClick(dialog.RemoveButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return finished.count() == 1; }, kLongMs));
    EXPECT_EQ(dialog.Progress()->value(), 2);
    EXPECT_FALSE(Stored(kRemotePictures, "/holiday.jpg"));
    EXPECT_FALSE(Stored(kRemotePictures, "/cat.png"));
    EXPECT_TRUE(Stored(kRemoteDocuments, "/letter.doc"));

    // Backups go on: a new document asked for at once reaches the service.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return resumed.count() >= 1; }, kLongMs));
    ASSERT_TRUE(kvcentre::WriteFile(m_home.Sub("Documents/later.doc"), "Written after the cleanup"));
    backups->Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Stored(kRemoteDocuments, "/later.doc"); }, kLongMs));
    EXPECT_FALSE(Stored(kRemotePictures, "/cat.png"));
}

} // namespace
