// The whole engine, headless against the stand-in on loopback, with its HOME and XDG folders on a file
// system that drops what was not synced: the power goes at many changes of a first sign-in and
// backup, a rescan after changes, a purge, a restore in place and one elsewhere, and a settings
// change. After each cut the next start signs in without asking, knows its set and reads what it
// stored; in the end every file is on the service once and each restored file is whole.
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/actions/C_KVActionRestore.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/engine/KVPowerCutRun.h"
#include "tests/journey/KVJourneyKit.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace kvpowercut;

namespace {

const QString kLogin = QStringLiteral("powercut@example.org");
const QString kPassword = QStringLiteral("pass-word1");
constexpr int kLongMs = 600000;
constexpr int kSettingsSaves = 40;

QString SetName()
{
    C_KVDataLoginInfo login;
    QString text = GetAppCenter()->GetConf("LoginInfo");
    if (!login.DeSerialize(text) || !login.GetBackupInfo())
        return QString();
    return login.GetBackupInfo()->m_name;
}

// The scheduler works on this thread's events: wait running them.
bool Reached(C_KVCommandRecorder& recorder, uint32_t id)
{
    return kvtest::WaitUntil([&] { return recorder.Count(id) > 0; }, kLongMs);
}

void Say(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

// Starts the restore the step names, unless a cut one is pending: the start-up resumes that one.
void StartRestore(bool pending, const QString& folder)
{
    if (pending)
        return;
    C_KVCommand restore(CMD_ACTION_RESTORE);
    restore.AddParam(uint16_t(KVRESTORE_OVERWRITE));
    restore.AddParam(folder);
    restore.AddParam(false);
    GetAppCenter()->GetCmdSwitch()->SendCommand(&restore);
}

// Not a test of its own: the engine that the tests below start as another process and cut. The step:
// "backup" (a run until every file of the tree is on the service: a run never ends by itself, it
// waits for the next change), "purge" (a run and its purge), "restore" (in place), "restore:FOLDER"
// (elsewhere), "settings" (a run of settings saves).
TEST(EngineChild, Run)
{
    const QString step = qEnvironmentVariable(kvrun::ChildModeVariable());
    if (step.isEmpty())
        GTEST_SKIP() << "runs only as the engine another test starts";
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, qEnvironmentVariable("HOME") + "/etc-xdg");
    RegisterDataTypes();
    ASSERT_TRUE(kvtest::InstallSelectionLayer());
    ASSERT_TRUE(InitCore(qEnvironmentVariable(kvrun::ChildAppVariable())));
    // Gone before the shut-down deletes the switch it listens on.
    auto watched = std::make_unique<C_KVCommandRecorder>(GetAppCenter()->GetCmdSwitch(),
        QList<uint32_t> { CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_BACKUP_STARTED, CMD_TOOL_BACKUP_ENDED, CMD_TOOL_PURGE_END,
            CMD_TOOL_RESTORE_ENDED, CMD_TOOL_SERVER_CONF_LOADED });
    C_KVCommandRecorder& recorder = *watched;
    const bool pendingRestore = !GetAppCenter()->GetConf("RestoreStarted").isEmpty();
    ASSERT_TRUE(StartCore());
    ASSERT_TRUE(Reached(recorder, CMD_TOOL_BACKUP_INIT_END));
    bool signedIn = false;
    recorder.First(CMD_TOOL_BACKUP_INIT_END)->GetParam(0, &signedIn);
    Say(QString("SIGNEDIN %1").arg(signedIn ? 1 : 0));
    Say("SET " + SetName());
    if (step == "backup") {
        const QMap<QString, qint64> sizes = Sizes(qEnvironmentVariable(TreeVariable()));
        const QString service = qEnvironmentVariable(ServiceDataVariable());
        ASSERT_TRUE(kvtest::WaitUntil([&] { return OnService(sizes, service); }, kLongMs, 250));
    } else if (step == "purge") {
        ASSERT_TRUE(Reached(recorder, CMD_TOOL_PURGE_END));
    } else if (step.startsWith("restore")) {
        StartRestore(pendingRestore, step.section(':', 1));
        ASSERT_TRUE(Reached(recorder, CMD_TOOL_RESTORE_ENDED));
    } else if (step == "settings") {
        // Once the service's copy was read: the answer to the start's own ask, when the service serves it
        // after a send of the same key, still holds the value from before that send.
        ASSERT_TRUE(Reached(recorder, CMD_TOOL_SERVER_CONF_LOADED));
        for (int save = 1; save <= kSettingsSaves; ++save) {
            GetAppCenter()->SetConf("bandwith", QString::number(1000 + save), KVCONF_LOCAL);
            ASSERT_TRUE(GetAppCenter()->SaveConf(true));
        }
    }
    Say(Done());
    // As a quit does: the run still going stops first, its queues kept in their files.
    if (recorder.Count(CMD_TOOL_BACKUP_STARTED) > recorder.Count(CMD_TOOL_BACKUP_ENDED)) {
        C_KVCommand cancel(CMD_TOOL_CANCEL_BACKUP);
        GetAppCenter()->GetCmdSwitch()->SendCommand(&cancel);
        ASSERT_TRUE(Reached(recorder, CMD_TOOL_BACKUP_ENDED));
    }
    watched.reset();
    ShutCore();
}

// Every file below a folder, relative, with its bytes.
QMap<QString, QByteArray> Files(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const auto found = kvrun::Snapshot(folder);
    for (auto it = found.begin(); it != found.end(); ++it)
        files.insert(QDir(folder).relativeFilePath(it.key()), it.value());
    return files;
}

class PowerCut : public C_PowerCutRun
{
protected:
    void SetUp() override
    {
        C_PowerCutRun::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FullSpeedAccount(kLogin, kPassword, false);
        m_tree = Home() + "/tree/";
        MakeTree();
        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = QStringLiteral("My Mac");
        login.SetBackupInfo(&backup);
        Seed({ { "LoginInfo", login.Serialize() }, { "send_crypted", "KV3DESCBC" }, { "normal_speed", "1" },
            { "upload_type0", "1" }, { "upload_type1", "1" }, { "upload_type2", "1" }, { "upload_type3", "1" },
            { "upload_type4", "1" }, { "purge_enabled", "1" }, { "purge_min_days", "1" },
            { C_KVBackupSelection::GetConfKeyForMode(1, KVCATEGORY_FILES), "1" } });
        kvjourney::MakeSetAndChoose(login, m_standin.BaseUrl(), m_app, m_tree, false);
        Settle();
    }

