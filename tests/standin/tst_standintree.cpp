// The stand-in's stored tree is one: what the upload, listing, download and folder gates do, each of
// the others sees, driven through the client's remote vault on loopback.
#include "core/C_KVServerUrls.h"
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataContainer.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVPaths.h"
#include "service/C_KVNet.h"
#include "service/KVServiceAccess.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVTestLayers.h"
#include "vault/C_KVRemoteRequests.h"
#include "vault/C_KVVault.h"
#include "vault/C_KVVaultResult.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The service's code 31 (no such item) and 30 (exists) as the client's results.
constexpr e_KVNetResult kNoSuchItem = 31 + 16;
// The client's result is the service's code plus 16, so 30 arrives as 46 and 31 as 47.
constexpr e_KVNetResult kExists = 30 + 16;
constexpr long kInit = 10000;
constexpr int kVaultID = 10000;

class StandinTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        RegisterDataTypes();
        SetDravonixID(15, 0);
        C_KVServer::ClearSessionVersions();
        // Legacy requests carry the vault's init folder, as the engine sets it at start-up.
        C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
        C_KVServer::SetSessionVersion(6, QStringLiteral("default"));
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        ASSERT_TRUE(m_standin.AddAccount(kvtest::kLogin, kvtest::kPassword));
        m_urls = std::make_unique<C_KVServerUrls>(m_standin.BaseUrl());
        SetServiceUrls(m_urls.get());
        ASSERT_TRUE(QDir().mkpath(tmppath()));
        // Download writes its numbered files into this folder, so it has to exist before the first
        // one.
        ASSERT_TRUE(QDir().mkpath(m_home.Sub("restore")));
        ASSERT_EQ(kvtest::SignIn(m_standin), KVNET_OK);
        // Comes last, when the service addresses are set and the sign-in has succeeded.
        m_vault = Vault(kInit);
    }
    void TearDown() override
    {
        // The vault goes first, while the service addresses it works with are still set.
        m_vault.reset();
        SetServiceUrls(nullptr);
        C_KVNet::SetVexgarTicket(QString());
        C_KVServer::ClearSessionVersions();
    }

    static std::unique_ptr<C_KVVault> Vault(long init)
    {
        // The init folder selects the tree, so two vaults with different numbers see different
        // items under the same vault ID. The check on Init is an EXPECT because an ASSERT cannot
        // be used in a function that returns a value.
        auto vault = std::make_unique<C_KVVault>();
        C_KVVaultRemoteConfig config { QString() };
        config.SetInitId(static_cast<int32_t>(init));
        EXPECT_TRUE(vault->Init(&config));
        vault->SetVaultID(kVaultID);
        return vault;
    }

    static std::unique_ptr<C_KVDataRemoteFileInfo> File(
        const QString& path, const QString& name, const QString& id = QString())
    {
        // Without an identifier the record names its file by path and name alone; tests that must
        // reach one particular stored item, such as one in the trash, pass the identifier too.
        auto record = std::make_unique<C_KVDataRemoteFileInfo>();
        record->SetAbsolutePath(path);
        record->SetName(name);
        record->SetDateLastModif(QStringLiteral("2026-01-02 03:04:05"));
        record->SetVaultID(kVaultID);
        record->SetServerDirectoryID(id);
        return record;
    }

    static std::unique_ptr<C_KVDataFolderInfo> Folder(const QString& path, const QString& name)
    {
        // The path is the parent folder with its closing slash. Path "/" and name "docs" describe
        // the folder that a listing shows as "/docs/".
        auto record = std::make_unique<C_KVDataFolderInfo>();
        record->SetAbsolutePath(path);
        record->SetName(name);
        record->SetVaultID(kVaultID);
        return record;
    }

    // Uploads content as the file and answers its identifier.
    QString Put(const QString& path, const QString& name, const QByteArray& content)
    {
        // One local file serves all uploads of a test; it is truncated each time, so a shorter
        // content leaves no rest of a longer one.
        const QString local = m_home.Sub("upload");
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            return QString();
        file.close();
        auto record = File(path, name);
        // The flag true lets an upload replace an existing file, which the version and upload
        // count tests rely on.
        if (m_vault->Req_PUT(0, local, record.get(), true, NOT_CRYPTED) != KVNET_OK)
            return QString();
        // The record was built without an identifier; the upload filled it in. An empty string
        // therefore means that something failed, and callers check for it.
        return record->GetServerDirectoryID();
    }

    // Every item under the folder, as absolute names, sorted.
    QStringList Names(C_KVVault& vault, const QString& folder, e_KVNetResult* result = nullptr)
    {
        // The names keep the order of the listing, and the expected lists are compared in exactly
        // that order. An item without a name would make the reference cast throw.
        QStringList names;
        for (const auto& item : List(vault, folder, result))
            names << dynamic_cast<const C_KVDataWithName&>(*item).GetAbsoluteName();
        return names;
    }
    QStringList Names(const QString& folder, e_KVNetResult* result = nullptr)
    {
        return Names(*m_vault, folder, result);
    }

    std::vector<std::unique_ptr<I_KVDataInfo>> List(C_KVVault& vault, const QString& folder, e_KVNetResult* result)
    {
        // The listing goes 20 levels deep, so asking for "/" also returns what lies in subfolders.
        // The folder asked for is not part of its own listing.
        const C_KVDataFolderInfo record(folder, kVaultID, QStringLiteral("-"));
        s_KVLISTOptions options;
        options.depth = 20;
        I_KVDataContainer* out = nullptr;
        const e_KVNetResult listed = vault.Req_LIST(0, &record, out, options);
        // An empty list can mean an empty folder or a failed request; only this result tells them
        // apart.
        if (result)
            *result = listed;
        // The request hands over the container, which is deleted here. It stays null when there is
        // none, and the loop then does not run.
        std::unique_ptr<I_KVDataContainer> container(out);
        // Each item passes from the container to the caller. The loop counts upwards, so it relies
        // on Extract leaving the count and the other positions as they are.
        std::vector<std::unique_ptr<I_KVDataInfo>> items;
        for (unsigned long i = 0; container && i < container->Count(); ++i)
            items.emplace_back(container->Extract(i));
        return items;
    }

    // The listed record of an absolute name, null when it is not listed.
    std::unique_ptr<I_KVDataInfo> Listed(const QString& folder, const QString& absoluteName)
    {
        // The search covers subfolders too, so a file in "/docs/" is also found from "/". The item
        // is a reference into the temporary list, hence the explicit move out of it.
        for (auto& item : List(*m_vault, folder, nullptr))
            if (dynamic_cast<const C_KVDataWithName&>(*item).GetAbsoluteName() == absoluteName)
                return std::move(item);
        return nullptr;
    }

    QString IdOf(const QString& folder, const QString& absoluteName)
    {
        // Folders and files each have their own identifier getter, so the type decides the cast;
        // whatever is not a folder is read as a file. An item that is not listed gives an empty
        // string, which becomes 0 when a test turns it into a number.
        const auto item = Listed(folder, absoluteName);
        if (!item)
            return QString();
        return item->GetType() == KVTYPE_FOLDER
            ? static_cast<const C_KVDataFolderInfo&>(*item).GetServerDirectoryID()
            : static_cast<const C_KVDataRemoteFileInfo&>(*item).GetServerDirectoryID();
    }

    // What a listed file downloads to, "<not listed>" or "<failed>" when it cannot.
    QByteArray Download(const QString& folder, const QString& absoluteName)
    {
        const auto item = Listed(folder, absoluteName);
        if (!item)
            return "<not listed>";
        // Each download gets a new file name, 1, 2 and so on, so the content of an earlier one can
        // never be read by mistake.
        QString destination = m_home.Sub("restore/" + QString::number(++m_downloads));
        if (m_vault->Req_GET(0, item.get(), destination, e_KVGetRole {}) != KVNET_OK)
            return "<failed>";
        QFile file(destination);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<failed>");
    }

    // Whether LSFILE still finds the file of that identifier.
    e_KVNetResult Exists(const QString& id)
    {
        // The path and the name "x" are only fillers: the tests ask for files with other names and
        // still find them, by the identifier.
        auto record = File("/", "x", id);
        I_KVDataInfo* found = nullptr;
        const e_KVNetResult result = m_vault->Req_EXIST(0, record.get(), &found);
        // The found record belongs to the caller; deleting a null pointer does nothing when there
        // was none.
        delete found;
        return result;
    }

    // An FLU request written as the client writes it, the reply in reply.
    e_KVNetResult Flu(const QString& text, QString* reply = nullptr)
    {
        // The whole request travels in one field, the identity followed by the command text.
        QMap<QString, QString> fields { { "ZORMIT", C_KVRemoteRequests::Identity(5) + text } };
        QString answer;
        const e_KVNetResult result = m_vault->RequestFLU(0, nullptr, &fields, answer, false);
        if (reply)
            *reply = answer;
        return result;
    }

    C_KVTempHome m_home;
    C_KVTestCentre m_centre;
    kvtest::C_TestFolders m_folders;
    C_KVStandinLauncher m_standin;
    std::unique_ptr<C_KVServerUrls> m_urls;
    // Declared after the service launcher and the addresses, so it is destroyed before them.
    std::unique_ptr<C_KVVault> m_vault;
    int m_downloads = 0;
};

} // namespace

