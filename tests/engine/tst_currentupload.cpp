#include "core/C_KVAppCenter.h"
#include "core/ValueList.h"
#include "data/C_KVDataFileInfo.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "engine/I_KVUploadSelection.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <csignal>
#include <unistd.h>

using namespace kvengine;

namespace {

constexpr long kVault = 100000;
// Set in the environment of the child process that records an upload and is killed.
constexpr const char* kChildHome = "KV_TEST_CURRENT_UPLOAD_CHILD_HOME";

// The backup selection as the record sees it: the IDs the user keeps selected.
class C_Selection : public I_KVUploadSelection
{
public:
    bool IsSelectedForBackup(const I_KVDataInfo* record) const override
    {
        return record && ids.contains(record->GetID());
    }
    QSet<QString> ids;
};

QString Record(const QString& path)
{
    C_KVDataFileInfo file(path, kVault, QStringLiteral("app"));
    file.SetSize(1234);
    return file.Serialize();
}

class CurrentUploadTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        StartCentre();
        m_core = std::make_unique<C_KVBackupCore>();
        m_core->ResetConf();
        m_upload = m_core->GetCurrentUploadManager();
        m_upload->SetSelection(&m_selection);
    }
    void TearDown() override
    {
        m_core.reset();
        EngineTest::TearDown();
    }
    bool InMode(e_KVCurrentUploadMode mode) const { return m_upload->CheckCurrentUploadExistInMode(mode); }
    // The manager of a core over the settings stored in the user folder, the path kept selected.
    C_KVCurrentUploadManager* LoadedManager(C_KVBackupCore& core, C_KVAppCenter* centre, const QString& selected)
    {
        core.ResetConf();
        EXPECT_TRUE(centre->LoadConf(true));
        C_KVCurrentUploadManager* upload = core.GetCurrentUploadManager();
        upload->SetSelection(&m_selection);
        m_selection.ids.insert(selected);
        return upload;
    }

    std::unique_ptr<C_KVBackupCore> m_core;
    C_KVCurrentUploadManager* m_upload = nullptr;
    C_Selection m_selection;
};

} // namespace

TEST_F(CurrentUploadTest, NoRecordGivesFalseInBothModes)
{
    EXPECT_EQ(m_upload->GetCurrentUpload(), QString());
    EXPECT_FALSE(InMode(KVCURRENTUPLOAD_NORMAL));
    m_upload->NotifyFileSelectionChange();
    EXPECT_FALSE(InMode(KVCURRENTUPLOAD_SELECTION_CHANGED));
}

TEST_F(CurrentUploadTest, ARecordCountsInTheManagersModeWhileTheSelectionKeepsIt)
{
    const QString record = Record("/Users/someone/Documents/report.pdf");
    m_selection.ids.insert("/Users/someone/Documents/report.pdf");
    m_upload->SetCurrentUpload(record);
    EXPECT_EQ(m_upload->GetCurrentUpload(), record);
    EXPECT_TRUE(m_upload->CheckCurrentUploadExist());
    EXPECT_TRUE(InMode(KVCURRENTUPLOAD_NORMAL));
    EXPECT_FALSE(InMode(KVCURRENTUPLOAD_SELECTION_CHANGED));

    // A selection change: asked in mode 0 it is no longer there.
    m_upload->NotifyFileSelectionChange();
    EXPECT_FALSE(InMode(KVCURRENTUPLOAD_NORMAL));
    EXPECT_TRUE(InMode(KVCURRENTUPLOAD_SELECTION_CHANGED));
    // The user removed the file from the selection: it is left out.
    m_selection.ids.clear();
    EXPECT_FALSE(InMode(KVCURRENTUPLOAD_SELECTION_CHANGED));

    // The upload ended: "" keeps the mode; the next record brings it back to normal.
    m_upload->SetCurrentUpload(QString());
    EXPECT_EQ(m_upload->GetCurrentUploadMode(), KVCURRENTUPLOAD_SELECTION_CHANGED);
    EXPECT_FALSE(m_upload->CheckCurrentUploadExist());
    m_selection.ids.insert("/Users/someone/next.txt");
    m_upload->SetCurrentUpload(Record("/Users/someone/next.txt"));
    EXPECT_EQ(m_upload->GetCurrentUploadMode(), KVCURRENTUPLOAD_NORMAL);
    EXPECT_TRUE(InMode(KVCURRENTUPLOAD_NORMAL));
}

