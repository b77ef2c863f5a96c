// Account and backup-set requests against the stand-in: the texts posted (compared with the
// documented forms), accounts made and reminded, backup accounts, sets listed, added, renamed,
// removed and measured, changed folders, the password change.
#include "tests/service/ServerTestKit.h"

#include "foundation/KVMachineID.h"

#include <QFile>
#include <QTemporaryDir>

using kvtest::ServerFixture;

namespace {
class AccountRequests : public ServerFixture
{
protected:
    void SignedIn(C_KVServer& server, const QString& set = QString())
    {
        C_KVDataLoginInfo record = Record(m_login, QStringLiteral("pass-word1"), set);
        ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    }
    // An FLU text entry as the client writes it: the key, then each value with its byte length.
    static QString Entry(const QString& key, const QStringList& values)
    {
        QString out = key + QLatin1Char('=');
        for (const QString& value : values)
            out += QString::number(value.toUtf8().size()) + QLatin1Char('|') + value + QLatin1Char('|');
        return out + QLatin1Char('#');
    }
    // Stores one item in the session's backup set through the legacy upload.
    void Put(C_KVServer& server, const QString& name, const QByteArray& content)
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QString reply;
        ASSERT_EQ(server.Req_Http(0, { "PUT", "/Docs/", name }, { "O", "2024-01-02 03:04:05" }, QString(),
                      file.fileName(), reply, 0, true, false),
            KVNET_OK);
    }
    static QList<C_KVDataBackupInfo*> List(C_KVServer& server, e_KVNetResult& result, quint32& points, quint32& used,
        quint64& quota, quint64& space, bool& unlimited)
    {
        QList<C_KVDataBackupInfo*> sets;
        result = server.Req_LIST_BACKUPS(points, used, quota, space, unlimited, sets);
        return sets;
    }
};
} // namespace

TEST_F(AccountRequests, AccountIsCreatedRemindedAndSignsIn)
{
    C_KVServer server;
    const QString login = QStringLiteral("fresh-%1@example.org").arg(QDateTime::currentMSecsSinceEpoch());
    ASSERT_EQ(server.Req_CREATEACCOUNT(login, "new-pass9", "mail@" + login, QString(), QString(), QString()), KVNET_OK);
    EXPECT_EQ(LastZormit(),
        "KV\\x05\\x06command=CREATEACCOUNT#" + Entry("login", { login }) + Entry("password", { "new-pass9" })
            + Entry("email", { "mail@" + login }) + ";")
        << "without notify, question and answer only login, password and e-mail go";
    EXPECT_EQ(server.Req_CREATEACCOUNT(login, "other", "x", "1", "2", "blue"), 46) << "the login exists";
    EXPECT_EQ(LastZormit(),
        "KV\\x05\\x06command=CREATEACCOUNT#" + Entry("login", { login }) + Entry("password", { "other" })
            + Entry("email", { "x" }) + Entry("notify", { "1" }) + Entry("id_question", { "2" })
            + Entry("response", { "blue" }) + ";");

    EXPECT_EQ(server.Req_WHEREISMYPASS("mail@" + login), KVNET_OK);
    EXPECT_EQ(LastZormit(), "KV\\x05\\x06command=WHEREISMYPASS#" + Entry("email", { "mail@" + login }) + ";");
    EXPECT_EQ(server.Req_WHEREISMYPASS("nobody@example.org"), KVNET_FAILURE);

    C_KVDataLoginInfo record = Record(login, "new-pass9");
    EXPECT_EQ(server.Req_LOGIN(&record), KVNET_OK);
}