TEST_F(StandinTree, UploadedFilesAreSeenByTheListingAndTheFolderRequests)
{
    const QString id = Put("/docs/", "a.txt", "twelve bytes");
    ASSERT_FALSE(id.isEmpty());
    // Only the file was uploaded; its folder "/docs/" came into being with it and is listed as an
    // item of its own.
    EXPECT_EQ(Names("/"), (QStringList { "/docs/", "/docs/a.txt" }));
    EXPECT_EQ(IdOf("/docs/", "/docs/a.txt"), id);
    EXPECT_EQ(Exists(id), KVNET_OK);
    unsigned long long size = 0;
    ASSERT_EQ(m_vault->Req_GETSIZE(0, "/", "docs", &size, false), KVNET_OK);
    EXPECT_EQ(size, 12u);
    unsigned long long used = 0;
    unsigned long long maximum = 0;
    ASSERT_EQ(m_vault->Req_INFO(0, &used, &maximum), KVNET_OK);
    // The space used equals the 12 bytes of the one file; the folder adds nothing.
    EXPECT_EQ(used, 12u);

    // A folder made on an upload's way can still be made by name once; a file holds its name.
    auto docs = Folder("/", "docs");
    EXPECT_EQ(m_vault->Req_CREATE(0, docs.get()), KVNET_OK);
    EXPECT_EQ(m_vault->Req_CREATE(0, docs.get()), kExists);
    auto clash = Folder("/docs/", "a.txt");
    EXPECT_EQ(m_vault->Req_CREATE(0, clash.get()), kExists);

    // An upload by the folder's identifier lands in the listed folder, and a made folder takes uploads.
    const QString docsId = IdOf("/", "/docs/");
    ASSERT_FALSE(docsId.isEmpty());
    const QString local = m_home.Sub("by-id");
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("by id");
    file.close();
    // The variable goes in as the folder's identifier and comes back as that of the new file,
    // which the check after the request compares with the listing.
    unsigned long long folder = docsId.toULongLong();
    ASSERT_EQ(m_vault->Req_PUT_BY_ID(local, folder, "b.txt", "2026-01-02 03:04:05", false, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(QString::number(folder), IdOf("/docs/", "/docs/b.txt"));
    EXPECT_EQ(Download("/docs/", "/docs/b.txt"), QByteArray("by id"));

    auto made = Folder("/", "made");
    ASSERT_EQ(m_vault->Req_CREATE(0, made.get()), KVNET_OK);
    ASSERT_FALSE(Put("/made/", "in.txt", "inside").isEmpty());
    EXPECT_EQ(Names("/made/"), QStringList { "/made/in.txt" });
}

TEST_F(StandinTree, AFolderRenamedCopiedAndMovedListsAtItsNewPlaceAndDownloads)
{
    ASSERT_FALSE(Put("/src/sub/", "f.txt", "first").isEmpty());
    ASSERT_FALSE(Put("/src/", "g.txt", "second").isEmpty());

    auto source = Folder("/", "src");
    auto renamed = Folder("/", "renamed");
    ASSERT_EQ(m_vault->Req_RENAME(0, source.get(), renamed.get()), KVNET_OK);
    EXPECT_EQ(Names("/"), (QStringList { "/renamed/", "/renamed/g.txt", "/renamed/sub/", "/renamed/sub/f.txt" }));
    EXPECT_EQ(Download("/renamed/sub/", "/renamed/sub/f.txt"), QByteArray("first"));

    // For copy and move only the path of the target counts: the folder keeps its own name and
    // lands at "/backup/renamed/", and the name "any" appears nowhere. "/backup/" did not exist
    // before and is made on the way.
    auto copyInto = Folder("/backup/", "any");
    ASSERT_EQ(m_vault->Req_COPY(0, renamed.get(), copyInto.get(), false), KVNET_OK);
    EXPECT_EQ(Names("/backup/"),
        (QStringList {
            "/backup/renamed/", "/backup/renamed/g.txt", "/backup/renamed/sub/", "/backup/renamed/sub/f.txt" }));
    EXPECT_EQ(Download("/backup/renamed/", "/backup/renamed/g.txt"), QByteArray("second"));
    // A copy is a stored file of its own.
    EXPECT_NE(IdOf("/backup/renamed/", "/backup/renamed/g.txt"), IdOf("/renamed/", "/renamed/g.txt"));

    auto copied = Folder("/backup/", "renamed");
    auto moveInto = Folder("/archive/", "any");
    ASSERT_EQ(m_vault->Req_MOVE(0, copied.get(), moveInto.get()), KVNET_OK);
    // The move empties "/backup/" but leaves the folder itself, which is why it still stands in
    // the last listing of this test.
    EXPECT_TRUE(Names("/backup/").isEmpty());
    EXPECT_EQ(Download("/archive/renamed/sub/", "/archive/renamed/sub/f.txt"), QByteArray("first"));
    // A folder never goes into itself.
    auto itself = Folder("/archive/renamed/sub/", "any");
    auto archived = Folder("/archive/", "renamed");
    // The target lies inside the folder to be moved, so carrying this out would cut the branch off
    // from the root. Any failure code will do here.
    EXPECT_NE(m_vault->Req_MOVE(0, archived.get(), itself.get()), KVNET_OK);

    // By identifier: the moved folder keeps its identifier and what it holds.
    const unsigned long long renamedId = IdOf("/", "/renamed/").toULongLong();
    const unsigned long long archiveId = IdOf("/", "/archive/").toULongLong();
    // An item that is not listed would give 0 here, and the requests by identifier would then name
    // no folder.
    ASSERT_NE(renamedId, 0u);
    ASSERT_EQ(m_vault->Req_RENAME_BY_ID(renamedId, "byid", true), KVNET_OK);
    ASSERT_EQ(m_vault->Req_MOVE_BY_ID(renamedId, archiveId, true), KVNET_OK);
    EXPECT_EQ(IdOf("/archive/", "/archive/byid/"), QString::number(renamedId));
    EXPECT_EQ(Download("/archive/byid/sub/", "/archive/byid/sub/f.txt"), QByteArray("first"));
    // Both branches now lie in "/archive/": the copy moved by path as "renamed", and the first
    // folder, renamed and moved by identifier, as "byid".
    EXPECT_EQ(Names("/"),
        (QStringList { "/archive/", "/archive/byid/", "/archive/byid/g.txt", "/archive/byid/sub/",
            "/archive/byid/sub/f.txt", "/archive/renamed/", "/archive/renamed/g.txt", "/archive/renamed/sub/",
            "/archive/renamed/sub/f.txt", "/backup/" }));
}

TEST_F(StandinTree, TrashedItemsLeaveTheListingAndComeBackWithTheirContent)
{
    const QString file = Put("/t/", "f.txt", "kept");
    const QString loose = Put("/", "loose.txt", "loose");
    ASSERT_FALSE(file.isEmpty());
    const QString folder = IdOf("/", "/t/");

    // A folder into the trash takes what it holds.
    QString reply;
    ASSERT_EQ(Flu("command=TRASH#ids=" + C_KVRemoteRequests::FluValue(folder) + "#types=1|D|#;", &reply), KVNET_OK);
    EXPECT_EQ(Names("/"), QStringList { "/loose.txt" });
    EXPECT_EQ(Exists(file), kNoSuchItem);
    // The record carries the identifier from the upload, so the download fails because the file is
    // in the trash and not because its path is unknown.
    auto inTrash = File("/t/", "f.txt", file);
    QString destination = m_home.Sub("restore/trashed");
    EXPECT_NE(m_vault->Req_GET(0, inTrash.get(), destination, e_KVGetRole {}), KVNET_OK);
    unsigned long long used = 0;
    unsigned long long maximum = 0;
    ASSERT_EQ(m_vault->Req_INFO(0, &used, &maximum), KVNET_OK);
    // Only the 5 bytes of "loose" count; with the 4 bytes of "kept" in the trash it would be 9.
    EXPECT_EQ(used, 5u);

    ASSERT_EQ(Flu("command=RESTORE_TRASH#ids=" + C_KVRemoteRequests::FluValue(folder) + "#types=1|D|#;"), KVNET_OK);
    EXPECT_EQ(Names("/"), (QStringList { "/loose.txt", "/t/", "/t/f.txt" }));
    EXPECT_EQ(Download("/t/", "/t/f.txt"), QByteArray("kept"));

    // A file through the client's own trash requests.
    auto looseRecord = File("/", "loose.txt", loose);
    C_KVVaultResult trashed;
    // The flag true sends the item to the trash; further down, false deletes the newer file for
    // good and so frees its place.
    ASSERT_EQ(m_vault->Req_DELETE(0, { looseRecord.get() }, true, &trashed), KVNET_OK);
    EXPECT_EQ(Names("/"), (QStringList { "/t/", "/t/f.txt" }));
    // Its place is free again while it lies in the trash: a new file there keeps the old one out.
    ASSERT_FALSE(Put("/", "loose.txt", "newer").isEmpty());
    C_KVVaultResult refused;
    // The record still holds the old file's identifier, which tells it from the new file with the
    // same path and name.
    EXPECT_EQ(m_vault->Req_RESTORE_TRASH(0, { looseRecord.get() }, &refused), kExists);
    // Addressed by the identifier that is listed now, so the new file is deleted and not the old
    // one in the trash.
    auto newer = File("/", "loose.txt", IdOf("/", "/loose.txt"));
    C_KVVaultResult gone;
    ASSERT_EQ(m_vault->Req_DELETE(0, { newer.get() }, false, &gone), KVNET_OK);
    C_KVVaultResult restored;
    ASSERT_EQ(m_vault->Req_RESTORE_TRASH(0, { looseRecord.get() }, &restored), KVNET_OK);
    EXPECT_EQ(Download("/", "/loose.txt"), QByteArray("loose"));

    // Emptied, the trash gives nothing back.
    ASSERT_EQ(Flu("command=TRASH#ids=" + C_KVRemoteRequests::FluValue(folder) + "#types=1|D|#;"), KVNET_OK);
    ASSERT_EQ(m_vault->Req_EMPTY_TRASH(0), KVNET_OK);
    // The folder's identifier is the one that could be restored earlier in this test, so the
    // refusal comes from emptying the trash.
    EXPECT_NE(Flu("command=RESTORE_TRASH#ids=" + C_KVRemoteRequests::FluValue(folder) + "#types=1|D|#;"), KVNET_OK);
    // The restored file was no longer in the trash when it was emptied, so it stays.
    EXPECT_EQ(Names("/"), QStringList { "/loose.txt" });
}

TEST_F(StandinTree, DeletedItemsAreGoneFromEveryGate)
{
    const QString inside = Put("/gone/deep/", "in.txt", "inside");
    const QString kept = Put("/", "kept.txt", "kept");
    // The record has no identifier, so the folder is found by its path. The file two levels below
    // it has to disappear with it.
    auto folder = Folder("/", "gone");
    C_KVVaultResult results;
    // By path, in the vault's init folder.
    ASSERT_EQ(m_vault->Req_DELETE(0, { folder.get() }, false, &results), KVNET_OK);
    EXPECT_EQ(Names("/"), QStringList { "/kept.txt" });
    EXPECT_EQ(Exists(inside), kNoSuchItem);
    unsigned long long size = 1;
    EXPECT_EQ(m_vault->Req_GETSIZE(0, "/", "gone", &size, false), kNoSuchItem);

    // By identifier.
    ASSERT_EQ(m_vault->Req_DELETE_BY_ID({ kept.toULongLong() }, { "F" }), KVNET_OK);
    // Starts at a value other than KVNET_OK, so the check below proves that the listing was
    // answered and the empty list is a real one.
    e_KVNetResult listed = -1;
    EXPECT_TRUE(Names("/", &listed).isEmpty());
    EXPECT_EQ(listed, KVNET_OK);
    // Starts at 1, so that the 0 expected below must come from the service.
    unsigned long long used = 1;
    unsigned long long maximum = 0;
    ASSERT_EQ(m_vault->Req_INFO(0, &used, &maximum), KVNET_OK);
    EXPECT_EQ(used, 0u);
}

TEST_F(StandinTree, KeptVersionsAreListedDownloadedAndRemoved)
{
    // Both settings have to be in place before the uploads, as the first content is kept only when
    // the second replaces it. The extension matches the name "v.txt".
    m_centre.SetConfValue(QStringLiteral("versioning_enable"), QStringLiteral("1"), 0);
    m_centre.SetConfValue(QStringLiteral("versioning_extension"), QStringLiteral("txt"), 0);
    ASSERT_FALSE(Put("/", "v.txt", "old").isEmpty());
    ASSERT_FALSE(Put("/", "v.txt", "newest").isEmpty());
    const auto file = Listed("/", "/v.txt");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->GetVersionInfo(), nullptr);
    // Two uploads to one place make one file with one kept version: the newest content is the file
    // itself and is not counted.
    EXPECT_EQ(file->GetVersionInfo()->GetNbVersions(), 1);
    EXPECT_EQ(Download("/", "/v.txt"), QByteArray("newest"));

    I_KVDataContainer* out = nullptr;
    // Listing a file instead of a folder returns its kept versions.
    ASSERT_EQ(m_vault->Req_LIST(0, file.get(), out, s_KVLISTOptions()), KVNET_OK);
    std::unique_ptr<I_KVDataContainer> versions(out);
    ASSERT_EQ(versions->Count(), 1u);
    std::unique_ptr<I_KVDataInfo> version(versions->Extract(0));
    ASSERT_NE(version, nullptr);
    // 3 bytes are the length of "old"; the current content "newest" has 6.
    EXPECT_EQ(version->GetSize(), 3u);
    QString destination = m_home.Sub("restore/version");
    ASSERT_EQ(m_vault->Req_GET(0, version.get(), destination, e_KVGetRole {}), KVNET_OK);
    QFile restored(destination);
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), QByteArray("old"));

    C_KVVaultResult results;
    // Removes the kept versions only; the file itself has to remain in the listing.
    ASSERT_EQ(m_vault->Req_DELETEVFILE(0, { file.get() }, &results), KVNET_OK);
    const auto after = Listed("/", "/v.txt");
    ASSERT_NE(after, nullptr);
    // A file without versions may carry no version record at all or one that counts none.
    EXPECT_TRUE(after->GetVersionInfo() == nullptr || after->GetVersionInfo()->GetNbVersions() == 0);
}

