// The file key, the service clock, the load state and the settings the service keeps, against the
// stand-in: texts posted, replies read, the key fetched once and never reported without a key.
#include "tests/service/ServerTestKit.h"
#include "tests/support/KVReportCapture.h"

#include "foundation/DesContext.h"
#include "foundation/KVStringUtils.h"

using kvtest::ServerFixture;

namespace {
class KeysTimeLoad : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        C_KVDataLoginInfo record = Record(m_login, QStringLiteral("pass-word1"), QStringLiteral("Docs"));
        // Set before the sign-in, and it decides the form of the texts posted later: at 6 a clock
        // request carries no parameters, at 7 it gains time_difference.
        C_KVServer::SetSessionVersion(6, QStringLiteral("LOGIN"));
        ASSERT_EQ(m_server.Req_LOGIN(&record), KVNET_OK);
    }
    void TearDown() override
    {
        s_standin->Control({ { "action", "clock" }, { "offset", "0" } });
        s_standin->Control({ { "action", "separator" }, { "value", "|" } });
        s_standin->Control({ { "action", "load" }, { "value", "1" } });
        ServerFixture::TearDown();
    }
    QMap<QString, QString> Reply(const QString& body, const QString& count = QStringLiteral("1"))
    {
        return { { "status", "200" }, { "body", body }, { "count", count } };
    }
    C_KVServer m_server;
};

QByteArray Key()
{
    // When GetCryptKey returns false the result is an empty array, so a test can tell no key from
    // a key of 16 bytes. The QByteArray copies the bytes before this buffer goes.
    unsigned char key[16];
    return C_KVServer::GetCryptKey(key) ? QByteArray(reinterpret_cast<char*>(key), 16) : QByteArray();
}
} // namespace

TEST_F(KeysTimeLoad, FileKeyIsFetchedOnceAndPassesTheCipherChecks)
{
    C_KVReportCapture capture;
    ASSERT_EQ(m_server.Req_GETCRYPTKEY(KV3DESCBC), KVNET_OK);
    // Names and values are preceded by their length: crypt has 5 characters, KV3DESCBC has 9.
    EXPECT_EQ(LastZormit(), "KV\\x05\\x08command=GETCRYPTKEY#parameters=5|crypt|9|KV3DESCBC|#;");
    const QByteArray key = Key();
    ASSERT_EQ(key.size(), 16);
    unsigned char bytes[16];
    memcpy(bytes, key.constData(), 16);
    DesContext* context = new DesContext;
    EXPECT_EQ(CipherAlloc(context, bytes, KV3DESCBC), 0) << "odd parity, no weak half";
    CipherFree(context);
    for (const QString& line : capture.Texts())
        EXPECT_FALSE(line.contains(QString::fromLatin1(key.toHex()), Qt::CaseInsensitive)) << line.toStdString();

    EXPECT_EQ(m_server.Req_GETCRYPTKEY(KV3DES2), KVNET_OK);
    EXPECT_EQ(Requests("GETCRYPTKEY"), 1) << "fetched once";
    C_KVServer::ResetCryptKey();
    ASSERT_EQ(m_server.Req_GETCRYPTKEY(KV3DES2), KVNET_OK);
    EXPECT_EQ(Key(), key) << "the account keeps its key";
}

