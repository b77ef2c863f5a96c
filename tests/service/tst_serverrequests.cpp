// Service requests and replies: the FLU request text, the legacy form fields, reply records filed
// and mapped to result codes, the 503 retry decision and posts against canned replies.
#include "foundation/C_KVFLU.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVDeepwynRequest.h"
#include "service/C_KVDeepwynResult.h"
#include "service/C_KVServer.h"
#include "tests/support/KVCannedHttpServer.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Checks how service requests become text and form fields, and how replies become records and
// result codes. Record() and Error() build reply text for the parsing tests, and the last two
// tests post to a canned server on loopback. C_KVServer keeps session versions, the retry limit
// and the wait switch as static state, so the fixture resets them around each test.
QString Record(const QString& type, const QList<QPair<QString, QStringList>>& entries)
{
    QString out = "type=" + type + "#";
    for (const auto& entry : entries) {
        out += entry.first + "=";
        // Each value goes out as its size, a bar, the value and a bar, so a count of 2 in a META
        // record gives "type=META#count=1|2|#;". The size is in UTF-8 bytes, not characters.
        for (const QString& value : entry.second)
            out += QString::number(value.toUtf8().size()) + "|" + value + "|";
        out += "#";
    }
    return out + ";";
}

// Puts all codes under one key: 29 and 30 give "type=ERROR#code=2|29|2|30|#;".
QString Error(const QStringList& codes)
{
    return Record("ERROR", { { "code", codes } });
}

class ServerRequests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        C_KVServer::ClearSessionVersions();
        C_KVServer::SetMaxRetryOn503(C_KVServer::kDefaultMaxRetry);
        C_KVServer::EnableWaitOnRetryForAllReq(true);
    }
    void TearDown() override { SetUp(); }
};

} // namespace

TEST_F(ServerRequests, RequestTextCarriesParametersAndOptionsOnlyWhenGiven)
{
    C_KVDeepwynRequest request;
    request.SetCommand("ADDBACKUP");
    request.AddParam("backup_name", "Docs");
    // A null string drops the parameter with its name, while the empty list below keeps its name
    // in the request.
    request.AddParam("empty", QString());
    request.AddParam("list", QStringList());
    request.SetSpecificVersion(3);
    const QString text = request.GetZORMITString();

    C_KVFLU expected;
    expected.SetSpecificVersion(8);
    expected.SetCommand("ADDBACKUP");
    // Names and values alternate in one flat list under a single key; options get a list of their
    // own in the same form.
    expected.AddParam("parameters", QStringList { "backup_name", "Docs", "list", Join(QStringList(), ',') });
    EXPECT_EQ(text, expected.GetFLUString());
    EXPECT_FALSE(text.contains("options"));
    EXPECT_FALSE(text.contains("empty"));
    EXPECT_EQ(text.left(4), QString("KV") + QChar(5) + QChar(8)) << "the request text is always version 8";

    request.AddOption("backup_name", "Old");
    expected.AddParam("options", QStringList { "backup_name", "Old" });
    EXPECT_EQ(request.GetZORMITString(), expected.GetFLUString());
}

TEST_F(ServerRequests, LegacyFormFieldsFollowTheSessionVersions)
{
    QString line;
    auto fields = C_KVServer::BuildHttpFields({ "MKDIR" }, {}, 0, true, false, "u", line);
    EXPECT_EQ(fields.keys(), QStringList({ "ZORMIT", "command" }));
    EXPECT_EQ(fields["ZORMIT"], QString("KV") + QChar(5) + QChar(3)) << "no version stored gives 3";
    EXPECT_EQ(fields["command"], QString("MKDIR"));

    // A command uses its own stored version and otherwise the default: PUT goes out as 4, LOGIN as
    // 6.
    C_KVServer::SetSessionVersion(1, "init");
    C_KVServer::SetSessionVersion(6, "default");
    C_KVServer::SetSessionVersion(4, "PUT");
    fields
        = C_KVServer::BuildHttpFields({ "PUT", "a\\b\\c", "secret" }, { "x\\y" }, -7, false, false, "http://h/g", line);
    // Backslashes turn into slashes in parameters and options alike, and the numbering starts
    // after the command.
    const QMap<QString, QString> expected { { "ZORMIT", QString("KV") + QChar(5) + QChar(4) }, { "command", "PUT" },
        { "param1", "a/b/c" }, { "param2", "secret" }, { "option1", "x/y" }, { "init", "-7" } };
    EXPECT_EQ(fields, expected);
    // The log line hides parameter values behind eight X whatever their length, but shows options
    // and init as they are.
    EXPECT_EQ(line,
        QString("C_KVVault::Req_Http() http://h/g > command=PUT v4 > param1=XXXXXXXX > param2=XXXXXXXX > option1=x/y > "
                "init=-7"));

    fields = C_KVServer::BuildHttpFields({ "LOGIN", "me" }, {}, 5, true, true, "u", line);
    EXPECT_FALSE(fields.contains("init")) << "sign-in requests carry no init";
    EXPECT_EQ(fields["ZORMIT"].at(3), QChar(6));
    EXPECT_EQ(C_KVServer::GetSessionVersion("anything"), 6);
    EXPECT_EQ(C_KVFLU::m_version.load(), 6);
}