TEST_F(StandinTree, EachInitFolderAndBackupSetHasATreeOfItsOwn)
{
    ASSERT_FALSE(Put("/docs/", "mine.txt", "mine").isEmpty());
    // Same account and vault ID, but init folder 10001 instead of 10000.
    const auto other = Vault(kInit + 1);
    e_KVNetResult result = -1;
    // The root of an unused tree is an empty folder and not an error, unlike the missing "/docs/"
    // asked for next.
    EXPECT_TRUE(Names(*other, "/", &result).isEmpty());
    EXPECT_EQ(result, KVNET_OK);
    // A folder of another tree is not there to list.
    Names(*other, "/docs/", &result);
    EXPECT_EQ(result, kNoSuchItem);
    auto record = File("/docs/", "mine.txt");
    QString destination = m_home.Sub("restore/other");
    EXPECT_NE(other->Req_GET(0, record.get(), destination, e_KVGetRole {}), KVNET_OK);

    // Items seeded through the test hook join the tree of their set and init folder.
    QMap<QString, QString> seed { { "action", "treeitem" }, { "login", kvtest::kLogin },
        { "password", kvtest::kPassword }, { "init", QString::number(kInit) }, { "kind", "F" }, { "path", "/docs/" },
        { "name", "seeded.txt" }, { "size", "1" }, { "backup", "Elsewhere" } };
    // With a backup set named, the item joins that set's tree, so the listing of "/docs/" stays as
    // it was. The same seed without the set then shows up there.
    ASSERT_TRUE(m_standin.Control(seed));
    EXPECT_EQ(Names("/docs/"), QStringList { "/docs/mine.txt" });
    seed.remove("backup");
    ASSERT_TRUE(m_standin.Control(seed));
    EXPECT_EQ(Names("/docs/"), (QStringList { "/docs/mine.txt", "/docs/seeded.txt" }));
    const QString seeded = IdOf("/docs/", "/docs/seeded.txt");
    EXPECT_EQ(Exists(seeded), KVNET_OK);
    auto docs = Folder("/", "docs");
    auto moved = Folder("/", "moved");
    ASSERT_EQ(m_vault->Req_RENAME(0, docs.get(), moved.get()), KVNET_OK);
    // Renaming the folder changes the path of the seeded item but not its identifier.
    EXPECT_EQ(IdOf("/moved/", "/moved/seeded.txt"), seeded);
}