TEST_F(AccountRequests, BackupAccountsAreMadeAndRemovedWithTheCredentials)
{
    C_KVServer server;
    C_KVDataLoginInfo record = Record(m_login, "pass-word1", "Mac");
    ASSERT_EQ(server.Req_MKBACKUPACCOUNT(&record), KVNET_OK);
    EXPECT_EQ(LastZormit(),
        "KV\\x05\\x06command=CREATE_BACKUP_ACCOUNT#" + Entry("login", { m_login }) + Entry("password", { "pass-word1" })
            + Entry("backup_name", { "Mac" }) + ";");
    EXPECT_EQ(server.Req_MKBACKUPACCOUNT(&record), KVNET_FAILURE) << "the set exists";

    C_KVServer::SetSessionVersion(7, "default");
    C_KVDataLoginInfo second = Record(m_login, "pass-word1", "Mini");
    ASSERT_EQ(server.Req_MKBACKUPACCOUNT(&second), KVNET_OK);
    EXPECT_EQ(LastZormit(),
        "KV\\x05\\x07command=CREATE_BACKUP_ACCOUNT#" + Entry("login", { m_login }) + Entry("password", { "pass-word1" })
            + Entry("backup_name", { "Mini" }) + Entry("workstation", { GetMachineID() }) + ";");

    EXPECT_EQ(server.Req_RMBACKUPACCOUNT(&record), KVNET_OK);
    EXPECT_EQ(LastZormit(),
        "KV\\x05\\x07command=DELETE_BACKUP_ACCOUNT#" + Entry("login", { m_login }) + Entry("password", { "pass-word1" })
            + Entry("backup_name", { "Mac" }) + ";");
    EXPECT_EQ(server.Req_RMBACKUPACCOUNT(&record), KVNET_FAILURE);
    C_KVDataLoginInfo wrong = Record(m_login, "bad", "Mini");
    EXPECT_EQ(server.Req_RMBACKUPACCOUNT(&wrong), KVNET_FAILURE);
    EXPECT_EQ(server.Req_MKBACKUPACCOUNT(nullptr), KVNET_BAD_PARAMETER);
    C_KVDataLoginInfo noSet(m_login, "pass-word1");
    EXPECT_EQ(server.Req_RMBACKUPACCOUNT(&noSet), KVNET_BAD_PARAMETER);
}

