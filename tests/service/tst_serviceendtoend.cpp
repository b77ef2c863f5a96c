// A new account from start to a renewed session: created on the stand-in, signed in, a backup set
// made, the file key fetched, the session expired by the stand-in and renewed without the caller.
#include "tests/service/ServerTestKit.h"

using kvtest::ServerFixture;

namespace {
class ServiceEndToEnd : public ServerFixture
{
};
} // namespace

TEST_F(ServiceEndToEnd, NewAccountWorksThroughAnExpiredSession)
{
    C_KVServer server;
    const QString login = QStringLiteral("e2e-%1@example.org").arg(QDateTime::currentMSecsSinceEpoch());
    ASSERT_EQ(server.Req_CREATEACCOUNT(login, "first-pass", login, QString(), QString(), QString()), KVNET_OK);

    C_KVDataLoginInfo record = Record(login, "first-pass");
    ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    C_KVDataBackupInfo set;
    set.m_name = "My Mac";
    set.m_workstationName = "mac";
    ASSERT_EQ(server.Req_ADD_BACKUP(&set), KVNET_OK);
    ASSERT_EQ(server.Req_GETCRYPTKEY(KV3DESCBC), KVNET_OK);
    unsigned char key[16];
    EXPECT_TRUE(C_KVServer::GetCryptKey(key));

    const QString oldTicket = C_KVNet::GetVexgarTicket();
    ASSERT_TRUE(s_standin->Control({ { "action", "expire" }, { "ticket", oldTicket } }));
    quint32 points = 0, used = 0;
    quint64 quota = 0, space = 0;
    bool unlimited = false;
    QList<C_KVDataBackupInfo*> sets;
    ASSERT_EQ(server.Req_LIST_BACKUPS(points, used, quota, space, unlimited, sets), KVNET_OK);
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets.first()->m_name, QString("My Mac"));
    qDeleteAll(sets);
    EXPECT_NE(C_KVNet::GetVexgarTicket(), oldTicket) << "a new session";
    EXPECT_TRUE(C_KVServer::GetCryptKey(key)) << "the same account keeps its key";
    Settle();
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_SESSION_EXPIRED), 1);
}