TEST_F(StandinTree, TheTreeSurvivesARestart)
{
    ASSERT_FALSE(Put("/docs/", "a.txt", "lasting").isEmpty());
    const QString before = IdOf("/", "/docs/a.txt");
    m_standin.Stop();
    ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
    // The restarted service may listen on another port, so the addresses are built again before
    // the new sign-in. The vault object itself is kept.
    m_urls = std::make_unique<C_KVServerUrls>(m_standin.BaseUrl());
    SetServiceUrls(m_urls.get());
    ASSERT_EQ(kvtest::SignIn(m_standin), KVNET_OK);
    // The identifier has to stay the same too, since clients may address the file by it.
    EXPECT_EQ(IdOf("/", "/docs/a.txt"), before);
    EXPECT_EQ(Download("/docs/", "/docs/a.txt"), QByteArray("lasting"));
}

TEST_F(StandinTree, ASubfolderOfATrashedFolderComesBackWithWhatItHeld)
{
    ASSERT_FALSE(Put("/top/sub/", "deep.txt", "deep").isEmpty());
    ASSERT_FALSE(Put("/top/", "flat.txt", "flat").isEmpty());
    // Both identifiers are read before the folder goes into the trash, because a listing no longer
    // shows them afterwards.
    const QString top = IdOf("/", "/top/");
    const QString sub = IdOf("/top/", "/top/sub/");
    ASSERT_EQ(Flu("command=TRASH#ids=" + C_KVRemoteRequests::FluValue(top) + "#types=1|D|#;"), KVNET_OK);
    ASSERT_TRUE(Names("/").isEmpty());
    ASSERT_EQ(Flu("command=RESTORE_TRASH#ids=" + C_KVRemoteRequests::FluValue(sub) + "#types=1|D|#;"), KVNET_OK);
    // The parent "/top/" comes back because the subfolder needs a place, but "flat.txt" was not
    // asked for and stays in the trash.
    EXPECT_EQ(Names("/"), (QStringList { "/top/", "/top/sub/", "/top/sub/deep.txt" }));
    EXPECT_EQ(Download("/top/sub/", "/top/sub/deep.txt"), QByteArray("deep"));
}

