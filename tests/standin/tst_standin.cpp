// The stand-in service as a program: its options, gates, sign-in and session, stored items,
// ranged downloads, test faults and persistence; and its text forms read by the client's readers.
#include "standin/C_KVStandinProtocol.h"

#include "foundation/C_KVFLU.h"
#include "foundation/KVStringUtils.h"
#include "tests/support/KVStandinLauncher.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {
struct s_Reply {
    long status = 0;
    QByteArray body;
    QByteArray headers;
};

size_t Append(char* data, size_t size, size_t count, void* target)
{
    // Serves the body and the header callback alike. The block is not zero-terminated, so its
    // length is used, and returning less than that length would make libcurl abort the transfer.
    static_cast<QByteArray*>(target)->append(data, static_cast<int>(size * count));
    return size * count;
}

// A POST made with libcurl directly, so that the stand-in is checked apart from the client.
s_Reply Post(const QString& url, const std::vector<std::pair<QByteArray, QByteArray>>& fields,
    const QString& file = QString(), const QByteArray& raw = QByteArray(), const QByteArray& header = QByteArray())
{
    s_Reply reply;
    CURL* curl = curl_easy_init();
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    // A null list leaves libcurl's own headers as they are. The list has to live until the
    // transfer is over, so it is freed only after the perform.
    curl_slist* headers = header.isEmpty() ? nullptr : curl_slist_append(nullptr, header.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_mime* mime = nullptr;
    const QByteArray path = file.toLocal8Bit();
    // A raw body wins: fields and file are then ignored. With nothing given at all this branch
    // sends an empty POST. Otherwise the request is multipart, with the file under the part name
    // "file".
    if (!raw.isEmpty() || (fields.empty() && file.isEmpty())) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(raw.size()));
        // libcurl does not copy these bytes, so raw must outlive the transfer, which it does as a
        // parameter. The size is set separately, so zero bytes get through.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, raw.constData());
    } else {
        mime = curl_mime_init(curl);
        for (const auto& field : fields) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, field.first.constData());
            curl_mime_data(part, field.second.constData(), static_cast<size_t>(field.second.size()));
        }
        if (!file.isEmpty()) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, "file");
            curl_mime_filedata(part, path.constData());
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    }
    // When the transfer fails the status stays 0, which no check for an HTTP status can take for
    // an answer.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // The mime handle and the header list may be null here; libcurl's free functions accept that.
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

// The length of 4 is explicit. A PUT with this prefix is answered with the bare item name, whereas
// the one ending in 06 gets a listing line.
const QByteArray kLegacy("KV\x05\x03", 4);

// Cuts the ticket out of the reply headers: 13 is the length of "VEXGARTICKET=" and 40 that of a
// ticket. Empty when no such cookie was set, which the tests use as the sign of a refused sign-in.
QByteArray TicketOf(const s_Reply& reply)
{
    const int at = reply.headers.indexOf("VEXGARTICKET=");
    return at < 0 ? QByteArray() : reply.headers.mid(at + 13, 40);
}

// A request as the client writes it.
QByteArray FluRequest(const QString& command, const QStringList& parameters)
{
    C_KVFLU record;
    record.SetSpecificVersion(8);
    record.SetCommand(command);
    // One parameter holds a flat list in which names and values take turns, such as "user", the
    // address, "password", the password.
    record.AddParam(QStringLiteral("parameters"), parameters);
    return record.GetFLUString().toUtf8();
}
} // namespace

// The suite shares one process, so a test must not count on an empty store: uploads use their own
// folders and names. Only faults are reset, by SetUp, so a fault left behind by a failed test does
// not reach the next.
class StandinTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_standin = new C_KVStandinLauncher;
        ASSERT_TRUE(s_standin->Start({ QStringLiteral("--account"), QStringLiteral("ann@example.org:pa55:word") }))
            << s_standin->Output().toStdString();
    }
    static void TearDownTestSuite() { delete s_standin; }
    void SetUp() override { ASSERT_TRUE(s_standin->ClearFaults()); }

    QString Main() const { return s_standin->GateUrl(QStringLiteral("gate/vexgargate.php")); }
    // Signs in with the older form and returns the ticket, or an empty array when the service
    // refuses or fails. Callers that need a session check for that first.
    QByteArray SignIn()
    {
        return TicketOf(Post(Main(),
            { { "ZORMIT", kLegacy }, { "command", "LOGIN" }, { "param1", "ann@example.org" },
                { "param2", "pa55:word" } }));
    }

    static C_KVStandinLauncher* s_standin;
    QTemporaryDir m_dir;
};
C_KVStandinLauncher* StandinTest::s_standin = nullptr;

