// The remote vault's tree requests against the stand-in: folders made, items renamed, copied, moved
// and deleted by record or identifier, in the request forms sent, with one result per item in mixed
// batches where some items fail.
#include "tests/vault/RemoteOpsTestKit.h"

#include "service/C_KVDeepwynResult.h"
#include "vault/C_KVRemoteFolderOps.h"
#include "vault/C_KVRemoteTrashOps.h"
#include "vault/C_KVVault.h"
#include "vault/C_KVVaultResult.h"

namespace {

using kvtest::C_RemoteOpsTest;

// The service's code 31 (no such item) as the client's result.
constexpr e_KVNetResult kNoSuchItem = 31 + 16;

class RemoteFolderOps : public C_RemoteOpsTest
{
protected:
    // Each call builds a fresh object on the shared server, so a test can change the root or the
    // session version between two requests. The root is put in front of the paths sent, and
    // initDir goes out with deletes by path, where the default shows up as "init=1|7|".
    C_KVRemoteFolderOps Ops(const QString& root = QString(), long initDir = 7)
    {
        return C_KVRemoteFolderOps(m_server, root, initDir, 101);
    }
    // Whether the stand-in still holds a stored file.
    e_KVNetResult Exists(const QString& id)
    {
        // The path and the name are fillers. The lookup goes by the identifier alone, so files
        // stored under another name or folder are still found.
        auto record = Remote("/", "x", id);
        // The caller owns the record handed back. It starts as null so that the delete below also
        // holds when the lookup fails and nothing was set.
        I_KVDataInfo* found = nullptr;
        const e_KVNetResult result = C_KVRemoteTrashOps(m_server, QString(), 0, 101).Req_EXIST(0, record.get(), &found);
        delete found;
        return result;
    }
};

} // namespace

TEST_F(RemoteFolderOps, CreateSendsParentAndNameAndReadsTheReplyByVersion)
{
    // The root "/Backup/" and the parent "/docs/" are joined on a single slash, which gives
    // "/Backup/docs/" in param1.
    auto folder = Folder("/docs/", "Work");
    ASSERT_EQ(Ops("/Backup/").Req_CREATE(0, folder.get()), KVNET_OK);
    QMap<QString, QString> fields = LastFields();
    EXPECT_EQ(fields.value("command"), "CREATE");
    EXPECT_EQ(fields.value("param1"), "/Backup/docs/");
    EXPECT_EQ(fields.value("param2"), "Work");
    EXPECT_EQ(folder->GetName(), "Work");
    // Without version 5 for CREATE the reply fills in no identifier, so a caller cannot count on
    // having one after a successful create.
    EXPECT_TRUE(folder->GetServerDirectoryID().isEmpty());

    // Versions are kept by command name. From here on the reply to CREATE is read as a full
    // record, and the identifier comes from it.
    C_KVServer::SetSessionVersion(5, "CREATE");
    auto listed = Folder("/docs/", "Listed");
    ASSERT_EQ(Ops().Req_CREATE(0, listed.get()), KVNET_OK);
    EXPECT_EQ(listed->GetName(), "Listed");
    EXPECT_EQ(listed->GetAbsolutePath(), "/docs/");
    EXPECT_FALSE(listed->GetServerDirectoryID().isEmpty());

    // The same folder again: the service refuses it with its own code.
    auto again = Folder("/docs/", "Listed");
    // A service code reaches the caller with 16 added, so the refusal code 30 arrives as 46.
    EXPECT_EQ(Ops().Req_CREATE(0, again.get()), 30 + 16);
}