    // A few hundred small files in nested folders, and a few large ones.
    void MakeTree()
    {
        for (int i = 0; i < 300; ++i) {
            const QString name = QString("f%1/g%2/file %3.txt").arg(i % 6).arg(i % 4).arg(i, 3, 10, QChar('0'));
            ASSERT_TRUE(kvcentre::WriteFile(m_tree + name, QByteArray(200 + i * 13, char('a' + i % 26))));
        }
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(kvcentre::WriteFile(
                m_tree + QString("large/big%1.bin").arg(i), QByteArray((2 + i) << 20, char('L' + i))));
    }

    // After each cut: the account and its set, the selection and the settings still read.
    void CheckStored()
    {
        C_KVDataLoginInfo login;
        QString text = Stored("LoginInfo");
        ASSERT_TRUE(login.DeSerialize(text)) << "the account survives every cut: " << text.toStdString();
        EXPECT_EQ(login.GetLogin(), kLogin);
        ASSERT_NE(login.GetBackupInfo(), nullptr);
        EXPECT_EQ(login.GetBackupInfo()->m_name, QString("My Mac"));
        CreateAppCenter(15, 0x27, m_app);
        GetAppCenter()->LoadConf(true);
        ASSERT_TRUE(CreateBackupSelection());
        EXPECT_TRUE(InitBackupSelection());
        EXPECT_FALSE(GetBackupSelection()->LoadFailed()) << "the selection survives every cut";
        DeleteBackupSelection();
        GetAppCenter()->DiscardConfOnClose();
        delete GetAppCenter();
    }

    // Every file of the tree is live on the service exactly once, with its ciphered size, and nothing else is.
    void CheckServiceHoldsTheTree()
    {
        const QMap<QString, QList<qint64>> live = LiveOnService(m_standin.DataDir());
        const QMap<QString, QByteArray> local = kvrun::Snapshot(m_tree);
        for (auto it = local.begin(); it != local.end(); ++it)
            EXPECT_EQ(live.value(it.key()), QList<qint64> { SentSize(it.value().size()) }) << it.key().toStdString();
        for (auto it = live.begin(); it != live.end(); ++it)
            EXPECT_TRUE(local.contains(it.key())) << "still on the service: " << it.key().toStdString();
    }