TEST_F(AccountRequests, BackupSetsAreListedAddedRenamedAndRemoved)
{
    C_KVServer server;
    quint32 points = 0, used = 0;
    quint64 quota = 0, space = 0;
    bool unlimited = true;
    e_KVNetResult result = KVNET_FAILURE;
    EXPECT_TRUE(List(server, result, points, used, quota, space, unlimited).isEmpty());
    EXPECT_EQ(result, KVNET_CANCELLED) << "nobody signed in: nothing is asked";
    C_KVDataBackupInfo* info = nullptr;
    EXPECT_EQ(server.Req_INFO_BACKUP(info), KVNET_CANCELLED);
    EXPECT_EQ(Requests("LSMYBACKUPS") + Requests("LSBACKUP"), 0);

    SignedIn(server);
    C_KVDataBackupInfo docs;
    docs.m_name = "Docs";
    docs.m_workstationID = "W-1";
    docs.m_workstationName = "Office";
    docs.m_session = "anna";
    docs.m_network = "home";
    ASSERT_EQ(server.Req_ADD_BACKUP(&docs), KVNET_OK);
    EXPECT_EQ(LastZormit(),
        "KV\\x05\\x08command=ADDBACKUP#"
            + Entry("parameters", { "backup_name", "Docs", "workstation_id", "W-1", "workstation_name", "Office" })
            + Entry("options", { "session_name", "anna", "network_name", "home", "notification", "1" }) + ";");
    EXPECT_EQ(docs.m_quota, int64_t(10) << 30);
    EXPECT_EQ(docs.m_free, docs.m_quota);
    EXPECT_EQ(docs.m_nbFiles, 0);
    EXPECT_FALSE(docs.m_date.isEmpty());
    EXPECT_EQ(server.Req_ADD_BACKUP(&docs), 145) << "the name is taken";
    C_KVDataBackupInfo photos;
    photos.m_name = "Photos";
    ASSERT_EQ(server.Req_ADD_BACKUP(&photos), KVNET_OK);

    QList<C_KVDataBackupInfo*> sets = List(server, result, points, used, quota, space, unlimited);
    ASSERT_EQ(result, KVNET_OK);
    EXPECT_EQ(LastZormit(), "KV\\x05\\x08command=LSMYBACKUPS#;");
    EXPECT_EQ(points, 5u);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(quota, quint64(10) << 30);
    EXPECT_FALSE(unlimited);
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets.at(0)->m_name, QString("Docs"));
    EXPECT_EQ(sets.at(0)->m_workstationName, QString("Office"));
    EXPECT_EQ(sets.at(1)->m_name, QString("Photos"));
    for (const C_KVDataBackupInfo* set : sets) {
        EXPECT_EQ(set->m_quota, int64_t(quota));
        EXPECT_EQ(set->m_free, int64_t(space));
    }
    qDeleteAll(sets);

    C_KVDataBackupInfo renamed = docs;
    renamed.m_name = "Work";
    ASSERT_EQ(server.Req_UPDATE_BACKUP("Docs", &renamed), KVNET_OK);
    EXPECT_EQ(LastZormit(),
        "KV\\x05\\x08command=UPDATEBACKUP#" + Entry("parameters", { "old_backup_name", "Docs" })
            + Entry("options",
                { "new_backup_name", "Work", "workstation_id", "W-1", "workstation_name", "Office", "session_name",
                    "anna", "network_name", "home", "notification", "1" })
            + ";");
    ASSERT_EQ(server.Req_UPDATE_BACKUP("Work", &renamed), KVNET_OK);
    EXPECT_FALSE(LastZormit().contains("new_backup_name")) << "the same name is not sent";
    C_KVDataBackupInfo unnamed;
    ASSERT_EQ(server.Req_UPDATE_BACKUP("Work", &unnamed), KVNET_OK);
    EXPECT_FALSE(LastZormit().contains("new_backup_name"));
    EXPECT_EQ(unnamed.m_name, QString("Work")) << "an empty name takes the old one";
    EXPECT_EQ(server.Req_UPDATE_BACKUP("Gone", &unnamed), KVNET_ITEM_MISSING);

    ASSERT_EQ(server.Req_REMOVE_BACKUP(&photos), KVNET_OK);
    EXPECT_EQ(
        LastZormit(), "KV\\x05\\x08command=REMOVEBACKUP#" + Entry("parameters", { "backup_name", "Photos" }) + ";");
    EXPECT_EQ(server.Req_REMOVE_BACKUP(&photos), KVNET_ITEM_MISSING);
    sets = List(server, result, points, used, quota, space, unlimited);
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets.at(0)->m_name, QString("Work"));
    qDeleteAll(sets);
}