TEST_F(RemoteFolderOps, CreateRefusesBadRecordsWithoutARequest)
{
    // One good request goes first so that there is a known last request to compare with. Anything
    // sent by the refused calls below would replace it.
    auto probe = Folder("/", "probe");
    ASSERT_EQ(Ops().Req_CREATE(0, probe.get()), KVNET_OK);
    const QStringList before = m_standin.LastRequest("main");

    // A "/" name directly under the root is refused by the client itself.
    auto slashName = Folder("/", "/");
    EXPECT_EQ(Ops().Req_CREATE(0, slashName.get()), KVNET_BAD_PARAMETER);
    auto file = Remote("/", "a.txt", "1");
    EXPECT_EQ(Ops().Req_CREATE(0, file.get()), KVNET_BAD_PARAMETER);
    EXPECT_EQ(Ops().Req_CREATE(0, nullptr), KVNET_BAD_PARAMETER);
    auto tooLong = Folder("/", QString(256, 'n'));
    EXPECT_EQ(Ops().Req_CREATE(0, tooLong.get()), KVNET_NAME_TOO_LONG);
    // A single comparison covers the four refusals above, since each of them would have left its
    // own request here.
    EXPECT_EQ(m_standin.LastRequest("main"), before);

    // With a parent of two characters or more, a "/" name is the service's to judge.
    auto underParent = Folder("/a/", "/");
    EXPECT_NE(Ops().Req_CREATE(0, underParent.get()), KVNET_BAD_PARAMETER);
    // This is the proof that the request went out. The check before it only rules out the client's
    // own refusal.
    EXPECT_EQ(LastFields().value("param1"), "/a/");
}

TEST_F(RemoteFolderOps, FoldersByIdentifierAreMadeRenamedMovedAndDeleted)
{
    C_KVRemoteFolderOps ops = Ops();
    unsigned long long parent = 0;
    // Parent 0 stands for the top level. The call returns the new identifier through its last
    // argument.
    ASSERT_EQ(ops.Req_MK_FOLDER(0, "Parent", parent), KVNET_OK);
    EXPECT_TRUE(LastText().startsWith("command=MKFOLDER#parameters="));
    unsigned long long child = 0;
    ASSERT_EQ(ops.Req_MK_FOLDER(0, "Child", child), KVNET_OK);
    EXPECT_NE(child, parent);

    // The last argument tells whether the identifier belongs to a folder (true) or a file (false),
    // as the two moves below show.
    EXPECT_EQ(ops.Req_RENAME_BY_ID(child, "Renamed", true), KVNET_OK);
    EXPECT_EQ(ops.Req_MOVE_BY_ID(child, parent, true), KVNET_OK);
    // Records carry identifiers as text while these calls take numbers. The check on the next line
    // matters because toULongLong would turn an empty text into 0, which is no identifier of a
    // stored file.
    const QString file = Put("/", "f.txt");
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(ops.Req_MOVE_BY_ID(file.toULongLong(), parent, false), KVNET_OK);

    // Starts at 0 so that the check after the refused request can show that the argument was not
    // written.
    unsigned long long nested = 0;
    // The renamed child now lies in the parent: a second one of that name cannot be made there.
    ASSERT_EQ(ops.Req_MK_FOLDER(parent, "Renamed", nested), 30 + 16);
    EXPECT_EQ(nested, 0u);

    // Identifiers and kinds are paired by position. The child lies inside the parent by now, so it
    // is listed first, before the parent's removal would take it along.
    EXPECT_EQ(ops.Req_DELETE_BY_ID({ child, parent }, { "D", "D" }), KVNET_OK);
    // Renaming serves as the existence test for a folder identifier here.
    EXPECT_EQ(ops.Req_RENAME_BY_ID(child, "Gone", true), kNoSuchItem);
    // The file went with its folder.
    EXPECT_EQ(Exists(file), kNoSuchItem);
}

TEST_F(RemoteFolderOps, ByIdentifierRequestsCheckTheirArguments)
{
    C_KVRemoteFolderOps ops = Ops();
    const QStringList before = m_standin.LastRequest("main");
    // Two identifiers with one kind cannot be paired, so the lists are refused as a whole and not
    // cut to the shorter one.
    EXPECT_EQ(ops.Req_DELETE_BY_ID({ 1, 2 }, { "F" }), KVNET_BAD_PARAMETER);
    EXPECT_EQ(ops.Req_DELETE_BY_ID({}, {}), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_standin.LastRequest("main"), before);

    // A value no call here would return, so the checks below can tell an untouched argument from
    // one that was written.
    unsigned long long id = 99;
    EXPECT_EQ(ops.Req_MK_FOLDER(0, QString(), id), 3 + 16);
    // An empty name is not sent at all.
    EXPECT_FALSE(LastText().contains("name"));
    EXPECT_EQ(id, 99u);

    // A success without the new identifier is not taken for one.
    ASSERT_TRUE(Answer("type=META#other=1|x|#;"));
    // The reply is well formed and reports no error, but without an identifier the caller would
    // hold a folder it cannot address.
    EXPECT_EQ(ops.Req_MK_FOLDER(0, "NoId", id), KVNET_BAD_REPLY);
    ASSERT_TRUE(Answer("not a record"));
    EXPECT_EQ(ops.Req_RENAME_BY_ID(1, "x", false), KVNET_BAD_REPLY);
}