TEST_F(StandinTest, ListensOnLoopbackAndLogsEachRequestOnOneLineWithoutSecrets)
{
    EXPECT_TRUE(s_standin->BaseUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
    // Puts a LOGIN line into the log, and with it the chance for the password to leak; both are
    // looked at below.
    ASSERT_FALSE(SignIn().isEmpty());
    const QString output = s_standin->Output();
    EXPECT_TRUE(output.contains(QStringLiteral("kvstandin listening on http://127.0.0.1:%1/").arg(s_standin->Port())));
    EXPECT_TRUE(output.contains(QStringLiteral("GET /gate/ping.php ping - 200")));
    EXPECT_TRUE(output.contains(QStringLiteral("POST /gate/vexgargate.php main LOGIN 200")));
    EXPECT_FALSE(output.contains(QStringLiteral("pa55")));
}

TEST_F(StandinTest, RefusesBadOptions)
{
    // Four different faults: a port above 65535, an unknown option, a certificate given on its own
    // and an account without a colon. Each must end the program with code 2 and the usage text on
    // standard error.
    for (const QStringList& arguments : { QStringList { "--port", "70000" }, QStringList { "--nope" },
             QStringList { "--cert", "a.pem" }, QStringList { "--account", "nocolon" } }) {
        QProcess process;
        process.start(C_KVStandinLauncher::Program(), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains("usage: kvstandin"));
    }
}

TEST_F(StandinTest, EveryGateAnswersWithTheLoadHeader)
{
    // The field sent means nothing to the gates, so a request without sense is still answered with
    // 200 and the header; errors are told in the body.
    for (const char* path : { "gate/vexgargate.php", "gate/debug.php", "gate/current.php", "gate/ping.php",
             "gate/checkme.php", "gate/download.php" }) {
        const s_Reply reply = Post(s_standin->GateUrl(QLatin1String(path)), { { "x", "y" } });
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_TRUE(reply.headers.contains("Morvex-status: 1")) << path;
    }
    long status = 0;
    C_KVStandinLauncher::Fetch(s_standin->GateUrl(QStringLiteral("gate/nothing.php")), &status);
    EXPECT_EQ(status, 404);
    // Fetched here without a form; the fault test posts to the same gate and expects the same
    // "CUR".
    EXPECT_EQ(C_KVStandinLauncher::Fetch(s_standin->GateUrl(QStringLiteral("gate/checkme.php"))), QByteArray("CUR"));
}

TEST_F(StandinTest, SignInInBothFormsGivesATicketCookie)
{
    const s_Reply legacy = Post(Main(),
        { { "ZORMIT", kLegacy }, { "command", "LOGIN" }, { "param1", "ann@example.org" }, { "param2", "pa55:word" } });
    EXPECT_EQ(legacy.body, QByteArray("1"));
    // TicketOf cuts at 40 characters, so this check finds a ticket that is too short, not one that
    // is too long.
    EXPECT_EQ(TicketOf(legacy).size(), 40);
    const s_Reply refused = Post(Main(),
        { { "ZORMIT", kLegacy }, { "command", "LOGIN" }, { "param1", "ann@example.org" }, { "param2", "bad" } });
    EXPECT_EQ(refused.body, QByteArray("0"));
    EXPECT_TRUE(TicketOf(refused).isEmpty());

    const s_Reply flu
        = Post(Main(), { { "ZORMIT", FluRequest("LOGIN", { "user", "ann@example.org", "password", "pa55:word" }) } });
    // A copy that may be changed, since SetResultString takes the record it reads out of the
    // buffer.
    QByteArray bytes = flu.body;
    C_KVFLU meta;
    ASSERT_TRUE(meta.SetResultString(bytes));
    EXPECT_EQ(meta.GetCommand(), QStringLiteral("META"));
    // The newer form gives the ticket twice, in the record and as a cookie, and the two must
    // agree.
    EXPECT_EQ(meta.GetParam(QStringLiteral("session")).toLatin1(), TicketOf(flu));

    QByteArray error
        = Post(Main(), { { "ZORMIT", FluRequest("LOGIN", { "user", "ann@example.org", "password", "x" }) } }).body;
    C_KVFLU refusal;
    ASSERT_TRUE(refusal.SetResultString(error));
    EXPECT_EQ(refusal.GetCommand(), QStringLiteral("ERROR"));
    EXPECT_EQ(refusal.GetParam(QStringLiteral("code")), QStringLiteral("1"));
}

TEST_F(StandinTest, RequestsWithoutASessionGetTheSessionLostError)
{
    // The same error number 29 has to come back in the form of the request: as a text line for the
    // older form and the download gate, as an ERROR record for the newer one.
    EXPECT_TRUE(Post(Main(), { { "ZORMIT", kLegacy }, { "command", "GET" }, { "VEXGARTICKET", "nope" } })
                    .body.startsWith("ERROR:KVVDP1:E29:"));
    QByteArray bytes = Post(Main(), { { "ZORMIT", FluRequest("LSBACKUP", {}) } }).body;
    C_KVFLU error;
    ASSERT_TRUE(error.SetResultString(bytes));
    EXPECT_EQ(error.GetParam(QStringLiteral("code")), QStringLiteral("29"));
    EXPECT_TRUE(Post(s_standin->GateUrl(QStringLiteral("gate/download.php")), {}, QString(), "id=1&ticket=nope")
                    .body.startsWith("ERROR:KVVDP1:E29:"));
}

TEST_F(StandinTest, StoredItemsComeBackWholeOrByRange)
{
    const QByteArray ticket = SignIn();
    ASSERT_FALSE(ticket.isEmpty());
    // 3 MiB and 17 bytes, 3145745 in total, so the item does not end on a block boundary.
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i % 251);
    const QString path = m_dir.filePath(QStringLiteral("item.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // In capitals, because the stored item's line is compared with this text letter by letter.
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex().toUpper();
    // From protocol version 4 on the reply is the stored item's listing line.
    std::vector<std::pair<QByteArray, QByteArray>> put { { "ZORMIT", QByteArray("KV\x05\x06", 4) },
        { "command", "PUT" }, { "VEXGARTICKET", ticket }, { "param1", "/docs/" }, { "param2", "item|1.bin" },
        { "option1", "O" }, { "option2", "2026-01-02 03:04:05" }, { "option6", "SHA1:ABCDEF" },
        { "option7", "KV3DESCBC" } };
    // The digest is checked against what arrived.
    EXPECT_TRUE(Post(Main(), put, path).body.startsWith("ERROR:KVVDP1:E38:"));
    // Index 7 is "option6", the digest. It goes by position, so a field added before it in the
    // list above would move it; the same holds for index 5 below.
    put[7].second = "SHA1:" + digest;
    const s_Reply stored = Post(Main(), put, path);
    // The reply is a listing line as the client's splitter reads it.
    const QStringList fields = Split(QString::fromUtf8(stored.body).trimmed(), QLatin1Char('|'));
    // The name contains the separator itself, so 14 fields come out only if the service writes it
    // in a way the client's splitter undoes.
    ASSERT_EQ(fields.size(), 14) << stored.body.constData();
    EXPECT_EQ(fields.mid(0, 5),
        (QStringList { "F", "item|1.bin", QString::number(content.size()), "RWDelRen", "2026-01-02 03:04:05" }));
    // This number is the item's ID, which the download gate is asked for further down.
    EXPECT_TRUE(IsInt(fields.at(6)));
    EXPECT_EQ(fields.at(7), QString());
    EXPECT_EQ(fields.mid(10, 2), (QStringList { QString::fromLatin1(digest), "KV3DESCBC" }));

    std::vector<std::pair<QByteArray, QByteArray>> again = put;
    // With "option1" emptied, a second upload under the same name is refused with error 30 and
    // does not replace the item.
    again[5].second = "";
    EXPECT_TRUE(Post(Main(), again, path).body.startsWith("ERROR:KVVDP1:E30:"));

    const s_Reply whole = Post(Main(),
        { { "ZORMIT", kLegacy }, { "command", "GET" }, { "VEXGARTICKET", ticket }, { "param1", "/docs/" },
            { "param2", "item|1.bin" } });
    EXPECT_EQ(whole.body, content);
    const QByteArray body = "id=" + fields.at(6).toLatin1() + "&ticket=" + ticket;
    const s_Reply block = Post(
        s_standin->GateUrl(QStringLiteral("gate/download.php")), {}, QString(), body, "Range:bytes=2097152-3145727");
    // Both ends of the range count: 3145727 - 2097152 + 1 = 1048576 bytes, the third block, just
    // before the last 17 bytes.
    EXPECT_EQ(block.status, 206);
    EXPECT_EQ(block.body, content.mid(2097152, 1048576));
    EXPECT_TRUE(Post(s_standin->GateUrl(QStringLiteral("gate/download.php")), {}, QString(), "id=999&ticket=" + ticket)
                    .body.startsWith("ERROR:KVVDP1:E31:"));
}

TEST_F(StandinTest, FaultsApplyToTheirGateForTheirCount)
{
    ASSERT_TRUE(
        s_standin->SetFault(QStringLiteral("ping"), { { "status", "503" }, { "retry_after", "9" }, { "count", "2" } }));
    // The fault was set for two requests, so both of these meet it and the third, after the loop,
    // gets the normal answer.
    for (int i = 0; i < 2; ++i) {
        const s_Reply busy = Post(s_standin->GateUrl(QStringLiteral("gate/ping.php")), {});
        EXPECT_EQ(busy.status, 503);
        EXPECT_TRUE(busy.headers.contains("Retry-After: 9"));
    }
    EXPECT_EQ(Post(s_standin->GateUrl(QStringLiteral("gate/ping.php")), {}).body, QByteArray("1"));

    // "login" catches sign-ins on the shared gate only.
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("login"), { { "status", "500" } }));
    EXPECT_TRUE(SignIn().isEmpty());
    // The sign-in fault is still set, but this request reaches the normal session check and gets
    // error 29.
    EXPECT_TRUE(Post(Main(), { { "ZORMIT", kLegacy }, { "command", "GET" } }).body.startsWith("ERROR:KVVDP1:E29:"));

    // "get" catches the shared gate's file downloads only: not a sign-in, nor the block gate.
    ASSERT_TRUE(s_standin->ClearFaults());
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("get"), { { "status", "503" } }));
    // No ticket is sent, and yet the answer is 503 and not error 29: the fault is applied before
    // the session is checked.
    EXPECT_EQ(Post(Main(), { { "ZORMIT", kLegacy }, { "command", "GET" } }).status, 503);
    EXPECT_FALSE(SignIn().isEmpty());
    EXPECT_NE(
        Post(s_standin->GateUrl(QStringLiteral("gate/download.php")), {}, QString(), "id=1&ticket=x").status, 503);
    ASSERT_TRUE(s_standin->ClearFaults());

    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("any"), { { "stall_ms", "300" }, { "count", "1" } }));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Post(s_standin->GateUrl(QStringLiteral("gate/checkme.php")), {}).body, QByteArray("CUR"));
    // Ten milliseconds below the stall of 300, to allow for rounding between the two clocks.
    EXPECT_GE(timer.elapsed(), 290);
}

