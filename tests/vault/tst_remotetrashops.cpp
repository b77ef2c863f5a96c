// The remote vault's trash, information, lookup, size, link and thumbnail requests against the
// stand-in, including restores where some items cannot be sent and replies that cannot be read.
#include "tests/vault/RemoteOpsTestKit.h"

#include "vault/C_KVRemoteFolderOps.h"
#include "vault/C_KVRemoteTrashOps.h"
#include "vault/C_KVVaultResult.h"

#include <QDir>
#include <QFileInfo>

namespace {

using kvtest::C_RemoteOpsTest;

// Comes to 47, the result the tests below expect from lookup, size, restore, link and preview
// requests alike when the item asked for is not there, a trashed file included.
constexpr e_KVNetResult kNoSuchItem = 31 + 16;

class RemoteTrashOps : public C_RemoteOpsTest
{
protected:
    // The root goes in front of the paths given to a request: with "/Backup/" as root, "/docs/" is
    // sent as "/Backup/docs/".
    C_KVRemoteTrashOps Ops(const QString& root = QString()) { return C_KVRemoteTrashOps(m_server, root, 0, 101); }

    // Req_EXIST hands over a record the caller must delete. It goes to kept when that is given and
    // is deleted here otherwise. A failed lookup gives null, so kept also loses the record of an
    // earlier call.
    e_KVNetResult Exists(const QString& id, std::unique_ptr<I_KVDataInfo>* kept = nullptr)
    {
        // Path and name are made up and differ from the stored ones, so a lookup that succeeds can
        // only have gone by the id.
        auto record = Remote("/asked/", "x", id);
        I_KVDataInfo* found = nullptr;
        const e_KVNetResult result = Ops().Req_EXIST(0, record.get(), &found);
        if (kept)
            kept->reset(found);
        else
            delete found;
        return result;
    }

    void Trash(const QString& id)
    {
        C_KVServer::SetSessionVersion(5, "TRASH");
        auto record = Remote("/", "t", id);
        C_KVVaultResult results;
        ASSERT_EQ(
            C_KVRemoteFolderOps(m_server, QString(), 0, 101).Req_DELETE(0, { record.get() }, true, &results), KVNET_OK);
    }
};

} // namespace

TEST_F(RemoteTrashOps, InfoReadsTheSpaceFigures)
{
    ASSERT_FALSE(Put("/", "a", QByteArray(300, 'a')).isEmpty());
    unsigned long long used = 1;
    unsigned long long maximum = 1;
    ASSERT_EQ(Ops().Req_INFO(0, &used, &maximum), KVNET_OK);
    EXPECT_EQ(LastFields().value("command"), "INFO");
    EXPECT_EQ(used, 300u);
    EXPECT_EQ(maximum, 10737418240ull);

    struct Case {
        const char* reply;
        e_KVNetResult result;
        unsigned long long used, maximum;
    };
    // The reply names the maximum first, while the request takes the used space first. A line end
    // after the figures does no harm; one figure without the other is a failure that gives
    // neither; an empty reply counts as success with both at zero.
    const Case cases[] = {
        { "SPACE_MAX=1000|SPACE_USED=250", KVNET_OK, 250, 1000 },
        { "SPACE_MAX=1000|SPACE_USED=250\n", KVNET_OK, 250, 1000 },
        { "ERROR", KVNET_FAILURE, 0, 0 },
        { "SPACE_MAX=1000", KVNET_FAILURE, 0, 0 },
        { "", KVNET_OK, 0, 0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reply);
        ASSERT_TRUE(Answer(test.reply));
        // Set to 7 before each request, so the zeros expected from a failed or empty reply must
        // have been written by it and are not left over.
        used = 7;
        maximum = 7;
        EXPECT_EQ(Ops().Req_INFO(0, &used, &maximum), test.result);
        EXPECT_EQ(used, test.used);
        EXPECT_EQ(maximum, test.maximum);
    }
    EXPECT_EQ(Ops().Req_INFO(0, nullptr, &maximum), KVNET_BAD_PARAMETER);
}