TEST_F(RemoteFolderOps, RenameUpdatesTheTargetOnlyOnSuccess)
{
    const QString id = Put("/docs/", "old.txt");
    ASSERT_FALSE(id.isEmpty());
    // Source and target carry the same identifier, yet the request names the item by folder, old
    // name and new name, as param1 to param3 show.
    auto source = Remote("/docs/", "old.txt", id);
    auto target = Remote("/docs/", "new.txt", id);
    ASSERT_EQ(Ops().Req_RENAME(0, source.get(), target.get()), KVNET_OK);
    QMap<QString, QString> fields = LastFields();
    EXPECT_EQ(fields.value("command"), "RENAME");
    EXPECT_EQ(fields.value("param1"), "/docs/");
    EXPECT_EQ(fields.value("param2"), "old.txt");
    EXPECT_EQ(fields.value("param3"), "new.txt");
    EXPECT_EQ(fields.value("param4"), "F");
    EXPECT_EQ(target->GetName(), "new.txt");

    // The old name is gone: the service refuses, and the caller's record stays as it was set.
    auto refused = Remote("/docs/", "other.txt", id);
    // The source record still says "old.txt", a name the first rename took away, so the service
    // answers with code 31, which becomes 47.
    EXPECT_EQ(Ops().Req_RENAME(0, source.get(), refused.get()), kNoSuchItem);
    EXPECT_EQ(refused->GetName(), "other.txt");

    // The source is fine here. The length check also covers the new name held by the target.
    auto tooLong = Remote("/docs/", QString(256, 'x'), id);
    EXPECT_EQ(Ops().Req_RENAME(0, source.get(), tooLong.get()), KVNET_NAME_TOO_LONG);
    EXPECT_EQ(Ops().Req_RENAME(0, nullptr, target.get()), KVNET_BAD_PARAMETER);
}

