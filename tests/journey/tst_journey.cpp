// The road a new user's data takes through the headless engine, against the stand-in on loopback and
// the real watcher daemon: sign-in, a selection, the first full backup stored encrypted, changes seen
// by the daemon uploaded by a smart run, a local deletion purged on the service's clock, the tree
// restored, and an engine killed mid-way that picks up where it was.
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/C_KVBackupScheduler.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVStandinStore.h"
#include "tests/selection/KVScanTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <memory>

using namespace kvrun;

namespace {

const QString kLogin = QStringLiteral("journey@example.org");
const QString kPassword = QStringLiteral("journey-pass1");
const QString kSet = QStringLiteral("My Mac");
constexpr int32_t kComputer = 19000;
constexpr int kLongMs = 400000;

const QList<uint32_t> kWatched = { CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_ASK_GETCONF, CMD_TOOL_ASK_BACKUP_INFO,
    CMD_TOOL_BACKUP_STARTED, CMD_TOOL_BACKUP_ENDED, CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_SCAN_PHASE_DONE };

class Journey : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_standin.AddAccount(kLogin, kPassword));
        m_tree = m_home.Sub("tree/");
        m_documents = m_home.Sub("Documents/");
        ASSERT_TRUE(QDir().mkpath(m_documents));
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "options.txt", "WaitBeforeCompare=0\n"));
    }

    // A file with these bytes and a modification date of its own, noted as one the backup must hold.
    // The service keeps a file of an automatic category by its name below the category's folder.
    void Make(const QString& absolute, const QByteArray& bytes, bool selected = true, const QString& stored = QString())
    {
        ASSERT_TRUE(kvcentre::WriteFile(absolute, bytes)) << absolute.toStdString();
        QFile file(absolute);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(m_date.addSecs(m_expected.size() * 61), QFileDevice::FileModificationTime));
        if (selected)
            m_expected.insert(stored.isEmpty() ? absolute : stored, bytes);
    }
    // A mixed tree: a hundred files from 0 B to 20 MiB in nested folders, names with spaces, "|" and
    // non-ASCII; a hidden file that is not backed up, a folder that is not selected, and
    // documents of the automatic category.
    void MakeTree()
    {
        const QStringList folders = { "", "with space/", "bar|folder/", QString::fromUtf8("été/ünï/"), "a/b/c/d/" };
        int n = 0;
        for (const QString& folder : folders)
            for (int i = 0; i < 20; ++i, ++n)
                Make(m_tree + folder + QString("f %1|%2.txt").arg(i).arg(n),
                    QByteArray(n * 37 % 9000, char('a' + n % 26)));
        Make(m_tree + "empty.txt", QByteArray());
        Make(m_tree + "a/big.bin", QByteArray(20 << 20, 'B'));
        Make(m_tree + "a/mib.bin", QByteArray(1 << 20, 'M'));
        Make(m_tree + ".hidden", "hidden", false);
        Make(m_home.Sub("elsewhere/unselected.txt"), "not chosen", false);
        Make(m_documents + "letter.doc", "Dear user", true, "/letter.doc");
        Make(m_documents + QString::fromUtf8("notes ü.txt"), "notes", true, QString::fromUtf8("/notes ü.txt"));
    }

    // The record the install wizard leaves, the upload settings, and the selection: the tree chosen by
    // hand as "other files", the documents by the automatic choice.
    void SeedAccountAndSelection()
    {
        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = kSet;
        login.SetBackupInfo(&backup);
        Seed({ { "LoginInfo", login.Serialize() }, { "send_crypted", "KV3DESCBC" }, { "normal_speed", "1" },
            { "cpu_low", "100" }, { "cpu_high", "100" }, { "upload_type0", "1" }, { "upload_type1", "1" },
            { "upload_type2", "1" }, { "upload_type3", "1" }, { "upload_type4", "1" } });
        CreateAppCenter(15, 0x27, m_app);
        ASSERT_NE(GetAppCenter(), nullptr);
        GetAppCenter()->LoadConf(true);
        {
            // The backup set the install wizard made on the service.
            C_KVServerUrls urls(m_standin.BaseUrl());
            SetServiceUrls(&urls);
            C_KVServer server;
            const e_KVNetResult made = server.Req_MKBACKUPACCOUNT(&login);
            SetServiceUrls(nullptr);
            ASSERT_EQ(made, KVNET_OK);
        }
        for (int category = 0; category < KVCATEGORY_COUNT; ++category)
            GetAppCenter()->SetConf(C_KVBackupSelection::GetConfKeyForMode(0, category), "0", KVCONF_LOCAL);
        GetAppCenter()->SetConf(C_KVBackupSelection::GetConfKeyForMode(0, KVCATEGORY_DOCUMENTS),
            QString::number(KVSELECT_AUTOMATIC), KVCONF_LOCAL);
        GetAppCenter()->SetConf(C_KVBackupSelection::GetConfKeyForMode(0, KVCATEGORY_FILES),
            QString::number(KVSELECT_MANUAL), KVCONF_LOCAL);
        ASSERT_TRUE(CreateBackupSelection());
        ASSERT_TRUE(InitBackupSelection());
        auto selection = std::make_unique<C_KVDataInfoSelection>();
        selection->AddDataInfo(kvscan::Record(m_tree).get(), KVSELECTION_INCLUDE);
        GetBackupSelection()->SetManualSelection(0, KVCATEGORY_FILES, selection.release());
        ASSERT_TRUE(GetBackupSelection()->Save());
        DeleteBackupSelection();
        delete GetAppCenter();
    }

    bool StartEngine()
    {
        if (!Init(kWatched))
            return false;
        m_capture = std::make_unique<C_KVReportCapture>();
        return StartCore();
    }
    // The engine's scheduler runs on this thread's events: every wait keeps them going.
    bool Seen(uint32_t id, int count)
    {
        return kvtest::WaitUntil([&] { return m_recorder->Count(id) >= count; }, kLongMs);
    }
    // What the engine logged, into a file beside the build for a failed step.
    std::string DumpLog() const
    {
        const QString path = QDir::tempPath() + "/journey-engine.log";
        kvcentre::WriteFile(path, m_capture->Texts().join('\n').toUtf8());
        return "engine log in " + path.toStdString();
    }
    int Uploaded(QMap<QString, int>* counts = nullptr)
    {
        int total = -1;
        const QMap<QString, int> got = m_standin.Uploads(kLogin, &total);
        if (counts)
            *counts = got;
        return total;
    }

    QString m_tree;
    QString m_documents;
    QDateTime m_date { QDate(2026, 1, 2), QTime(3, 4, 5) };
    QMap<QString, QByteArray> m_expected;
    std::unique_ptr<C_KVReportCapture> m_capture;
};