TEST_F(StandinTest, TheUploadOfARefusedNameGetsItsErrorUntilCleared)
{
    const QByteArray ticket = SignIn();
    ASSERT_FALSE(ticket.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("item.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("content");
    file.close();
    // Sends the same small file each time, so that only the command, folder and name decide the
    // outcome, and returns just the body of the reply.
    const auto put = [&](const QByteArray& command, const QByteArray& folder, const QByteArray& name) {
        return Post(Main(),
            { { "ZORMIT", kLegacy }, { "command", command }, { "VEXGARTICKET", ticket }, { "param1", folder },
                { "param2", name }, { "option1", "O" } },
            path)
            .body;
    };
    EXPECT_FALSE(s_standin->Control({ { "action", "refuse_upload" }, { "code", "3" } })) << "no name";
    ASSERT_TRUE(s_standin->Control({ { "action", "refuse_upload" }, { "name", "refused.bin" }, { "code", "33" } }));
    // Both forms of upload, in any folder; other names and other commands go through.
    EXPECT_TRUE(put("PUT", "/a/", "refused.bin").startsWith("ERROR:KVVDP1:E33:"));
    EXPECT_TRUE(put("PUT_BY_ID", "0", "refused.bin").startsWith("ERROR:KVVDP1:E33:"));
    EXPECT_EQ(put("PUT", "/a/", "kept.bin"), QByteArray("kept.bin"));
    // Error 31, which the download gate also gives for an unknown ID, shows that the refused
    // upload left no item behind.
    EXPECT_TRUE(Post(Main(),
        { { "ZORMIT", kLegacy }, { "command", "GET" }, { "VEXGARTICKET", ticket }, { "param1", "/a/" },
            { "param2", "refused.bin" } })
                    .body.startsWith("ERROR:KVVDP1:E31:"))
        << "nothing was stored";
    // Lifts the refusal together with the faults, so SetUp also clears one that a failed test
    // leaves behind.
    ASSERT_TRUE(s_standin->ClearFaults());
    EXPECT_EQ(put("PUT", "/a/", "refused.bin"), QByteArray("refused.bin"));
}

TEST_F(StandinTest, AccountsSurviveARestart)
{
    // Has its own process, because stopping the shared one would take it away from the other
    // tests.
    C_KVStandinLauncher standin;
    ASSERT_TRUE(standin.Start());
    ASSERT_TRUE(standin.AddAccount(QStringLiteral("bob@example.org"), QStringLiteral("pw")));
    // An address that is already there is refused, even with another password; the sign-in below
    // still works with the first one.
    EXPECT_FALSE(standin.AddAccount(QStringLiteral("bob@example.org"), QStringLiteral("other")));
    standin.Stop();
    ASSERT_TRUE(standin.Start());
    // The address is asked for again after the restart and not kept from before.
    const s_Reply reply = Post(standin.GateUrl(QStringLiteral("gate/vexgargate.php")),
        { { "ZORMIT", kLegacy }, { "command", "LOGIN" }, { "param1", "bob@example.org" }, { "param2", "pw" } });
    EXPECT_EQ(reply.body, QByteArray("1"));
    EXPECT_TRUE(QFile::exists(standin.DataDir() + QStringLiteral("/standin.sqlite")));
}

TEST(StandinProtocol, ReadsClientRequestsAndWritesWhatTheClientReads)
{
    C_KVStandinProtocol::s_Record record;
    ASSERT_TRUE(C_KVStandinProtocol::ParseRequest(
        FluRequest("LOGIN", { "user", "é@x", "password", "a|b#c;d" }).toStdString(), record));
    // The values hold the characters that the text form itself uses, and must come back whole. A
    // name that is not there reads as empty, not as an error.
    EXPECT_EQ(record.command, "LOGIN");
    EXPECT_EQ(record.Named("parameters", "user"), "é@x");
    EXPECT_EQ(record.Named("parameters", "password"), "a|b#c;d");
    EXPECT_EQ(record.Named("parameters", "missing"), "");
    for (const char* bad :
        { "", "KV\x05\x08", "KV\x05\x08command=X#k=5|ab|#;", "KV\x05\x08command=X#k=2|ab", "nocommand#;" })
        EXPECT_FALSE(C_KVStandinProtocol::ParseRequest(bad, record)) << bad;

    // Two records one after the other in a single buffer.
    QByteArray reply = QByteArray::fromStdString(
        C_KVStandinProtocol::ReplyRecord("META", { { "session", { "T1" } }, { "empty", { "" } } })
        + C_KVStandinProtocol::ErrorRecord(31));
    C_KVFLU meta, error;
    // Each call takes one record from the front, so META has to be read before ERROR, and the
    // buffer is empty after the second.
    ASSERT_TRUE(meta.SetResultString(reply));
    ASSERT_TRUE(error.SetResultString(reply));
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(meta.GetParam(QStringLiteral("session")), QStringLiteral("T1"));
    // The parameter "empty" was written as well, but the client's reader does not count one
    // without a value.
    EXPECT_EQ(meta.GetNbParam(), 1);
    EXPECT_EQ(error.GetParam(QStringLiteral("code")), QStringLiteral("31"));

    // The separator at the start, at the end and in the middle of a field, next to an empty field:
    // the places where joining and splitting can most easily disagree.
    const std::vector<std::string> fields { "F", "", "|lead", "trail|", "mid|dle", "é" };
    const QStringList read = Split(QString::fromStdString(C_KVStandinProtocol::JoinFields(fields)), QLatin1Char('|'));
    EXPECT_EQ(read, (QStringList { "F", "", "|lead", "trail|", "mid|dle", "é" }));
}