TEST_F(RemoteFolderOps, CopyAndMoveImportTheNewItemIntoARemoteTarget)
{
    const QString id = Put("/src/", "a.txt", "twelve bytes");
    ASSERT_FALSE(id.isEmpty());
    // The doubled slash is deliberate: the path must be sent as "/src/".
    auto source = Remote("/src//", "a.txt", id);
    // The target starts without an identifier, so the one checked below can only come from the
    // reply.
    auto copy = Remote("/dst/", "a.txt", QString());
    ASSERT_EQ(Ops().Req_COPY(0, source.get(), copy.get(), false), KVNET_OK);
    QMap<QString, QString> fields = LastFields();
    EXPECT_EQ(fields.value("command"), "COPY");
    EXPECT_EQ(fields.value("param1"), "/src/");
    EXPECT_EQ(fields.value("param3"), "/dst/");
    EXPECT_EQ(fields.value("param4"), "F");
    EXPECT_FALSE(copy->GetServerDirectoryID().isEmpty());
    EXPECT_NE(copy->GetServerDirectoryID(), id);
    // "twelve bytes" is 12 characters long, and the size is read from the reply into the target.
    EXPECT_EQ(copy->GetSize(), 12u);
    EXPECT_EQ(copy->GetAbsolutePath(), "/dst/");

    auto moved = Remote("/moved/", "a.txt", QString());
    auto fromCopy = Remote("/dst/", "a.txt", copy->GetServerDirectoryID());
    ASSERT_EQ(Ops().Req_MOVE(0, fromCopy.get(), moved.get()), KVNET_OK);
    EXPECT_EQ(LastFields().value("command"), "MOVE");
    // A move keeps the item's identifier, while the copy above was given a new one.
    EXPECT_EQ(moved->GetServerDirectoryID(), copy->GetServerDirectoryID());

    // A target of another kind is left as the caller gave it.
    auto folderTarget = Folder("/other/", "kept");
    // With the last argument true, Req_COPY sends MOVE. The item under /src/ is therefore gone
    // afterwards, which the refused copy further down relies on.
    ASSERT_EQ(Ops().Req_COPY(0, source.get(), folderTarget.get(), true), KVNET_OK);
    EXPECT_EQ(LastFields().value("command"), "MOVE");
    EXPECT_EQ(folderTarget->GetName(), "kept");
    EXPECT_EQ(Ops().Req_COPY(0, source.get(), copy.get(), false), kNoSuchItem);

    auto longName = Remote("/src/", QString(256, 'a'), id);
    EXPECT_EQ(Ops().Req_COPY(0, longName.get(), copy.get(), false), KVNET_NAME_TOO_LONG);
    // Here the name is short and the path is what is too long: 252 characters, or 259 once
    // "/Backup/" is joined on one slash.
    auto longPath = Remote("/" + QString(250, 'p') + "/", "a.txt", QString());
    EXPECT_EQ(Ops("/Backup/").Req_COPY(0, source.get(), longPath.get(), false), KVNET_NAME_TOO_LONG);
    EXPECT_EQ(Ops().Req_COPY(0, source.get(), nullptr, false), KVNET_BAD_PARAMETER);
}

TEST_F(RemoteFolderOps, DeleteByIdentifierGivesEachItemItsOwnResult)
{
    // Version 5 for DELETE makes the reply carry one code per identifier. Below it the reply is a
    // single result for the whole batch.
    C_KVServer::SetSessionVersion(5, "DELETE");
    const QString first = Put("/", "1.txt");
    const QString second = Put("/", "2.txt");
    auto a = Remote("/", "1.txt", first);
    auto b = Remote("/", "2.txt", second);
    auto unknown = Remote("/", "3.txt", "777");
    auto local = Local("local.txt");
    C_KVVaultResult results;
    // Items that can be sent are mixed with two that cannot, so the three answers must be put back
    // at the positions 0, 1 and 4 of the caller's list.
    const e_KVNetResult result
        = Ops().Req_DELETE(0, { a.get(), unknown.get(), local.get(), nullptr, b.get() }, false, &results);
    EXPECT_EQ(result, KVNET_FAILURE);
    // Each value is written as its length, a bar, the value and a bar, so "777" becomes "3|777|".
    // The local file and the null entry leave no gap in either field.
    EXPECT_EQ(LastText(),
        "command=DELETE#ids=" + C_KVRemoteRequests::FluValue(first) + "3|777|" + C_KVRemoteRequests::FluValue(second)
            + "#types=1|F|1|F|1|F|#;");
    // The results have one entry per item given, not per item sent: 5 against 3.
    ASSERT_EQ(results.count(), 5u);
    EXPECT_EQ(results.getResult(0), KVNET_OK);
    EXPECT_EQ(results.getResult(1), kNoSuchItem);
    // Items that could not be sent carry the mark of an unanswered item.
    EXPECT_EQ(results.getResult(2), KVNET_BAD_REPLY);
    EXPECT_EQ(results.getResult(3), KVNET_BAD_REPLY);
    EXPECT_EQ(results.getResult(4), KVNET_OK);
    EXPECT_EQ(Exists(first), kNoSuchItem);
    EXPECT_EQ(Exists(second), kNoSuchItem);
}