TEST_F(RemoteTrashOps, ExistLooksUpOneFileAndNeverTakesAnUnreadableReplyForOne)
{
    const QString id = Put("/docs/", "here.txt", "1234");
    std::unique_ptr<I_KVDataInfo> found;
    ASSERT_EQ(Exists(id, &found), KVNET_OK);
    EXPECT_EQ(LastFields().value("command"), "LSFILE");
    EXPECT_EQ(LastFields().value("param1"), id);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->GetType(), KVTYPE_REMOTE_FILE);
    auto* remote = static_cast<C_KVDataRemoteFileInfo*>(found.get());
    EXPECT_EQ(remote->GetName(), "here.txt");
    EXPECT_EQ(remote->GetServerDirectoryID(), id);
    EXPECT_EQ(remote->GetSize(), 4u);
    EXPECT_EQ(remote->GetVaultID(), 101);

    EXPECT_EQ(Exists("9999", &found), kNoSuchItem);
    EXPECT_EQ(found, nullptr);
    // The empty reply, accepted by Req_INFO, is an error here. The third is laid out like a
    // listing line but describes a folder, and is refused too.
    for (const char* reply : { "", "garbage", "D|folder|0|RWDelRen|2020-01-01 00:00:00|x|5" }) {
        SCOPED_TRACE(reply);
        ASSERT_TRUE(Answer(reply));
        EXPECT_EQ(Exists(id, &found), KVNET_BAD_REPLY);
        EXPECT_EQ(found, nullptr);
    }

    // The last request is kept to show that the two refusals below happen before anything is sent.
    const QStringList before = m_standin.LastRequest("main");
    auto folder = Folder("/", "f");
    I_KVDataInfo* out = reinterpret_cast<I_KVDataInfo*>(1);
    EXPECT_EQ(Ops().Req_EXIST(0, folder.get(), &out), KVNET_BAD_PARAMETER);
    EXPECT_EQ(Ops().Req_EXIST(0, nullptr, &out), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_standin.LastRequest("main"), before);
}

TEST_F(RemoteTrashOps, GetSizeOfAFileAndOfAFolder)
{
    Put("/Backup/docs/", "a.bin", QByteArray(100, 'a'));
    Put("/Backup/docs/sub/", "b.bin", QByteArray(50, 'b'));
    C_KVRemoteFolderOps folders(m_server, "/Backup/", 0, 101);
    auto docs = Folder("/", "docs");
    ASSERT_EQ(folders.Req_CREATE(0, docs.get()), KVNET_OK);

    unsigned long long size = 1;
    ASSERT_EQ(Ops("/Backup/").Req_GETSIZE(0, "/docs/", "a.bin", &size, true), KVNET_OK);
    EXPECT_EQ(LastFields().value("param1"), "/Backup/docs/");
    EXPECT_EQ(LastFields().value("param3"), "F");
    EXPECT_EQ(size, 100u);
    // The folder's size takes in its subfolders: 100 bytes of a.bin and 50 of sub/b.bin make 150.
    // The last argument, false here, turns param3 from F to D.
    ASSERT_EQ(Ops("/Backup/").Req_GETSIZE(0, "/", "docs", &size, false), KVNET_OK);
    EXPECT_EQ(LastFields().value("param3"), "D");
    EXPECT_EQ(size, 150u);
    ASSERT_TRUE(Answer("SIZE=4096"));
    EXPECT_EQ(Ops().Req_GETSIZE(0, "/", "x", &size, true), KVNET_OK);
    EXPECT_EQ(size, 4096u);
    // size holds 4096 from the reply above, so the zero shows that a failed request clears it.
    EXPECT_EQ(Ops("/Backup/").Req_GETSIZE(0, "/docs/", "none", &size, true), kNoSuchItem);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Ops().Req_GETSIZE(0, "/", "x", nullptr, true), KVNET_BAD_PARAMETER);
}