TEST_F(CurrentUploadTest, ARecordThatDoesNotRebuildOrNoSelectionGivesFalse)
{
    m_selection.ids.insert("/a");
    for (const QString& text : { QString("not a record"), QString("type=0|ver=99|x"), QString("type=999|a|b") }) {
        SCOPED_TRACE(text.toStdString());
        m_upload->SetCurrentUpload(text);
        EXPECT_FALSE(m_upload->CheckCurrentUploadExist());
    }

    m_upload->SetCurrentUpload(Record("/a"));
    EXPECT_TRUE(m_upload->CheckCurrentUploadExist());
    m_upload->SetSelection(nullptr);
    C_KVReportCapture capture;
    EXPECT_FALSE(m_upload->CheckCurrentUploadExist());
    EXPECT_TRUE(capture.Contains("C_KVCurrentUploadManager::CheckCurrentUploadExist() > no backup selection"));
}

// The record lives in the setting "current_upload" (local, kind 3): held in memory, on the disk with the
// next save of the settings, encrypted there; no file of its own appears for it.
TEST_F(CurrentUploadTest, TheRecordIsTheSettingWrittenWithTheNextSaveOfTheSettings)
{
    const QString settings = UserPath() + "LocalConfig.cfg";
    const QString first = Record("/Users/someone/Documents/first.pdf");
    m_upload->SetCurrentUpload(first);
    EXPECT_EQ(GetAppCenter()->GetConf("current_upload"), first);
    EXPECT_EQ(GetAppCenter()->GetConfType("current_upload"), KVCONF_LOCAL);
    EXPECT_FALSE(QFileInfo::exists(settings)) << "written per item";
    ASSERT_TRUE(GetAppCenter()->SaveConf(false));
    EXPECT_EQ(kvtest::ReadStoredPairs(settings).value("3current_upload"), first);
    QFile stored(settings);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains("first.pdf"));

    // The next items change only the memory until the settings are saved again.
    const QString second = Record("/Users/someone/Documents/second.pdf");
    m_upload->SetCurrentUpload(second);
    EXPECT_EQ(m_upload->GetCurrentUpload(), second);
    EXPECT_EQ(kvtest::ReadStoredPairs(settings).value("3current_upload"), first);
    m_upload->SetCurrentUpload(QString());
    ASSERT_TRUE(GetAppCenter()->SaveConf(false));
    EXPECT_EQ(kvtest::ReadStoredPairs(settings).value("3current_upload"), QString());
    EXPECT_TRUE(kvtest::ReadStoredPairs(settings).contains("3current_upload"));
    EXPECT_FALSE(QFileInfo::exists(C_KVCurrentUploadManager::FilePath()));
}

// The record file that the previous version kept beside the settings (it cleared the setting once the
// file was written) is taken up, moved into the saved settings, and removed; an unreadable one is left
// where it is and the setting answers.
TEST_F(CurrentUploadTest, TheRecordFileOfThePreviousVersionMovesIntoTheSettings)
{
    const QString settings = UserPath() + "LocalConfig.cfg";
    const QString file = UserPath() + C_KVCurrentUploadManager::FileName();
    const QString old = Record("/Users/someone/old.iso");
    m_core.reset();
    C_KVAppCenter* centre = StartCentre();
    ASSERT_TRUE(kvtest::WriteStoredPairs(settings, { { "3current_upload", "" } }));
    ValueList previous(file);
    previous["current_upload"] = old;
    ASSERT_TRUE(previous.Save(true, 3, false));
    C_KVBackupCore core;
    C_KVCurrentUploadManager* upload = LoadedManager(core, centre, "/Users/someone/old.iso");
    EXPECT_TRUE(upload->CheckCurrentUploadExistInMode(KVCURRENTUPLOAD_NORMAL));
    EXPECT_EQ(upload->GetCurrentUpload(), old);
    EXPECT_EQ(kvtest::ReadStoredPairs(settings).value("3current_upload"), old);
    EXPECT_FALSE(QFileInfo::exists(file));

    // Ended here: no file comes back to bring the old record again.
    upload->SetCurrentUpload(QString());
    C_KVBackupCore again;
    EXPECT_EQ(again.GetCurrentUploadManager()->GetCurrentUpload(), QString());

    QFile garbage(file);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly) && garbage.write("not a record file") > 0);
    garbage.close();
    C_KVBackupCore third;
    C_KVReportCapture capture;
    EXPECT_EQ(third.GetCurrentUploadManager()->GetCurrentUpload(), QString());
    EXPECT_TRUE(capture.Contains("cannot read " + file));
    EXPECT_TRUE(QFileInfo::exists(file));
}