TEST_F(RemoteFolderOps, DeleteReadsTheServiceCodesOfItsReply)
{
    C_KVServer::SetSessionVersion(5, "DELETE");
    // The identifiers have 2, 3 and 1 characters to match the length prefixes used in the replies
    // below.
    auto a = Remote("/", "a", "12");
    auto b = Remote("/", "b", "345");
    auto c = Remote("/", "c", "6");
    struct Case {
        const char* reply;
        e_KVNetResult a, b, c;
        // True when the reply as a whole cannot be used and an error is reported. Trouble with a
        // single item is marked in its result only.
        bool flawed;
    };
    // The first reply gives code 4 for "12", which becomes 20, code 0 for "345", and 2000 for "6",
    // which is passed on without the 16. One identifier with two codes, or no codes at all, spoils
    // the whole reply. In the fourth, "x" is no number and "345" is absent, so only "6" succeeds.
    // In the last, the unknown "99" is ignored and no item is answered.
    const Case cases[] = {
        { "type=META#ids=2|12|3|345|1|6|#codes=1|4|1|0|4|2000|#;", 20, KVNET_OK, 2000, false },
        { "type=META#ids=2|12|#codes=1|0|1|0|#;", KVNET_BAD_REPLY, KVNET_BAD_REPLY, KVNET_BAD_REPLY, true },
        { "type=META#ids=2|12|#;", KVNET_BAD_REPLY, KVNET_BAD_REPLY, KVNET_BAD_REPLY, true },
        { "type=META#ids=2|12|1|6|#codes=1|x|1|0|#;", KVNET_BAD_REPLY, KVNET_BAD_REPLY, KVNET_OK, false },
        { "type=META#ids=2|99|#codes=1|0|#;", KVNET_BAD_REPLY, KVNET_BAD_REPLY, KVNET_BAD_REPLY, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reply);
        // A new capture for each reply, so that a report from an earlier row cannot count for this
        // one.
        C_KVReportCapture capture;
        ASSERT_TRUE(Answer(test.reply));
        C_KVVaultResult results;
        Ops().Req_DELETE(0, { a.get(), b.get(), c.get() }, false, &results);
        EXPECT_EQ(results.getResult(0), test.a);
        EXPECT_EQ(results.getResult(1), test.b);
        EXPECT_EQ(results.getResult(2), test.c);
        EXPECT_EQ(capture.Contains("C_KVVault::Req_DELETE() > FLU return error"), test.flawed);
    }
}

TEST_F(RemoteFolderOps, DeleteByPathAndTheSplitOfMixedLists)
{
    C_KVServer::SetSessionVersion(5, "DELETE");
    C_KVRemoteFolderOps ops = Ops(QString(), 7);
    unsigned long long folderID = 0;
    ASSERT_EQ(ops.Req_MK_FOLDER(0, "gone", folderID), KVNET_OK);
    const QString inside = Put("/gone/", "in.txt");
    const QString after = Put("/", "after.txt");
    // Stored now but left alone until the second half of the test, where it stands before a
    // folder.
    const QString before = Put("/", "before.txt");
    auto folder = Folder("/", "gone");
    auto afterFile = Remote("/", "after.txt", after);
    auto missing = Folder("/", "never");

    C_KVVaultResult results;
    // The list starts with a folder, so everything after it goes by path too, the file included.
    EXPECT_EQ(ops.Req_DELETE(0, { folder.get(), afterFile.get(), missing.get() }, false, &results), KVNET_FAILURE);
    // Folder paths end in a slash and count it in their length: "/gone/" is 6, "/never/" is 7, and
    // "/after.txt" is 10.
    EXPECT_EQ(LastText(), "command=DELETE_PATH#path=6|/gone/|10|/after.txt|7|/never/|#init=1|7|#;");
    EXPECT_EQ(results.getResult(0), KVNET_OK);
    EXPECT_EQ(results.getResult(1), KVNET_OK);
    EXPECT_EQ(results.getResult(2), kNoSuchItem);
    EXPECT_EQ(Exists(inside), kNoSuchItem);
    EXPECT_EQ(Exists(after), kNoSuchItem);

    // A file before the first folder: both parts of the list are sent, nothing is left out.
    ASSERT_EQ(ops.Req_MK_FOLDER(0, "second", folderID), KVNET_OK);
    auto beforeFile = Remote("/", "before.txt", before);
    auto second = Folder("/", "second");
    C_KVVaultResult mixed;
    EXPECT_EQ(ops.Req_DELETE(0, { beforeFile.get(), second.get() }, false, &mixed), KVNET_OK);
    EXPECT_EQ(Exists(before), kNoSuchItem);
    // folderID was overwritten when "second" was made, so this asks whether that folder is gone,
    // not the first one.
    EXPECT_EQ(ops.Req_RENAME_BY_ID(folderID, "x", true), kNoSuchItem);
}