TEST_F(RemoteTrashOps, RestoreGivesSentItemsTheResultAndKeepsTheFailureOfSkippedOnes)
{
    const QString first = Put("/", "8.txt");
    const QString second = Put("/", "90.txt");
    Trash(first);
    Trash(second);
    ASSERT_EQ(Exists(first), kNoSuchItem);

    auto a = Remote("/", "8.txt", first);
    auto b = Remote("/", "90.txt", second);
    auto local = Local("no-remote-form.txt");
    C_KVVaultResult results;
    C_KVReportCapture capture;
    // Four entries, of which the local record and the null one cannot be sent. The other two are
    // still restored, yet the call as a whole reports a failure.
    EXPECT_EQ(Ops().Req_RESTORE_TRASH(0, { a.get(), local.get(), nullptr, b.get() }, &results), KVNET_FAILURE);
    // Each value travels with its length in front: "F" becomes 1|F|. The two skipped entries leave
    // no gap: two ids, two types.
    EXPECT_EQ(LastText(),
        "command=RESTORE_TRASH#ids=" + C_KVRemoteRequests::FluValue(first) + C_KVRemoteRequests::FluValue(second)
            + "#types=1|F|1|F|#;");
    // Results are placed by the position in the caller's list, not in the request: b is second in
    // the request but has index 3.
    ASSERT_EQ(results.count(), 4u);
    EXPECT_EQ(results.getResult(0), KVNET_OK);
    EXPECT_EQ(results.getResult(1), KVNET_BAD_PARAMETER);
    EXPECT_EQ(results.getResult(2), KVNET_BAD_PARAMETER);
    EXPECT_EQ(results.getResult(3), KVNET_OK);
    EXPECT_TRUE(capture.Contains("C_KVVault::Req_RESTORE_TRASH() > data cannot be converte to RemoteFile"));
    EXPECT_TRUE(capture.Contains("C_KVVault::Req_RESTORE_TRASH() > invalid data info"));
    EXPECT_EQ(Exists(first), KVNET_OK);
    EXPECT_EQ(Exists(second), KVNET_OK);

    // Not in the trash any more: the service's refusal reaches every sent item and the caller.
    C_KVVaultResult again;
    EXPECT_EQ(Ops().Req_RESTORE_TRASH(0, { a.get(), b.get() }, &again), kNoSuchItem);
    EXPECT_EQ(again.getResult(0), kNoSuchItem);
    EXPECT_EQ(again.getResult(1), kNoSuchItem);

    EXPECT_EQ(Ops().Req_RESTORE_TRASH(0, {}, &again), KVNET_BAD_PARAMETER);
    EXPECT_EQ(Ops().Req_RESTORE_TRASH(0, { a.get() }, nullptr), KVNET_BAD_PARAMETER);
}

TEST_F(RemoteTrashOps, EmptyTrashForgetsWhatWasTrashed)
{
    const QString id = Put("/", "bin.txt");
    Trash(id);
    ASSERT_EQ(Ops().Req_EMPTY_TRASH(0), KVNET_OK);
    EXPECT_EQ(LastText(), "command=EMPTY_TRASH#;");
    auto record = Remote("/", "bin.txt", id);
    C_KVVaultResult results;
    EXPECT_EQ(Ops().Req_RESTORE_TRASH(0, { record.get() }, &results), kNoSuchItem);
}

TEST_F(RemoteTrashOps, LinksAreMadeWithOptionsPerTypeAndChanged)
{
    const QString file = Put("/", "shared.txt");
    unsigned long long folder = 0;
    ASSERT_EQ(C_KVRemoteFolderOps(m_server, QString(), 0, 101).Req_MK_FOLDER(0, "Shared", folder), KVNET_OK);
    const QStringList ids { file, QString::number(folder) };

    struct Case {
        bool writable;
        const char* options;
    };
    // Only the folder's option follows the writable flag: the file stays 1|R| in both cases, and
    // the folder goes from 1|R| to 2|RW|, the leading number being the length of the text.
    for (const Case& test : { Case { false, "1|R|1|R|" }, Case { true, "1|R|2|RW|" } }) {
        SCOPED_TRACE(test.options);
        QString link;
        QString second;
        ASSERT_EQ(Ops().Req_LINK_CREATE(0, ids, { "F", "D" }, link, second, "for you", test.writable), KVNET_OK);
        const QString text = LastText();
        EXPECT_TRUE(text.startsWith("command=LINK_CREATE#ids=")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString("#options=") + test.options)) << text.toStdString();
        EXPECT_TRUE(text.contains("#comment=7|for you|")) << text.toStdString();
        EXPECT_TRUE(link.startsWith("/share/"));
        EXPECT_FALSE(second.isEmpty());
        // second, filled in by the create request, is the key by which the link is changed. The
        // update sends one option for the whole link, not one per item.
        EXPECT_EQ(Ops().Req_LINK_UPDATE(0, second, "a note", true), KVNET_OK);
        EXPECT_TRUE(LastText().contains("#option=2|RW|"));
    }
    EXPECT_EQ(Ops().Req_LINK_UPDATE(0, "no-such-hash", "x", false), kNoSuchItem);
    QString link = "kept";
    QString second = "kept too";
    EXPECT_EQ(Ops().Req_LINK_CREATE(0, { "123456" }, { "F" }, link, second, QString(), false), kNoSuchItem);
    // A reply that is not read as a link still gives KVNET_OK and leaves both strings as they
    // were, so the result alone does not tell a caller that a link came back.
    ASSERT_TRUE(Answer("1|a|b|c"));
    EXPECT_EQ(Ops().Req_LINK_CREATE(0, ids, { "F", "D" }, link, second, QString(), false), KVNET_OK);
    EXPECT_EQ(link, "kept");
    EXPECT_EQ(second, "kept too");
}