TEST_F(AccountRequests, CurrentSetIsMeasuredInBothFormsAndChangedFoldersReported)
{
    C_KVServer server;
    SignedIn(server);
    C_KVDataBackupInfo docs;
    docs.m_name = "Docs";
    ASSERT_EQ(server.Req_ADD_BACKUP(&docs), KVNET_OK);
    C_KVServer::ForgetSignIn();
    SignedIn(server, "Docs");
    Put(server, "a.txt", QByteArray(1000, 'a'));

    C_KVDataBackupInfo* info = nullptr;
    ASSERT_EQ(server.Req_INFO_BACKUP(info), KVNET_OK);
    std::unique_ptr<C_KVDataBackupInfo> plain(info);
    EXPECT_EQ(plain->m_used, 1000);
    EXPECT_EQ(plain->m_nbFiles, 1);
    EXPECT_EQ(plain->m_quota, int64_t(10) << 30);
    EXPECT_EQ(plain->m_free, (int64_t(10) << 30) - 1000) << "from the user's figures";

    C_KVServer::SetSessionVersion(8, "LSBACKUP");
    info = nullptr;
    ASSERT_EQ(server.Req_INFO_BACKUP(info), KVNET_OK);
    std::unique_ptr<C_KVDataBackupInfo> builder(info);
    EXPECT_EQ(builder->m_name, QString("Docs"));
    EXPECT_EQ(builder->m_used, 1000);
    EXPECT_EQ(builder->m_nbFiles, 1);
    EXPECT_EQ(builder->m_free, (int64_t(10) << 30) - 1000);

    QList<qint64> folders { 7 };
    ASSERT_EQ(server.Req_GETBACKUPMODIFIED(folders), KVNET_OK);
    EXPECT_EQ(LastZormit(), "KV\\x05\\x06command=ISBACKUPDIRMODIFIED#;");
    EXPECT_EQ(folders, QList<qint64>({ 10000 })) << "a session that never asked has seen nothing";
    ASSERT_EQ(server.Req_GETBACKUPMODIFIED(folders), KVNET_OK);
    EXPECT_TRUE(folders.isEmpty());
    Put(server, "b.txt", "bb");
    C_KVServer::SetSessionVersion(8, "ISBACKUPDIRMODIFIED");
    folders = { 7 };
    ASSERT_EQ(server.Req_GETBACKUPMODIFIED(folders), KVNET_OK);
    EXPECT_EQ(folders, QList<qint64>({ 7, 10000 })) << "the builder form appends";
    ASSERT_TRUE(s_standin->SetFault("main", { { "status", "200" }, { "body", "ERROR" }, { "count", "1" } }));
    C_KVServer::SetSessionVersion(6, "ISBACKUPDIRMODIFIED");
    EXPECT_EQ(server.Req_GETBACKUPMODIFIED(folders), KVNET_FAILURE);
}

// An account made by the account-creation wizard signs in without naming a set and has none: its
// one unnamed tree is the whole account, measured in both forms.
TEST_F(AccountRequests, AnAccountWithoutSetsIsMeasuredWhole)
{
    C_KVServer server;
    SignedIn(server);
    Put(server, "a.txt", QByteArray(700, 'a'));
    C_KVDataBackupInfo* info = nullptr;
    ASSERT_EQ(server.Req_INFO_BACKUP(info), KVNET_OK);
    std::unique_ptr<C_KVDataBackupInfo> plain(info);
    EXPECT_EQ(plain->m_nbFiles, 1);
    EXPECT_EQ(plain->m_used, 700);
    C_KVServer::SetSessionVersion(8, "LSBACKUP");
    info = nullptr;
    ASSERT_EQ(server.Req_INFO_BACKUP(info), KVNET_OK);
    std::unique_ptr<C_KVDataBackupInfo> builder(info);
    EXPECT_EQ(builder->m_name, QString());
    EXPECT_EQ(builder->m_nbFiles, 1);
    EXPECT_EQ(builder->m_quota, int64_t(10) << 30);
}

TEST_F(AccountRequests, PasswordChangeIsConfirmedAndServesTheNextRelogin)
{
    C_KVServer server;
    SignedIn(server);
    EXPECT_EQ(server.Req_CHANGEPASSWORD("wrong", "pass-word2"), KVNET_PASSWORD_NOT_UPDATED);
    ASSERT_EQ(server.Req_CHANGEPASSWORD("pass-word1", "pass-word2"), KVNET_OK);
    EXPECT_EQ(LastZormit(),
        "KV\\x05\\x08command=CHUSERINFO#" + Entry("options", { "old_password", "pass-word1", "password", "pass-word2" })
            + ";");

    ASSERT_TRUE(s_standin->Control({ { "action", "expire" }, { "login", m_login } }));
    int state = 0;
    EXPECT_EQ(server.Req_GETLOAD(&state), KVNET_OK) << "the re-login used the new password";
    C_KVDataLoginInfo old = Record(m_login, "pass-word1");
    EXPECT_EQ(server.Req_LOGIN(&old), KVNET_LOGIN_REFUSED);
}