    // Every file of the tree is still live on the service: nothing was purged that exists locally.
    void CheckNothingLocalPurged()
    {
        const QMap<QString, QList<qint64>> live = LiveOnService(m_standin.DataDir());
        const QMap<QString, QByteArray> local = kvrun::Snapshot(m_tree);
        for (auto it = local.begin(); it != local.end(); ++it)
            EXPECT_FALSE(live.value(it.key()).isEmpty()) << "purged but still here: " << it.key().toStdString();
    }

    // Cut where the first case cuts it; the other cases start from a first backup that ends whole.
    void FirstBackup(bool cut = true)
    {
        RunWithCuts("backup", cut ? Schedule(3, 9) : std::vector<uint64_t>(), [this] { CheckStored(); });
        if (HasFatalFailure())
            return;
        CheckServiceHoldsTheTree();
        QMap<QString, int> counts;
        int total = 0;
        counts = m_standin.Uploads(kLogin, &total);
        for (auto it = counts.begin(); it != counts.end(); ++it)
            EXPECT_EQ(it.value(), 1) << "sent once: " << it.key().toStdString();
    }

    // Twenty files changed, ten new, five removed.
    void ChangeTree()
    {
        for (int i = 0; i < 20; ++i) {
            const QString name = QString("f%1/g%2/file %3.txt").arg(i % 6).arg(i % 4).arg(i, 3, 10, QChar('0'));
            ASSERT_TRUE(kvcentre::WriteFile(m_tree + name, "changed " + QByteArray::number(i)));
        }
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(kvcentre::WriteFile(m_tree + QString("new/n%1.txt").arg(i), QByteArray(5000 + i, 'n')));
        for (int i = 295; i < 300; ++i) {
            const QString name = QString("f%1/g%2/file %3.txt").arg(i % 6).arg(i % 4).arg(i, 3, 10, QChar('0'));
            ASSERT_TRUE(QFile::remove(m_tree + name));
        }
        Settle();
    }
};

TEST_F(PowerCut, AFirstBackupCutAnywhereEndsWithEveryFileOnTheServiceOnce)
{
    FirstBackup();
    std::cout << m_cuts.size() << " cuts" << std::endl;
}

TEST_F(PowerCut, ARescanAfterChangesCutAnywhereEndsWithEveryFileOnTheServiceOnce)
{
    FirstBackup(false);
    if (HasFatalFailure())
        return;
    ChangeTree();
    RunWithCuts("backup", Schedule(40, 7), [this] { CheckStored(); });
    if (HasFatalFailure())
        return;
    const QMap<QString, QList<qint64>> live = LiveOnService(m_standin.DataDir());
    EXPECT_EQ(live.value(m_tree + "new/n3.txt"), QList<qint64> { SentSize(5003) });
    EXPECT_EQ(live.value(m_tree + "f1/g1/file 001.txt"), QList<qint64> { SentSize(9) });
    const QMap<QString, QByteArray> local = kvrun::Snapshot(m_tree);
    for (auto it = local.begin(); it != local.end(); ++it)
        EXPECT_EQ(live.value(it.key()), QList<qint64> { SentSize(it.value().size()) }) << it.key().toStdString();
    std::cout << m_cuts.size() << " cuts" << std::endl;
}

TEST_F(PowerCut, APurgeCutAnywhereRemovesWhatIsGoneLocallyAndNothingElse)
{
    FirstBackup(false);
    if (HasFatalFailure())
        return;
    ChangeTree();
    RunWithCuts("backup", {}, [] {});
    if (HasFatalFailure())
        return;
    // A purge notes when it first saw each removed file; none is due yet.
    const auto purgeCheck = [this] {
        CheckStored();
        CheckNothingLocalPurged();
    };
    RunWithCuts("purge", Schedule(60, 6), purgeCheck);
    if (HasFatalFailure())
        return;
    // Three days later by the service's clock, as the client knows it, the removed files go.
    const QString later = QString::number(3 * 86400);
    ASSERT_TRUE(m_standin.Control({ { "action", "clock" }, { "offset", later } }));
    Seed({ { "delta_server_time", later } });
    Settle();
    RunWithCuts("purge", Schedule(60, 6), purgeCheck);
    if (HasFatalFailure())
        return;
    CheckServiceHoldsTheTree();
    std::cout << m_cuts.size() << " cuts" << std::endl;
}

TEST_F(PowerCut, ASettingsChangeCutAnywhereLeavesTheOldOrTheNewSettingsWhole)
{
    FirstBackup(false);
    if (HasFatalFailure())
        return;
    const std::vector<uint64_t> schedule = Schedule(20, 6);
    RunWithCuts("settings", schedule, [this] {
        CheckStored();
        const QString bandwidth = Stored("bandwith");
        const int value = bandwidth.toInt();
        EXPECT_TRUE(bandwidth == "<absent>" || bandwidth == "0" || (value > 1000 && value <= 1000 + kSettingsSaves))
            << bandwidth.toStdString();
    });
    EXPECT_EQ(Stored("bandwith"), QString::number(1000 + kSettingsSaves));
}

// The temporary file of a save of that target: a cut may leave it, the next start removes it.
bool IsTemporaryOf(const QString& path, const QMap<QString, QByteArray>& targets)
{
    static const QRegularExpression temporary(QStringLiteral("^(.+)\\.kvtmp-[0-9A-Za-z]{6}$"));
    const QRegularExpressionMatch match = temporary.match(path);
    return match.hasMatch() && targets.contains(match.captured(1));
}

// After a first backup that ended whole: what the service holds of the tree.
class PowerCutRestore : public PowerCut
{
protected:
    void SetUp() override
    {
        PowerCut::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FirstBackup(false);
        if (HasFatalFailure())
            return;
        m_stored = Files(m_tree);
    }

