// The whole engine, headless against the stand-in on loopback, killed with SIGKILL while it sends a
// 20 MiB file of its first backup: the next start sends that file first, and in the end the service
// holds every file of the tree exactly once.
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/journey/KVJourneyKit.h"
#include "tests/selection/KVScanTestKit.h"

#include <QFileInfo>

#include <csignal>
#include <iostream>

using namespace kvrun;

namespace {

const QString kLogin = QStringLiteral("uploadkill@example.org");
const QString kPassword = QStringLiteral("pass-word1");
const char* const kStarted = "STARTED";
constexpr qint64 kLarge = 20 << 20;
// Past the largest of the other files (1 MiB).
constexpr qint64 kReceivedMark = 2 << 20;
constexpr int kLongMs = 400000;

// Not a test of its own: the engine that the test below starts as another process and kills.
TEST(EngineChild, Run)
{
    if (qEnvironmentVariable(ChildModeVariable()).isEmpty())
        GTEST_SKIP() << "runs only as the engine another test starts";
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, qEnvironmentVariable("HOME") + "/etc-xdg");
    RegisterDataTypes();
    ASSERT_TRUE(kvtest::InstallSelectionLayer());
    ASSERT_TRUE(InitCore(qEnvironmentVariable(ChildAppVariable())));
    ASSERT_TRUE(StartCore());
    std::cout << kStarted << std::endl;
    kvtest::WaitUntil([] { return false; }, kLongMs);
    ShutCore();
}

class UploadKill : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        FullSpeedAccount(kLogin, kPassword, false);
        m_tree = m_home.Sub("tree/");
    }

    // A small mixed tree: empty to 20 MiB, names with spaces, "|" and beyond ASCII, nested folders.
    void MakeTree()
    {
        const QMap<QString, QByteArray> files = {
            { "empty.txt", QByteArray() },
            { "one.bin", QByteArray("1") },
            { "mib.bin", QByteArray(1 << 20, 'm') },
            { "nested/large.bin", QByteArray(kLarge, 'L') },
            { "with space/a|b.txt", QByteArray("space and bar") },
            { QString::fromUtf8("nested/deeper/été ünï.txt"), QByteArray("non-ascii") },
        };
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            ASSERT_TRUE(kvcentre::WriteFile(m_tree + it.key(), it.value()));
            m_expected << m_tree + it.key();
        }
    }

    // The account, the upload settings with this upload limit (kB/s, 0 for none), and the tree chosen
    // by hand as "other files".
    void SeedLimit(const QString& limit)
    {
        EngineRun::Seed(
            { { "send_crypted", "KV3DESCBC" }, { "normal_speed", "1" }, { "bandwith", limit }, { "upload_type0", "1" },
                { "upload_type1", "1" }, { "upload_type2", "1" }, { "upload_type3", "1" }, { "upload_type4", "1" } });
    }
    void SeedAccountAndSelection()
    {
        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = QStringLiteral("My Mac");
        login.SetBackupInfo(&backup);
        EngineRun::Seed({ { "LoginInfo", login.Serialize() } });
        kvjourney::MakeSetAndChoose(login, m_standin.BaseUrl(), m_app, m_tree, false);
    }

    int Uploaded(QMap<QString, int>* counts = nullptr)
    {
        int total = -1;
        const QMap<QString, int> got = m_standin.Uploads(kLogin, &total);
        if (counts)
            *counts = got;
        return total;
    }
    // The service is receiving the large file: a part in its upload folder larger than any other file
    // of the tree.
    bool SendingTheLargeFile() const
    {
        QDirIterator it(m_standin.DataDir() + "/tmp", QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            if (it.fileInfo().size() > kReceivedMark)
                return true;
        }
        return false;
    }

    QString m_tree;
    QStringList m_expected;
};

TEST_F(UploadKill, AnEngineKilledDuringALargeUploadSendsItFirstAtTheNextStartAndStoresEachFileOnce)
{
    MakeTree();
    SeedAccountAndSelection();
    if (HasFatalFailure())
        return;
    // Slow enough that the kill falls while the large file is being sent.
    SeedLimit("3000");
    std::unique_ptr<QProcess> child = StartChild("run");
    QByteArray output;
    WaitForOutput(*child, kStarted, output);
    ASSERT_TRUE(output.contains(kStarted)) << output.toStdString();
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            output += child->readAll();
            return SendingTheLargeFile() || child->state() == QProcess::NotRunning || Uploaded() >= m_expected.size();
        },
        kLongMs))
        << output.toStdString() << Uploaded() << " uploads";
    ASSERT_EQ(child->state(), QProcess::Running) << output.toStdString();
    ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
    ASSERT_TRUE(child->waitForFinished(30000));
    QMap<QString, int> counts;
    Uploaded(&counts);
    ASSERT_EQ(counts.value(m_tree + "nested/large.bin"), 0) << "killed before the large file was stored";

    // The next start, without a limit: the interrupted file goes first.
    SeedLimit("0");
    ASSERT_TRUE(Init({ CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_BACKUP_INIT_END }));
    ASSERT_TRUE(StartCore());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_RET_BACKUP_FILE) > 0; }, kLongMs));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Uploaded() >= m_expected.size(); }, kLongMs))
        << Uploaded() << " uploads";
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_recorder->Count(CMD_TOOL_RET_BACKUP_FILE) > 0; }, kLongMs));
    const auto first = m_recorder->First(CMD_TOOL_RET_BACKUP_FILE);
    bool uploaded = false;
    uint64_t size = 0;
    ASSERT_TRUE(first->GetParam(1, &uploaded));
    ASSERT_TRUE(first->GetParam(2, &size));
    EXPECT_TRUE(uploaded);
    EXPECT_EQ(size, uint64_t(kLarge)) << "the interrupted file is the first one sent";
    Shut();

    EXPECT_EQ(Uploaded(&counts), m_expected.size());
    for (const QString& name : m_expected)
        EXPECT_EQ(counts.value(name), 1) << name.toStdString();
    EXPECT_EQ(QDir(TmpPath() + "Backup/").entryList(QDir::Files), QStringList()) << "no temporary copy left";
}

} // namespace