// A record an older version left in the settings counts as it is.
TEST_F(CurrentUploadTest, ARecordLeftInTheSettingsByAnOlderVersionCounts)
{
    const QString old = Record("/Users/someone/old.iso");
    m_core.reset();
    C_KVAppCenter* centre = StartCentre();
    ASSERT_TRUE(kvtest::WriteStoredPairs(UserPath() + "LocalConfig.cfg", { { "3current_upload", old } }));
    C_KVBackupCore core;
    C_KVCurrentUploadManager* upload = LoadedManager(core, centre, "/Users/someone/old.iso");
    EXPECT_EQ(upload->GetCurrentUpload(), old);
    EXPECT_TRUE(upload->CheckCurrentUploadExistInMode(KVCURRENTUPLOAD_NORMAL));

    const QString next = Record("/Users/someone/next.iso");
    upload->SetCurrentUpload(next);
    EXPECT_EQ(upload->GetCurrentUpload(), next);
    ASSERT_TRUE(centre->SaveConf(false));
    EXPECT_EQ(kvtest::ReadStoredPairs(UserPath() + "LocalConfig.cfg").value("3current_upload"), next);
}

// The child's part of the next test: records an upload and dies at once, without any clean-up.
TEST_F(CurrentUploadTest, DISABLED_ChildRecordsAnUploadAndIsKilled)
{
    const QString home = qEnvironmentVariable(kChildHome);
    if (home.isEmpty())
        GTEST_SKIP() << "run by TheSavedRecordOutlivesAKilledProcess";
    m_core.reset();
    qputenv("HOME", home.toUtf8());
    StartCentre();
    C_KVBackupCore core;
    core.ResetConf();
    // Another setting saved after the record, as the engine's other writers do while a file goes.
    core.GetCurrentUploadManager()->SetCurrentUpload(Record("/Users/someone/big.iso"));
    ASSERT_TRUE(GetAppCenter()->SaveConf(false));
    core.GetCurrentUploadManager()->SetCurrentUpload(Record("/Users/someone/unsaved.iso"));
    ::kill(::getpid(), SIGKILL);
}

TEST_F(CurrentUploadTest, TheSavedRecordOutlivesAKilledProcess)
{
    // The child runs over this test's HOME with a centre of its own.
    m_core.reset();
    delete GetAppCenter();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildHome, m_home.Path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_also_run_disabled_tests",
            "--gtest_filter=CurrentUploadTest.DISABLED_ChildRecordsAnUploadAndIsKilled" });
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

    C_KVAppCenter* centre = StartCentre();
    C_KVBackupCore core;
    core.ResetConf();
    ASSERT_TRUE(centre->LoadConf(true));
    C_KVCurrentUploadManager* upload = core.GetCurrentUploadManager();
    // What the last save held: the record set after it died with the process.
    EXPECT_EQ(upload->GetCurrentUpload(), Record("/Users/someone/big.iso"));
    EXPECT_FALSE(QFileInfo::exists(C_KVCurrentUploadManager::FilePath()));
    upload->SetSelection(&m_selection);
    m_selection.ids.insert("/Users/someone/big.iso");
    EXPECT_TRUE(upload->CheckCurrentUploadExistInMode(KVCURRENTUPLOAD_NORMAL));
}