TEST_F(ServerRequests, RepliesMapToResultCodes)
{
    struct Case {
        QString reply;
        e_KVNetResult result;
    };
    // In these cases a plain code n comes back as n + 16, so 29 gives 45 and 1524 gives 1540,
    // while 1525 and non-numbers give 1. A code repeated in a record counts once, but two
    // different codes give 1. Code 116 depends on the form: 132 from the KVXRP_5_2 line, 17 from a
    // record.
    const Case cases[] = {
        { "ERROR:KVVDP1:E29:", 45 },
        { "ERROR:KVVDP1:E0:", 0 },
        { "ERROR:KVVDP1:E1524:", 1540 },
        { "ERROR:KVVDP1:E1525:", 1 },
        { "ERROR:KVVDP1:Eabc:", 1 },
        { "ERROR:KVVDP9:E29:", 14 },
        { "ERROR:KVXRP_5_2:E116:", 132 },
        { "1", 0 },
        { "", 0 },
        { Error({ "29", "29" }), 45 },
        { Error({ "29", "30" }), 1 },
        { Error({ "116" }), 17 },
        { Error({ "0" }), 0 },
        { Error({ "-3" }), -3 },
        { Error({ "12" }) + Record("META", { { "n", { "1" } } }), 28 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(C_KVServer::IsResultError(c.reply), c.result) << c.reply.toStdString();
}

TEST_F(ServerRequests, ReplyRecordsAreFiledByType)
{
    C_KVDeepwynResult result;
    // The OTHER record must neither fail the parse nor add to the lists checked below, and the
    // READ records keep their order in the reply.
    const QString reply = Record("META", { { "count", { "2" } } }) + Record("READ", { { "name", { "a" } } })
        + Record("OTHER", { { "x", { "y" } } }) + Record("READ", { { "name", { "b" } } });
    ASSERT_EQ(result.SetResultString(reply), KVNET_OK);
    ASSERT_EQ(result.GetMETA().size(), 1);
    ASSERT_EQ(result.GetREAD().size(), 2);
    EXPECT_EQ(result.GetREAD().at(1)->GetParam("name"), QString("b"));
    EXPECT_TRUE(result.GetERROR().isEmpty());
    EXPECT_EQ(result.GetGlobalResult(), KVNET_OK);

    C_KVDeepwynResult onlyError;
    // KVNET_OK here means only that the text could be parsed; the service's own error is read
    // separately, 12 + 16 = 28.
    ASSERT_EQ(onlyError.SetResultString(Error({ "12" })), KVNET_OK);
    EXPECT_EQ(onlyError.GetErrorResult(), 28);
    EXPECT_EQ(onlyError.GetGlobalResult(), KVNET_FAILURE);

    C_KVDeepwynResult broken;
    // The READ record announces nine bytes but holds one, which breaks the parse after META was
    // filed.
    EXPECT_EQ(broken.SetResultString(Record("META", { { "a", { "1" } } }) + "type=READ#name=9|x|#;"), KVNET_BAD_REPLY);
    EXPECT_EQ(broken.GetMETA().size(), 1) << "records before the fault stay filed";
}

TEST_F(ServerRequests, ExtractFromBackReadsOneKey)
{
    QList<QString> values { "stale" };
    // Split at the bars, the values are "2", "ab", "", "x" and "cd"; places 1 and 3 give "ab" and
    // "x". The old content is dropped, also when the key is not found.
    EXPECT_TRUE(C_KVServer::ExtractFromBack(values, "name", "id=1|7#name=2|ab||x|cd#"));
    EXPECT_EQ(values, QList<QString>({ "ab", "x" })) << "values sit at the odd places";
    EXPECT_FALSE(C_KVServer::ExtractFromBack(values, "none", "id=1|7#"));
    EXPECT_TRUE(values.isEmpty());

    // Unlike the call above, this one appends: the 9 stays, then the odd places 0 and 5 add 0 and
    // 1.
    QList<e_KVNetResult> results { 9 };
    EXPECT_TRUE(C_KVServer::ExtractErrorsFromBack(results, "ERROR_CODE=1|0|1|5#"));
    EXPECT_EQ(results, QList<e_KVNetResult>({ 9, 0, 1 }));
}

TEST_F(ServerRequests, RetryLimitsAndWaits)
{
    C_KVServer server;
    // Only a busy service is retried; other results come back unchanged.
    e_KVNetResult result = KVNET_HTTP_ERROR;
    long attempts = 0;
    EXPECT_FALSE(server.Retry(result, 1, attempts));
    EXPECT_EQ(result, KVNET_HTTP_ERROR);

    // Limits outside the range, below or above, both end up as 512.
    for (short limit : { short(-1), short(600) }) {
        C_KVServer::SetMaxRetryOn503(limit);
        EXPECT_EQ(C_KVServer::GetMaxRetryOn503(), 512);
    }
    C_KVServer::SetMaxRetryOn503(0);
    result = KVNET_SERVICE_BUSY;
    EXPECT_FALSE(server.Retry(result, 1, attempts));
    EXPECT_EQ(result, KVNET_RETRIES_EXHAUSTED);

    C_KVServer::SetMaxRetryOn503(3);
    result = KVNET_SERVICE_BUSY;
    // With a limit of 3 and two attempts made, one more is allowed and counted; the next call is
    // refused and turns the busy code into the final one.
    attempts = 2;
    EXPECT_TRUE(server.Retry(result, 1, attempts)) << "a wait of 0 retries at once";
    EXPECT_EQ(attempts, 3);
    EXPECT_FALSE(server.Retry(result, 1, attempts));
    EXPECT_EQ(result, KVNET_RETRIES_EXHAUSTED);
}

TEST_F(ServerRequests, BusyServiceIsPostedUpToTheLimitThenGivesUp)
{
    // The zero Retry-After keeps the test from waiting.
    C_KVCannedHttpServer canned("HTTP/1.1 503 Busy\r\nRetry-After: 0\r\nContent-Length: 0\r\n\r\n");
    C_KVServer::SetMaxRetryOn503(2);
    C_KVServer server;
    QString reply;
    const QString url = QString("http://127.0.0.1:%1/gate").arg(canned.Port());
    const e_KVNetResult legacy = server.Req_Http(0, { "GETLOAD" }, QString(), QString(), reply, 0, true, false, url);
    EXPECT_EQ(legacy, KVNET_SERVICE_BUSY) << "the legacy form leaves the retry to its caller";
    EXPECT_EQ(canned.Connections(), 1);

    // The cancel comes before the request and stays in force until UnCancel().
    server.Cancel_old(0);
    EXPECT_EQ(server.Req_Http(0, { "GETLOAD" }, QString(), QString(), reply, 0, true, false, url), KVNET_CANCELLED);
    EXPECT_EQ(canned.Connections(), 1) << "a cancelled server posts nothing";
    server.UnCancel();
    // The empty command list is reported as a bad parameter, which also shows that the cancel is
    // gone.
    EXPECT_EQ(server.Req_Http(0, {}, QString(), QString(), reply, 0, true, false, url), KVNET_BAD_PARAMETER);
}

TEST_F(ServerRequests, LegacyReplyErrorLineBecomesTheResult)
{
    C_KVCannedHttpServer canned("HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\nERROR:KVVDP1:E40:");
    C_KVServer server;
    QString reply;
    const QString url = QString("http://127.0.0.1:%1/gate").arg(canned.Port());
    // The HTTP status is 200, so the failure comes from the body alone: 40 + 16 = 56.
    EXPECT_EQ(server.Req_Http(0, { "LS", "x" }, QString(), QString(), reply, 0, true, false, url), 56);
}