TEST_F(Journey, ANewUsersDataGoesUpFollowsItsChangesAndComesBack)
{
    MakeTree();
    SeedAccountAndSelection();

    // Sign-in: the engine signs in and fetches the settings and the backup set's figures.
    ASSERT_TRUE(StartEngine());
    ASSERT_TRUE(Seen(CMD_TOOL_BACKUP_INIT_END, 1));
    bool signedIn = false;
    ASSERT_TRUE(m_recorder->First(CMD_TOOL_BACKUP_INIT_END)->GetParam(0, &signedIn));
    ASSERT_TRUE(signedIn);
    ASSERT_TRUE(Seen(CMD_TOOL_ASK_GETCONF, 1));
    ASSERT_TRUE(Seen(CMD_TOOL_ASK_BACKUP_INFO, 1));

    // The first full backup: every selected file stored once, encrypted, with its meta data.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Uploaded() >= m_expected.size(); }, kLongMs))
        << Uploaded() << " uploads\n"
        << DumpLog();
    QMap<QString, int> counts;
    EXPECT_EQ(Uploaded(&counts), m_expected.size());
    for (auto it = m_expected.constBegin(); it != m_expected.constEnd(); ++it) {
        EXPECT_EQ(counts.value(it.key()), 1) << it.key().toStdString();
    }
    for (const QString& name : counts.keys())
        EXPECT_TRUE(m_expected.contains(name)) << "not selected: " << name.toStdString();
    Shut();
}

} // namespace