TEST_F(KeysTimeLoad, KeyIsNeverReportedWithoutOne)
{
    EXPECT_EQ(m_server.Req_GETCRYPTKEY(NOT_CRYPTED), KVNET_BAD_PARAMETER);
    // These are 32 characters, the right length for 16 bytes, but the last is no hex digit.
    // Fifteen bytes could be decoded before the fault shows, and none of them may be left behind.
    ASSERT_TRUE(s_standin->SetFault("main", Reply("0123456789ABCDEF0123456789ABCDEx\n")));
    EXPECT_EQ(m_server.Req_GETCRYPTKEY(KV3DESCBC), KVNET_BAD_FILE_KEY);
    EXPECT_TRUE(Key().isEmpty()) << "no half key is kept";
    ASSERT_TRUE(s_standin->SetFault("main", Reply("0123456789abcdef0123456789ABCDEF\n")));
    ASSERT_EQ(m_server.Req_GETCRYPTKEY(KV3DESCBC), KVNET_OK) << "the next call asks again";
    EXPECT_EQ(Key().toHex(), QByteArray("0123456789abcdef0123456789abcdef"));

    C_KVServer::ResetCryptKey();
    ASSERT_TRUE(s_standin->SetFault("main", Reply("nothing", "-1")));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_server.Req_GETCRYPTKEY(KV3DESCBC), KVNET_BAD_FILE_KEY);
    // Taken after five failures instead of being a fixed number, so the test just needs the limit
    // on attempts to be reached within those five calls.
    const int asked = Requests("GETCRYPTKEY");
    EXPECT_EQ(m_server.Req_GETCRYPTKEY(KV3DESCBC), KVNET_BAD_FILE_KEY) << "given up, still no success";
    EXPECT_EQ(Requests("GETCRYPTKEY"), asked);
}

TEST_F(KeysTimeLoad, ServiceClockInBothReplyForms)
{
    ASSERT_TRUE(s_standin->Control({ { "action", "clock" }, { "offset", "90" } }));
    QString time;
    ASSERT_EQ(m_server.Req_GETSERVERTIME(time), KVNET_OK);
    EXPECT_EQ(LastZormit(), "KV\\x05\\x08command=GETTIMESTAMP#;");
    EXPECT_NEAR(QDateTime::currentDateTime().secsTo(StringToDate(time)), 90, 2);
    EXPECT_NEAR(m_centre.GetConfValue("delta_server_time").toInt(), 90, 2);

    C_KVServer::SetSessionVersion(7, "GETTIMESTAMP");
    ASSERT_EQ(m_server.Req_GETSERVERTIME(time), KVNET_OK);
    EXPECT_EQ(LastZormit(), "KV\\x05\\x08command=GETTIMESTAMP#parameters=15|time_difference|1|2|#;");
    EXPECT_NEAR(QDateTime::currentDateTime().secsTo(StringToDate(time)), 90, 2);
    // The literal is in two pieces because a hex escape takes in all the hex digits after it: \x02
    // joined to 2030 would be read as one escape. The two leading bytes of the reply and the text
    // after the seconds must be cut, leaving 19 characters.
    ASSERT_TRUE(s_standin->SetFault("main",
        Reply("\x01\x02"
              "2030-01-02 03:04:05 and more\n")));
    ASSERT_EQ(m_server.Req_GETSERVERTIME(time), KVNET_OK);
    EXPECT_EQ(time, QString("2030-01-02 03:04:05"));
    ASSERT_TRUE(s_standin->SetFault("main", Reply("soon")));
    EXPECT_EQ(m_server.Req_GETSERVERTIME(time), KVNET_BAD_REPLY) << "no offset of decades from a text";
    EXPECT_EQ(time, QString("2030-01-02 03:04:05"));

    unsigned int stamp = 0;
    ASSERT_EQ(m_server.Req_GETSERVERTIMESTAMP(stamp), KVNET_OK);
    EXPECT_NEAR(double(stamp), double(QDateTime::currentSecsSinceEpoch() + 90), 2);
    ASSERT_TRUE(s_standin->SetFault("main", Reply("soon")));
    // Unlike the text form, a stamp that is no number is not an error: the call returns KVNET_OK
    // and the kept offset falls from 90 to about 0.
    ASSERT_EQ(m_server.Req_GETSERVERTIMESTAMP(stamp), KVNET_OK);
    EXPECT_NEAR(m_centre.GetConfValue("delta_server_time").toInt(), 0, 1) << "not a number: the local clock";
}