    QMap<QString, QByteArray> m_stored;
};

TEST_F(PowerCutRestore, InPlaceCutAnywhereLeavesEachFileOldOrRestoredWhole)
{
    // Changed and removed since the backup: the restore in place brings back the stored ones.
    QMap<QString, QByteArray> before = m_stored;
    for (int i = 0; i < 20; ++i) {
        const QString name = QString("f%1/g%2/file %3.txt").arg(i % 6).arg(i % 4).arg(i, 3, 10, QChar('0'));
        if (i % 2) {
            ASSERT_TRUE(QFile::remove(m_tree + name));
            before.remove(name);
        } else {
            ASSERT_TRUE(kvcentre::WriteFile(m_tree + name, "local edit"));
            before[name] = "local edit";
        }
    }
    ASSERT_TRUE(QFile::remove(m_tree + "large/big1.bin"));
    before.remove("large/big1.bin");
    Settle();
    RunWithCuts("restore", Schedule(30, 7), [&] {
        CheckStored();
        const QMap<QString, QByteArray> now = Files(m_tree);
        for (auto it = now.begin(); it != now.end(); ++it) {
            if (IsTemporaryOf(it.key(), m_stored))
                continue;
            ASSERT_TRUE(m_stored.contains(it.key())) << "left beside the targets: " << it.key().toStdString();
            const bool restored = it.value() == m_stored.value(it.key());
            const bool kept = before.contains(it.key()) && it.value() == before.value(it.key());
            EXPECT_TRUE(restored || kept) << "a mix or a cut-short file: " << it.key().toStdString();
        }
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_TRUE(now.contains(it.key())) << "a file there before is gone: " << it.key().toStdString();
    });
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Files(m_tree), m_stored);
    std::cout << m_cuts.size() << " cuts" << std::endl;
}

TEST_F(PowerCutRestore, ElsewhereCutAnywhereLeavesEachFileWholeOrNotYetThere)
{
    const QString elsewhere = Home() + "/elsewhere/";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    Settle();
    // Below the other folder each file lands under its own absolute path: whole, or not yet there.
    const auto wholeElsewhere = [&](int* count) {
        const QMap<QString, QByteArray> there = kvrun::Snapshot(elsewhere);
        *count = 0;
        for (auto it = there.begin(); it != there.end(); ++it) {
            const QString relative = it.key().section("/tree/", 1);
            if (IsTemporaryOf(relative, m_stored))
                continue;
            ++*count;
            ASSERT_TRUE(m_stored.contains(relative)) << "left beside the targets: " << it.key().toStdString();
            EXPECT_EQ(it.value(), m_stored.value(relative)) << "a cut-short file: " << it.key().toStdString();
        }
    };
    int found = 0;
    RunWithCuts("restore:" + elsewhere, Schedule(30, 7), [&] {
        CheckStored();
        wholeElsewhere(&found);
    });
    if (HasFatalFailure())
        return;
    wholeElsewhere(&found);
    EXPECT_EQ(found, m_stored.size());
    EXPECT_EQ(Files(m_tree), m_stored) << "the tree itself is left as it was";
    std::cout << m_cuts.size() << " cuts" << std::endl;
}

} // namespace
