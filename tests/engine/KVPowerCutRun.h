// The engine as another process with its HOME and XDG folders on the power-cut file system: a step
// runs again and again, each time cut at a later change, until one run finishes; after each cut the
// next start works on what survived. What each cut dropped is printed for the closing note.
#pragma once

#include "foundation/C_KVToolCrypt.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/support/KVPowerCutFs.h"

#include <QProcessEnvironment>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <iostream>

namespace kvpowercut {

// Far more than one run of the steps below takes on two cores.
constexpr int kRunMs = 240000;

// One line the engine child prints per step it reached.
inline const char* Done()
{
    return "STEP DONE";
}

// Where the engine child finds the tree it backs up and the stand-in's data folder.
inline const char* TreeVariable()
{
    return "KV_POWERCUT_TREE";
}
inline const char* ServiceDataVariable()
{
    return "KV_POWERCUT_SERVICE_DATA";
}

// The changes a run is cut at, one run after the other: growing, so that each run gets further than
// the start-up the previous one already did. The long pass (KV_POWERCUT_LONG=1) cuts twice as often.
inline std::vector<uint64_t> Schedule(uint64_t first, int count)
{
    const bool longPass = qEnvironmentVariable("KV_POWERCUT_LONG") == QLatin1String("1");
    const double ratio = longPass ? 1.6 : 2.6;
    std::vector<uint64_t> at;
    double next = double(first);
    for (int i = 0; i < (longPass ? 2 * count : count); ++i, next *= ratio)
        at.push_back(uint64_t(next));
    return at;
}

// The live files of the service with how often each is there: "path+name" to its sizes; of one
// account only when a login is given.
inline QMap<QString, QList<qint64>> LiveOnService(const QString& dataDir, const QString& login = QString())
{
    QMap<QString, QList<qint64>> live;
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(dataDir + "/standin.sqlite");
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return live;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = QByteArray("SELECT path, name, size FROM tree_entries WHERE folder = 0 AND trashed = 0")
        + (login.isEmpty() ? "" : " AND account_id = (SELECT id FROM accounts WHERE login = ?1)");
    const QByteArray who = login.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK
        && (login.isEmpty() || sqlite3_bind_text(statement, 1, who.constData(), -1, SQLITE_STATIC) == SQLITE_OK)) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto text = [&](int column) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
            };
            live[text(0) + text(1)].append(sqlite3_column_int64(statement, 2));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return live;
}

// The size the service holds for a file of this size: the tests send ciphered.
inline qint64 SentSize(qint64 size)
{
    return qint64(C_KVToolCrypt::GetCryptedSize(uint64_t(size), KV3DESCBC));
}

// Every file below a folder with the size the service holds for it.
inline QMap<QString, qint64> Sizes(const QString& folder)
{
    QMap<QString, qint64> sizes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sizes.insert(it.filePath(), SentSize(it.fileInfo().size()));
    }
    return sizes;
}