// The upload count tells each stored item apart, counts a replaced item again, leaves out a refused
// upload, and belongs to one account.
TEST_F(StandinTree, TheUploadCountCountsEachStoredItemPerAccount)
{
    // Starts at -2, which is neither of the special answers below: 0 for an account without
    // uploads and -1 for an unknown one.
    int total = -2;
    EXPECT_TRUE(m_standin.Uploads(kvtest::kLogin, &total).isEmpty());
    EXPECT_EQ(total, 0);
    // The space, the bar and the accented letters further down check that such names come back
    // unchanged in the counts.
    ASSERT_FALSE(Put("/docs/", "a b|c.txt", "one").isEmpty());
    ASSERT_FALSE(Put("/docs/", "a b|c.txt", "one again").isEmpty());
    ASSERT_FALSE(Put("/docs/sub/", QString::fromUtf8("été.txt"), "two").isEmpty());
    // Not stored (no overwrite of an existing item): not counted.
    const QString local = m_home.Sub("refused");
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    auto record = File("/docs/", "a b|c.txt");
    // The flag false forbids replacing the existing file, so the upload has to fail.
    EXPECT_NE(m_vault->Req_PUT(0, local, record.get(), false, NOT_CRYPTED), KVNET_OK);

    const QMap<QString, int> counts = m_standin.Uploads(kvtest::kLogin, &total);
    // Two uploads to the first name and one to the second make 3; the refused one would make it 4.
    EXPECT_EQ(total, 3);
    EXPECT_EQ(counts, (QMap<QString, int> { { "/docs/a b|c.txt", 2 }, { QString::fromUtf8("/docs/sub/été.txt"), 1 } }));

    ASSERT_TRUE(m_standin.AddAccount("other@example.com", "pass-word2"));
    EXPECT_TRUE(m_standin.Uploads("other@example.com", &total).isEmpty());
    EXPECT_EQ(total, 0);
    m_standin.Uploads("nobody@example.com", &total);
    EXPECT_EQ(total, -1);
}