TEST_F(KeysTimeLoad, LoadStateIsAskedOnlyWhenTheCacheIsOld)
{
    ASSERT_TRUE(s_standin->Control({ { "action", "load" }, { "value", "3" } }));
    int state = 0;
    ASSERT_EQ(m_server.Req_GETLOAD(&state), KVNET_OK);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(LastZormit(), "KV\\x05\\x08command=GETLOAD#;");
    ASSERT_TRUE(s_standin->SetFault("main", Reply("ERROR:overloaded")));
    EXPECT_EQ(m_server.Req_GETLOAD(&state), KVNET_FAILURE);

    const int asked = Requests("GETLOAD");
    C_KVNet::SetLoad(QDateTime::currentDateTime().addSecs(-10), 2);
    EXPECT_EQ(m_server.GetLoad(), 2);
    EXPECT_EQ(Requests("GETLOAD"), asked) << "fresh enough";
    C_KVNet::SetLoad(QDateTime::currentDateTime().addSecs(-40), 2);
    EXPECT_EQ(m_server.GetLoad(), 3);
    EXPECT_EQ(Requests("GETLOAD"), asked + 1);

    ASSERT_TRUE(s_standin->SetFault("main", Reply("ERROR:overloaded", "-1")));
    C_KVNet::SetLoad(QDateTime(), 0);
    m_server.GetLoad();
    EXPECT_EQ(Requests("GETLOAD"), asked + 4) << "three passes while every reply fails";
    Settle();
    // Four pairs of 1 and 2 match the four requests GetLoad made itself: one for the old cache,
    // three for the failing replies. The direct Req_GETLOAD calls add none.
    EXPECT_EQ(Values(CMD_TOOL_GUI_NOTIFY), (QVector<uint64_t> { 1, 2, 1, 2, 1, 2, 1, 2 }));
}

TEST_F(KeysTimeLoad, SettingsKeptByTheServiceGoAndComeBack)
{
    QList<e_KVNetResult> results;
    const QStringList keys { "purge_days", "odd,key" };
    const QStringList values { "30", "" };
    const QString ticket = C_KVNet::GetVexgarTicket();
    ASSERT_EQ(m_server.Req_SETCONF(keys, values, results), KVNET_OK);
    // The lengths are those of the joined texts in UTF-8 bytes, not the number of items or of
    // QString characters.
    EXPECT_EQ(LastZormit(),
        "KV\\x05\\x08command=SETCONFIGURATION#parameters=4|keys|" + QString::number(Join(keys, ',').toUtf8().size())
            + "|" + Join(keys, ',') + "|6|values|" + QString::number(Join(values, ',').toUtf8().size()) + "|"
            + Join(values, ',') + "|#options=11|backup_name|4|Docs|#;");
    EXPECT_EQ(C_KVNet::GetVexgarTicket(), ticket);
    EXPECT_TRUE(results.isEmpty());

    // Marked multi, so the value is split at the service's separator and joined again with '|'.
    // "a;b;;c" gives four items, the third one empty.
    ASSERT_TRUE(s_standin->Control({ { "action", "setting" }, { "login", m_login }, { "key", "zlist" },
        { "value", "a;b;;c" }, { "multi", "1" } }));
    ASSERT_TRUE(s_standin->Control({ { "action", "separator" }, { "value", ";" } }));
    QList<QString> gotKeys { "stale" }, gotValues;
    ASSERT_EQ(m_server.Req_GETCONF(gotKeys, gotValues, results), KVNET_OK);
    EXPECT_EQ(gotKeys, QList<QString>({ "odd,key", "purge_days", "zlist" }));
    EXPECT_EQ(gotValues, QList<QString>({ "", "30", Join({ "a", "b", "", "c" }, '|') }));

    C_KVReportCapture capture;
    // Without a separator a multi value cannot be split: zlist is left out and reported, while the
    // other settings still arrive and the call succeeds.
    ASSERT_TRUE(s_standin->Control({ { "action", "separator" }, { "value", "" } }));
    ASSERT_EQ(m_server.Req_GETCONF(gotKeys, gotValues, results), KVNET_OK);
    EXPECT_EQ(gotKeys, QList<QString>({ "odd,key", "purge_days" }));
    EXPECT_TRUE(capture.Contains("C_KVServer::Req_GETCONF() > conf zlist is multi with no separator"));

    C_KVServer::ForgetSignIn();
    EXPECT_EQ(m_server.Req_GETCONF(gotKeys, gotValues, results), KVNET_CANCELLED);
}