// The backup sets the service holds for the account.
inline int SetsOnService(const QString& dataDir, const QString& login)
{
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(dataDir + "/standin.sqlite");
    int count = -1;
    sqlite3_stmt* statement = nullptr;
    const QByteArray who = login.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        const char* sql
            = "SELECT COUNT(*) FROM backup_sets WHERE account_id = (SELECT id FROM accounts WHERE login = ?1)";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_bind_text(statement, 1, who.constData(), -1, SQLITE_STATIC) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// Each of the files is live on the service once, with the size it holds for it.
inline bool OnService(const QMap<QString, qint64>& sizes, const QString& dataDir, const QString& login = QString())
{
    const QMap<QString, QList<qint64>> live = LiveOnService(dataDir, login);
    for (auto it = sizes.begin(); it != sizes.end(); ++it)
        if (live.value(it.key()) != QList<qint64> { it.value() })
            return false;
    return true;
}

class C_PowerCutRun : public kvrun::EngineRun
{
protected:
    struct s_Cut {
        QString step;
        uint64_t at = 0;
        QString change;
        bool random = false;
        QStringList lost;
    };

    void SetUp() override
    {
        const QString why = C_KVPowerCutFs::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        kvrun::EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_fs.Mount());
        PointFoldersAt(m_fs.MountPoint());
    }
    void TearDown() override
    {
        kvrun::EngineRun::TearDown();
        for (auto it = m_oldEnvironment.begin(); it != m_oldEnvironment.end(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
        if (m_fs.IsMounted())
            m_fs.Unmount();
    }

    // HOME and every XDG folder of the client and of its children inside the mount.
    void PointFoldersAt(const QString& root)
    {
        const QMap<QByteArray, QString> folders = { { "HOME", root }, { "XDG_CONFIG_HOME", root + "/.config" },
            { "XDG_DATA_HOME", root + "/.local/share" }, { "XDG_CACHE_HOME", root + "/.cache" },
            { "XDG_STATE_HOME", root + "/.local/state" }, { "XDG_RUNTIME_DIR", root + "/.run" } };
        for (auto it = folders.begin(); it != folders.end(); ++it) {
            m_oldEnvironment.insert(it.key(), qEnvironmentVariableIsSet(it.key()) ? qgetenv(it.key()) : QByteArray());
            ASSERT_TRUE(QDir().mkpath(it.value()));
            QFile::setPermissions(it.value(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(it.key().constData(), QFile::encodeName(it.value()));
        }
    }
    QString Home() const { return m_fs.MountPoint(); }
    // What the test itself wrote becomes durable, as after a clean shut-down.
    void Settle()
    {
        ASSERT_TRUE(m_fs.Unmount());
        ASSERT_TRUE(m_fs.Mount());
    }

    std::unique_ptr<QProcess> StartEngine(const QString& step)
    {
        auto child = std::make_unique<QProcess>();
        child->setProgram(QCoreApplication::applicationFilePath());
        child->setArguments({ "--gtest_filter=EngineChild.Run" });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kvrun::ChildModeVariable(), step);
        env.insert(kvrun::ChildAppVariable(), m_app);
        env.insert(TreeVariable(), m_tree);
        env.insert(ServiceDataVariable(), m_standin.DataDir());
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start();
        return child;
    }

    // Runs the step, cutting run after run at the changes given, until a run finishes; after each cut
    // the check looks at what survived. The finished run signed in without asking and knew its set.
    void RunWithCuts(const QString& step, const std::vector<uint64_t>& schedule, const std::function<void()>& check)
    {
        for (size_t run = 0;; ++run) {
            const uint64_t at = run < schedule.size() ? schedule[run] : 0;
            m_fs.FreezeAfter(at);
            std::unique_ptr<QProcess> child = StartEngine(step);
            QByteArray output;
            ASSERT_TRUE(kvtest::WaitUntil(
                [&] {
                    output += child->readAll();
                    return m_fs.Frozen() || child->state() == QProcess::NotRunning;
                },
                kRunMs))
                << "the run after cut " << m_cuts.size() << " never ended: " << output.right(4000).toStdString();
            if (!m_fs.Frozen()) {
                output += child->readAll();
                ASSERT_EQ(child->exitCode(), 0) << output.toStdString();
                ASSERT_TRUE(output.contains(Done())) << output.toStdString();
                EXPECT_TRUE(output.contains("SIGNEDIN 1")) << output.toStdString();
                EXPECT_TRUE(output.contains("SET My Mac")) << output.toStdString();
                EXPECT_EQ(Temporaries(), QStringList()) << "what cut saves left stays no longer than a start";
                return;
            }
            Cut(step, at, *child);
            if (HasFatalFailure())
                return;
            check();
            if (HasFatalFailure())
                return;
        }
    }

    // The temporary files of saves anywhere in the HOME.
    QStringList Temporaries() const
    {
        QStringList found;
        QDirIterator it(Home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (it.next().contains(QLatin1String(".kvtmp-")))
                found << QDir(Home()).relativeFilePath(it.filePath());
        return found;
    }

    void Cut(const QString& step, uint64_t at, QProcess& child)
    {
        s_Cut cut;
        cut.step = step;
        cut.at = at;
        cut.change = m_fs.FrozenChange();
        cut.random = m_cuts.size() % 2 == 1;
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        cut.lost = m_fs.Cut(cut.random ? C_KVPowerCutFs::CUT_RANDOM_SUBSET : C_KVPowerCutFs::CUT_ALL_UNSYNCED,
            uint32_t(m_cuts.size() + 1));
        ASSERT_TRUE(child.waitForFinished(60000));
        std::cout << "cut " << m_cuts.size() + 1 << " (" << step.toStdString() << ", change " << at << ", "
                  << (cut.random ? "random subset" : "all unsynced") << "): " << cut.change.toStdString()
                  << "\n  lost: " << (cut.lost.isEmpty() ? QString("nothing") : cut.lost.join("; ")).toStdString()
                  << std::endl;
        m_cuts.append(cut);
        ASSERT_TRUE(m_fs.Mount());
    }

    C_KVPowerCutFs m_fs;
    QString m_tree;
    QList<s_Cut> m_cuts;
    QMap<QByteArray, QByteArray> m_oldEnvironment;
};

} // namespace kvpowercut