TEST_F(RemoteFolderOps, DeleteIntoTheTrashTakesIdentifiersOnly)
{
    // A delete into the trash is governed by the version of TRASH, not that of DELETE.
    C_KVServer::SetSessionVersion(5, "TRASH");
    const QString id = Put("/", "t.txt");
    auto file = Remote("/", "t.txt", id);
    C_KVVaultResult results;
    EXPECT_EQ(Ops().Req_DELETE(0, { file.get() }, true, &results), KVNET_OK);
    EXPECT_TRUE(LastText().startsWith("command=TRASH#ids="));
    // An item in the trash no longer counts as existing for this request.
    EXPECT_EQ(Exists(id), kNoSuchItem);

    auto a = Folder("/", "a");
    auto b = Folder("/", "b");
    C_KVVaultResult folders;
    // These folder records have no identifier, and there is no fall back to paths here. The
    // request still goes out, with empty fields, and both items stay unanswered.
    EXPECT_EQ(Ops().Req_DELETE(0, { a.get(), b.get() }, true, &folders), KVNET_BAD_REPLY);
    EXPECT_EQ(LastText(), "command=TRASH#ids=#types=#;");
    EXPECT_EQ(folders.getResult(0), KVNET_BAD_REPLY);
    EXPECT_EQ(folders.getResult(1), KVNET_BAD_REPLY);
    // Without a place for the results of the items, the call returns a failure.
    EXPECT_EQ(Ops().Req_DELETE(0, { a.get() }, true, nullptr), KVNET_FAILURE);
}

TEST_F(RemoteFolderOps, OldVersionsAndFailedPostsGiveEveryItemOneResult)
{
    const QString id = Put("/", "v.txt");
    const QString other = Put("/", "w.txt");
    auto known = Remote("/", "v.txt", id);
    auto unknown = Remote("/", "u.txt", "888");
    auto local = Local("l.txt");
    // Below version 5 the reply is one result for every item sent; one left out is not done.
    C_KVVaultResult results;
    // The overall result is a failure although the service accepted what it was sent, because the
    // local file was never part of the request.
    EXPECT_EQ(Ops().Req_DELETE(0, { known.get(), local.get() }, false, &results), KVNET_FAILURE);
    EXPECT_EQ(results.getResult(0), KVNET_OK);
    EXPECT_EQ(results.getResult(1), KVNET_BAD_REPLY);
    // A refusal comes back as an error, which leaves every item unanswered.
    auto w = Remote("/", "w.txt", other);
    C_KVVaultResult refused;
    // One unknown identifier is enough for the service to refuse the batch, so the existing file
    // is reported as unanswered too.
    EXPECT_EQ(Ops().Req_DELETE(0, { w.get(), unknown.get() }, false, &refused), KVNET_BAD_REPLY);
    EXPECT_EQ(refused.getResult(0), KVNET_BAD_REPLY);
    EXPECT_EQ(refused.getResult(1), KVNET_BAD_REPLY);

    const QString third = Put("/", "x.txt");
    auto x = Remote("/", "x.txt", third);
    // The fault holds for one request only. The lookup at the end of the test is then answered
    // normally and shows that the file is still there.
    ASSERT_TRUE(m_standin.SetFault("main", { { "status", "500" }, { "count", "1" } }));
    C_KVVaultResult failed;
    EXPECT_EQ(Ops().Req_DELETE(0, { x.get() }, false, &failed), KVNET_BAD_REPLY);
    EXPECT_EQ(failed.getResult(0), KVNET_BAD_REPLY);
    EXPECT_EQ(Exists(third), KVNET_OK);
}

