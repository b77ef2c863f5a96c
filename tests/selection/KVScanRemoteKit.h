// The scanner's stage with the remote side: the stand-in on loopback with a signed-in account whose
// listing trees the tests seed through its hooks, reached by the meta vault's cached remote vaults
// (the whole computer, 19000, restored to the local disk 100000; the documents, 13000, restored to
// 100001).
#pragma once

#include "tests/selection/KVScanTestKit.h"

#include "core/I_KVInternetCheckConnexion.h"
#include "data/C_KVDataContainer.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"

#include <QDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace kvscan {

constexpr int32_t kComputer = 19000;
constexpr int32_t kRemoteDocs = 13000;

class C_RemoteStage : public ::testing::Test
{
protected:
    // A stand-in of its own for every test, so that no test sees the trees of another.
    void SetUp() override
    {
        m_standin = std::make_unique<C_KVStandinLauncher>();
        ASSERT_TRUE(m_standin->Start()) << m_standin->Output().toStdString();
        ASSERT_TRUE(m_standin->AddAccount(kvtest::kLogin, kvtest::kPassword));
        m_urls = std::make_unique<C_KVServerUrls>(m_standin->BaseUrl());
        m_tree = m_home.Sub("tree/");
        ASSERT_TRUE(QDir().mkpath(m_tree));
        ASSERT_TRUE(QDir().mkpath(m_home.Sub("Documents")));
        ASSERT_TRUE(m_stage.Start(true, m_standin->BaseUrl(), CoreOptions()));
        C_KVServer::ClearSessionVersions();
        C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
        C_KVServer::SetSessionVersion(3, QStringLiteral("LIST"));
        SetServiceUrls(m_urls.get());
        ASSERT_EQ(kvtest::SignIn(*m_standin), 0);
        // The cached remote vaults wait until the centre knows that the service answers.
        I_KVInternetCheckConnexion* check = GetAppCenter()->GetInternetCheckConnexion();
        ASSERT_TRUE(check);
        ASSERT_EQ(check->CheckInternetConnexion(), KVCHECK_CONNECTED);
    }
    // Entries of the core options file beyond the product's own, as CoreConf.ini writes them.
    virtual QStringList CoreOptions() const { return {}; }
    void TearDown() override
    {
        m_stage.Stop();
        SetServiceUrls(nullptr);
        C_KVServer::ClearSessionVersions();
    }

    // An item of a remote root's tree: a folder for a name ending in "/", else a file of that (stored)
    // size, with the meta data given.
    void Seed(int32_t root, const QString& absolute, qint64 size = 0, const QString& meta = QString())
    {
        const bool folder = absolute.endsWith('/');
        const QString bare = folder ? absolute.chopped(1) : absolute;
        const int slash = bare.lastIndexOf('/');
        QMap<QString, QString> fields { { "action", "treeitem" }, { "login", kvtest::kLogin },
            { "password", kvtest::kPassword }, { "init", QString::number(root) }, { "kind", folder ? "D" : "F" },
            { "path", bare.left(slash + 1) }, { "name", bare.mid(slash + 1) }, { "size", QString::number(size) },
            { "modified", "2026-01-02 03:04:05" }, { "deposited", "2026-01-03 03:04:05" } };
        if (!meta.isEmpty())
            fields.insert("meta", meta);
        ASSERT_TRUE(m_standin->Control(fields)) << absolute.toStdString();
    }
    // A kept older version of a seeded file.
    void SeedVersion(int32_t root, const QString& absolute, int id, qint64 size)
    {
        const int slash = absolute.lastIndexOf('/');
        ASSERT_TRUE(m_standin->Control({ { "action", "treeversion" }, { "login", kvtest::kLogin },
            { "password", kvtest::kPassword }, { "init", QString::number(root) }, { "path", absolute.left(slash + 1) },
            { "name", absolute.mid(slash + 1) }, { "vid", QString::number(id) }, { "size", QString::number(size) },
            { "modified", "2025-01-02 03:04:05" }, { "deposited", "2025-01-03 03:04:05" } }))
            << absolute.toStdString();
    }

    // The stand-in's entries of a remote root, "path+name" each, trashed or live, sorted.
    QStringList Stored(int32_t root, bool trashed) const
    {
        QStringList names;
        sqlite3* db = nullptr;
        const QString file = m_standin->DataDir() + "/standin.sqlite";
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return { "<no database " + file + ">" };
        }
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        const char* sql = "SELECT path, name, folder FROM tree_entries WHERE init = ? AND (trashed != 0) = ?";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_int(statement, 1, root);
            sqlite3_bind_int(statement, 2, trashed ? 1 : 0);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))
                        + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)))
                        + (sqlite3_column_int(statement, 2) ? "/" : "");
            }
        } else {
            names << QString("<%1>").arg(sqlite3_errmsg(db));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        names.sort();
        return names;
    }

    QString T(const QString& relative) const { return m_tree + relative; }
    QString Docs(const QString& relative) const { return m_home.Sub("Documents/") + relative; }

    // The absolute names a container text holds, sorted.
    static QStringList Held(const QString& text)
    {
        C_KVDataContainer container(false, true);
        QString copy = text;
        if (!container.DeSerialize(copy))
            return { "<unreadable>" };
        QStringList names;
        for (unsigned long i = 0; i < container.Count(); ++i) {
            std::unique_ptr<I_KVDataInfo> record(container.Extract(i));
            names << (record ? NameOf(record.get()) : QString("<null>"));
        }
        names.sort();
        return names;
    }

    std::unique_ptr<C_KVStandinLauncher> m_standin;
    std::unique_ptr<C_KVServerUrls> m_urls;
    C_KVTempHome m_home;
    C_ScanStage m_stage;
    QString m_tree;
};

} // namespace kvscan