TEST_F(RemoteTrashOps, PreviewWritesTheThumbnailIntoTheGivenFile)
{
    const QString id = Put("/pics/", "photo.jpg");
    auto photo = Remote("/pics/", "photo.jpg", id);
    const QString target = C_KVRemoteTrashOps::PreviewFileName(m_files.path(), photo->GetName());
    ASSERT_EQ(Ops().Req_GET_PREVIEW(0, photo.get(), target), KVNET_OK);
    EXPECT_EQ(LastFields().value("command"), "THUMBNAIL");
    EXPECT_EQ(LastFields().value("option1"), "#format=120x90xjpg#");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A JPEG file starts with FF D8 and ends with FF D9, so the two checks together catch a
    // thumbnail that was cut short or has reply text around it.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
    EXPECT_TRUE(bytes.endsWith("\xFF\xD9"));
    file.close();

    const QString missing = m_files.path() + "/missing.kvthmb";
    auto unknown = Remote("/pics/", "gone.jpg", "31337");
    EXPECT_EQ(Ops().Req_GET_PREVIEW(0, unknown.get(), missing), kNoSuchItem);
    // A refused request must not leave an empty file behind under the target name.
    EXPECT_FALSE(QFile::exists(missing));
    auto local = Local("local.jpg");
    EXPECT_EQ(Ops().Req_GET_PREVIEW(0, local.get(), missing), KVNET_BAD_PARAMETER);
    EXPECT_EQ(Ops().Req_GET_PREVIEW(0, nullptr, missing), KVNET_BAD_PARAMETER);
}

TEST(PreviewFileName, NamesStayInsideTheFolderAndApart)
{
    const QString folder = "/tmp/downloads/";
    EXPECT_EQ(C_KVRemoteTrashOps::PreviewFileName(folder, "photo.jpg"), "/tmp/downloads/photo.jpg.kvthmb");
    EXPECT_EQ(C_KVRemoteTrashOps::PreviewFileName("/tmp/downloads", "a.png"), "/tmp/downloads/a.png.kvthmb");
    const QStringList hostile { "../../etc/passwd", "..", ".", "", "a/b.jpg", QString(300, 'x'),
        "\xC3\xA9t\xC3\xA9.jpg", ".hidden.png", "/abs.jpg" };
    QStringList names;
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        const QString made = C_KVRemoteTrashOps::PreviewFileName(folder, name);
        EXPECT_TRUE(made.startsWith(folder));
        const QString leaf = made.mid(folder.size());
        EXPECT_FALSE(leaf.contains('/'));
        EXPECT_FALSE(leaf.startsWith('.'));
        EXPECT_TRUE(leaf.endsWith(".kvthmb"));
        // The limit takes in the ending, so of the 300 x characters at most 153 remain before
        // ".kvthmb".
        EXPECT_LE(leaf.size(), 160);
        // absolutePath gives the folder without its closing slash, and cleanPath takes it off the
        // expected side as well. The comparison fails if a name climbs out of the folder or adds a
        // level.
        EXPECT_EQ(QFileInfo(made).absolutePath(), QDir::cleanPath(folder));
        names << made;
    }
    // Names that differ only in what was replaced still get files of their own.
    EXPECT_NE(
        C_KVRemoteTrashOps::PreviewFileName(folder, "a/b.jpg"), C_KVRemoteTrashOps::PreviewFileName(folder, "a_b.jpg"));
    names.removeDuplicates();
    EXPECT_EQ(names.size(), hostile.size());
}

TEST_F(RemoteTrashOps, LegacyRequestsArePostedAgainWhileTheServiceIsBusy)
{
    Put("/", "busy.bin", QByteArray(64, 'b'));
    // Two posts are answered with 503 and no wait and the third goes through, so the size arrives
    // without the caller noticing the refusals.
    ASSERT_TRUE(m_standin.SetFault("main", { { "status", "503" }, { "retry_after", "0" }, { "count", "2" } }));
    unsigned long long size = 0;
    EXPECT_EQ(Ops().Req_GETSIZE(0, "/", "busy.bin", &size, true), KVNET_OK);
    EXPECT_EQ(size, 64u);
}