TEST_F(RemoteFolderOps, OldVersionsOfFilesAreDeletedItemByItem)
{
    // RMVFILE follows the version set under "default". Changing it to 3 further down switches the
    // reply to one result for all.
    C_KVServer::SetSessionVersion(5, "default");
    const QString id = Put("/", "old.txt");
    auto known = Remote("/", "old.txt", id);
    auto unknown = Remote("/", "none.txt", "4242");
    auto local = Local("l.txt");
    C_KVVaultResult results;
    EXPECT_EQ(Ops().Req_DELETEVFILE(0, { known.get(), unknown.get(), local.get() }, &results), KVNET_FAILURE);
    // Unlike DELETE, this request has no types field.
    EXPECT_EQ(LastText(),
        "command=RMVFILE#ids=" + C_KVRemoteRequests::FluValue(id) + C_KVRemoteRequests::FluValue("4242") + "#;");
    EXPECT_EQ(results.getResult(0), KVNET_OK);
    EXPECT_EQ(results.getResult(1), kNoSuchItem);
    EXPECT_EQ(results.getResult(2), KVNET_BAD_REPLY);

    C_KVReportCapture capture;
    // An identifier of length zero makes the reply unusable, even though its code says success.
    ASSERT_TRUE(Answer("type=META#ids=0||#codes=1|0|#;"));
    C_KVVaultResult zero;
    EXPECT_EQ(Ops().Req_DELETEVFILE(0, { known.get() }, &zero), KVNET_BAD_REPLY);
    EXPECT_TRUE(capture.Contains("C_KVVault::Req_DELETEVFILE() > size of field 0 ! incorrect"));
    EXPECT_EQ(Ops().Req_DELETEVFILE(0, { known.get() }, nullptr), KVNET_FAILURE);

    C_KVServer::SetSessionVersion(3, "default");
    C_KVVaultResult old;
    // The same file is sent again and still succeeds, so the earlier request did not make its
    // identifier unknown to the service.
    EXPECT_EQ(Ops().Req_DELETEVFILE(0, { known.get(), local.get() }, &old), KVNET_FAILURE);
    EXPECT_EQ(old.getResult(0), KVNET_OK);
    EXPECT_EQ(old.getResult(1), KVNET_BAD_REPLY);
    C_KVVaultResult oldRefused;
    // As with an old DELETE, one unknown identifier leaves the whole batch without a usable
    // answer.
    EXPECT_EQ(Ops().Req_DELETEVFILE(0, { known.get(), unknown.get() }, &oldRefused), KVNET_BAD_REPLY);
}

TEST_F(RemoteFolderOps, TheRemoteVaultAnswersThroughTheseRequests)
{
    C_KVVault vault;
    vault.SetRootPath("/Backup/");
    vault.SetVaultID(42);
    // Calls go through the interface, which checks that the vault's overrides pass its own root
    // and identifier on to the requests.
    I_KVVault& asVault = vault;
    auto folder = Folder("/", "Via vault");
    ASSERT_EQ(asVault.Req_CREATE(0, folder.get()), KVNET_OK);
    EXPECT_EQ(LastFields().value("param1"), "/Backup/");
    // Put takes the full stored path, while the record below gives the path relative to the
    // vault's root. Both name the same file.
    const QString id = Put("/Backup/", "v.txt", "abc");
    I_KVDataInfo* found = nullptr;
    auto record = Remote("/", "v.txt", id);
    ASSERT_EQ(asVault.Req_EXIST(0, record.get(), &found), KVNET_OK);
    ASSERT_NE(found, nullptr);
    // The record found is stamped with the identifier of the vault that was asked.
    EXPECT_EQ(found->GetVaultID(), 42);
    delete found;
    unsigned long long used = 0;
    unsigned long long maximum = 0;
    EXPECT_EQ(asVault.Req_INFO(0, &used, &maximum), KVNET_OK);
    // Only the 3 bytes of "abc" count as used. The folder made above adds nothing.
    EXPECT_EQ(used, 3u);
    C_KVVaultResult results;
    EXPECT_EQ(asVault.Req_DELETE(0, { record.get() }, false, &results), KVNET_OK);
    EXPECT_EQ(vault.Req_DELETE_BY_ID({ 1 }, {}), KVNET_BAD_PARAMETER);
}
