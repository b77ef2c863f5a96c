// The remote vault's listings against the stand-in service on loopback: folder listings of depth 1
// and 2 with their letters and sort, the stored versions of a file, and the emptiness test.
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataContainer.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVPaths.h"
#include "service/KVServiceAccess.h"
#include "tests/data/KVQStringPrint.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "vault/C_KVVault.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Items = QList<std::shared_ptr<I_KVDataInfo>>;

class RemoteListing : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        RegisterDataTypes();
        SetDravonixID(15, 0);
        s_standin = new C_KVStandinLauncher;
        ASSERT_TRUE(s_standin->Start()) << s_standin->Output().toStdString();
        ASSERT_TRUE(s_standin->AddAccount(kvtest::kLogin, kvtest::kPassword));
    }
    static void TearDownTestSuite() { delete s_standin; }

    void SetUp() override
    {
        // Versions are global and tests change them, for example LIST to 2, so each test starts
        // from a cleared table.
        C_KVServer::ClearSessionVersions();
        C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
        // At version 3 a deeper listing sends four option fields. At version 2 it sends two.
        C_KVServer::SetSessionVersion(3, QStringLiteral("LIST"));
        SetServiceUrls(&m_urls);
        // The core makes its temporary folder at start.
        QDir().mkpath(tmppath());
        // Signing in needs the service addresses set above.
        ASSERT_EQ(kvtest::SignIn(*s_standin), 0);
        // Every test lists a stored tree of its own.
        m_init = s_nextInit;
        // Steps of 100 leave room for a test to use a neighbouring tree, such as m_init + 1,
        // without touching that of the next test.
        s_nextInit += 100;
    }
    void TearDown() override
    {
        // m_urls is destroyed together with the fixture after TearDown, so the pointer given out
        // in SetUp is withdrawn here first.
        SetServiceUrls(nullptr);
        C_KVServer::ClearSessionVersions();
    }

    void Seed(const QString& kind, const QString& path, const QString& name, long init = -1,
        const QMap<QString, QString>& extra = {})
    {
        QMap<QString, QString> query { { "action", "treeitem" }, { "login", kvtest::kLogin },
            { "password", kvtest::kPassword }, { "init", QString::number(init == -1 ? m_init : init) },
            { "kind", kind }, { "path", path }, { "name", name }, { "size", "12" },
            { "modified", "2026-01-02 03:04:05" }, { "deposited", "2026-01-03 03:04:05" } };
        // Entries in extra replace defaults of the same key, because inserting into a QMap
        // overwrites.
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            query.insert(it.key(), it.value());
        ASSERT_TRUE(s_standin->Control(query)) << name.toStdString();
    }
    // The identifier is also pasted into both dates, so it must be a single digit: "2" gives a
    // modification date of 2025-12-02 and a deposit date of 2025-12-12.
    void SeedVersion(const QString& path, const QString& name, const QString& id, const QString& size)
    {
        ASSERT_TRUE(s_standin->Control({ { "action", "treeversion" }, { "login", kvtest::kLogin },
            { "password", kvtest::kPassword }, { "init", QString::number(m_init) }, { "path", path }, { "name", name },
            { "vid", id }, { "size", size }, { "modified", "2025-12-0" + id + " 10:00:00" },
            { "deposited", "2025-12-1" + id + " 10:00:00" } }));
    }

    std::unique_ptr<C_KVVault> Vault(const QString& root = QString())
    {
        auto vault = std::make_unique<C_KVVault>();
        C_KVVaultRemoteConfig config(root);
        // Listings that name no init folder of their own go to this one.
        config.SetInitId(static_cast<int32_t>(m_init));
        EXPECT_TRUE(vault->Init(&config));
        // Records that come back carry this number, and the tests compare with it.
        vault->SetVaultID(10000);
        return vault;
    }

    // The listing of a folder, every record extracted; the result in result.
    Items List(C_KVVault& vault, const QString& folder, s_KVLISTOptions options, e_KVNetResult& result)
    {
        C_KVDataFolderInfo record(folder, 10000, QStringLiteral("-"));
        I_KVDataContainer* out = nullptr;
        // Code 5 asks for the content of a folder. Code 6, used further down, asks for the stored
        // versions of a file.
        result = vault.Req_LIST(5, &record, out, options);
        // The caller owns the container. It is freed on return, and its temporary files go with
        // it, which the checks on TemporaryFiles rely on.
        std::unique_ptr<I_KVDataContainer> container(out);
        Items items;
        // A failed listing gives no container, and so looks like an empty folder here. Only result
        // tells the two apart.
        if (!container)
            return items;
        // Extract hands each record over, so the records outlive the container. Shared pointers
        // are used because a QList copies its elements.
        for (unsigned long i = 0; i < container->Count(); ++i)
            items << std::shared_ptr<I_KVDataInfo>(container->Extract(i));
        return items;
    }

    static QStringList Ids(const Items& items)
    {
        QStringList ids;
        // A null record is shown as "<null>" so that it fails the comparison visibly. A record of
        // another class makes the reference cast throw instead of passing unnoticed.
        for (const auto& item : items)
            ids << (item ? dynamic_cast<const C_KVDataWithName&>(*item).GetAbsoluteName() : QStringLiteral("<null>"));
        return ids;
    }

    static QStringList Options()
    {
        QStringList options;
        for (const QString& field : kvtest::Lines(s_standin->LastRequest("main"), "field"))
            if (field.startsWith("option"))
                options << field;
        return options;
    }

    static QStringList TemporaryFiles() { return QDir(tmppath()).entryList(QDir::Files); }

    static C_KVStandinLauncher* s_standin;
    static long s_nextInit;
    C_KVTempHome m_home;
    kvtest::C_TestFolders m_folders;
    C_KVServerUrls m_urls { s_standin->BaseUrl() };
    long m_init = 0;
};

C_KVStandinLauncher* RemoteListing::s_standin = nullptr;
long RemoteListing::s_nextInit = 30000;

} // namespace

TEST_F(RemoteListing, AFolderOfDepthOneComesBackSortedByNameWithoutRegardToCase)
{
    // The names are stored out of order on purpose, so the sorted and the unsorted listing cannot
    // look the same.
    Seed("F", "/docs/", "b.txt");
    Seed("F", "/docs/", "A.txt");
    Seed("F", "/docs/", "a.txt");
    Seed("D", "/docs/", "Sub");
    // Lies one level below the listed folder and must not show up at depth 1.
    Seed("F", "/docs/Sub/", "deep.txt");
    auto vault = Vault();
    e_KVNetResult result = -1;
    const Items sorted = List(*vault, "/docs/", s_KVLISTOptions(), result);
    ASSERT_EQ(result, 0);
    // "A.txt" and "a.txt" are equal without regard to case and keep the order in which they were
    // stored. A comparison by case would put "Sub" before "a.txt".
    EXPECT_EQ(Ids(sorted), (QStringList { "/docs/A.txt", "/docs/a.txt", "/docs/b.txt", "/docs/Sub/" }));
    EXPECT_EQ(Options(), (QStringList { "option1=", "option2=" }));
    EXPECT_TRUE(kvtest::Lines(s_standin->LastRequest("main"), "field").contains("param1=/docs/"));
    EXPECT_TRUE(kvtest::Lines(s_standin->LastRequest("main"), "field").contains("init=" + QString::number(m_init)));

    ASSERT_EQ(sorted.at(3)->GetType(), KVTYPE_FOLDER);
    ASSERT_EQ(sorted.at(0)->GetType(), KVTYPE_REMOTE_FILE);
    // The cast is allowed by the type check on the first item just above.
    const auto* file = static_cast<const C_KVDataRemoteFileInfo*>(sorted.at(0).get());
    EXPECT_EQ(file->GetSize(), 12u);
    EXPECT_EQ(file->GetVaultID(), 10000);
    EXPECT_FALSE(file->GetServerDirectoryID().isEmpty());
    EXPECT_EQ(file->GetDateLastModif(), "2026-01-02 03:04:05");

    s_KVLISTOptions unsorted;
    unsorted.sort = false;
    // Without the sort the items come in the order in which they were stored.
    EXPECT_EQ(Ids(List(*vault, "/docs/", unsorted, result)),
        (QStringList { "/docs/b.txt", "/docs/A.txt", "/docs/a.txt", "/docs/Sub/" }));
    // Every listing file and its index go with their container.
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(",").toStdString();
}

TEST_F(RemoteListing, DeeperListingsAndLettersReachTheService)
{
    Seed("F", "/", "top.txt");
    Seed("D", "/", "one");
    Seed("F", "/one/", "x.txt");
    Seed("D", "/one/", "two");
    Seed("F", "/one/two/", "y.txt");
    auto vault = Vault();
    e_KVNetResult result = -1;

    s_KVLISTOptions deeper;
    deeper.depth = 2;
    // The sort runs over full names across both levels, so the content of /one/ follows it
    // directly and "/top.txt" comes last.
    EXPECT_EQ(Ids(List(*vault, "/", deeper, result)), (QStringList { "/one/", "/one/two/", "/one/x.txt", "/top.txt" }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Options(), (QStringList { "option1=R", "option2=", "option3=", "option4=2" }));

    deeper.filesOnly = true;
    // Folders are left out of the result but still descended into, so "/one/x.txt" remains.
    EXPECT_EQ(Ids(List(*vault, "/", deeper, result)), (QStringList { "/one/x.txt", "/top.txt" }));
    deeper.filesOnly = false;
    deeper.foldersOnly = true;
    EXPECT_EQ(Ids(List(*vault, "/", deeper, result)), (QStringList { "/one/", "/one/two/" }));

    // Both limits at once are set only to see all the letters together: R for the depth, F for
    // files only, D for folders only. The items returned are not checked.
    deeper.filesOnly = true;
    List(*vault, "/", deeper, result);
    EXPECT_EQ(Options(), (QStringList { "option1=RFD", "option2=", "option3=", "option4=2" }));
    // At version 2 the depth moves from option4 to option2, and the fields between are not sent.
    C_KVServer::SetSessionVersion(2, QStringLiteral("LIST"));
    List(*vault, "/", deeper, result);
    EXPECT_EQ(Options(), (QStringList { "option1=RFD", "option2=2" }));
    s_KVLISTOptions plain;
    plain.sort = false;
    EXPECT_EQ(Ids(List(*vault, "/", plain, result)), (QStringList { "/top.txt", "/one/" }));
    // An unsorted listing of depth 1 needs no option field at all at this version.
    EXPECT_TRUE(Options().isEmpty());
}

TEST_F(RemoteListing, TheRootPathAndTheInitFolderChooseWhatIsListed)
{
    // Three files share the folder name "/docs/" but differ in root or init folder, so each
    // listing below can find exactly one of them.
    Seed("F", "/Backup/docs/", "in-root.txt");
    Seed("F", "/docs/", "outside.txt");
    Seed("F", "/docs/", "other-init.txt", m_init + 1);
    e_KVNetResult result = -1;
    auto rooted = Vault("/Backup/");
    // The root is added to the path sent and taken off the names that come back, so the caller
    // sees "/docs/in-root.txt".
    EXPECT_EQ(Ids(List(*rooted, "/docs/", s_KVLISTOptions(), result)), QStringList { "/docs/in-root.txt" });
    EXPECT_TRUE(kvtest::Lines(s_standin->LastRequest("main"), "field").contains("param1=/Backup/docs/"));

    auto plain = Vault();
    EXPECT_EQ(Ids(List(*plain, "/docs/", s_KVLISTOptions(), result)), QStringList { "/docs/outside.txt" });
    s_KVLISTOptions elsewhere;
    // An init folder given with the options wins over the one the vault was set up with.
    elsewhere.initId = static_cast<int32_t>(m_init + 1);
    EXPECT_EQ(Ids(List(*plain, "/docs/", elsewhere, result)), QStringList { "/docs/other-init.txt" });
}

TEST_F(RemoteListing, NamesWithTheSeparatorComeBackWhole)
{
    // The bar separates the fields of a listing, so a name that contains one could be cut. The
    // second name has it at both ends, where a lost empty field would show.
    Seed("F", "/odd/", "a|b.txt");
    Seed("D", "/odd/", "|lead|");
    auto vault = Vault();
    e_KVNetResult result = -1;
    EXPECT_EQ(Ids(List(*vault, "/odd/", s_KVLISTOptions(), result)), (QStringList { "/odd/a|b.txt", "/odd/|lead|/" }));
}

TEST_F(RemoteListing, EmptyMissingAndCancelledListings)
{
    auto vault = Vault();
    bool empty = false;
    EXPECT_EQ(vault->Req_IS_EMPTY(empty), 0);
    EXPECT_TRUE(empty);
    // The emptiness test sends the same option fields as a sorted listing of depth 1.
    EXPECT_EQ(Options(), (QStringList { "option1=", "option2=" }));

    // A folder without content is enough to make the vault count as not empty.
    Seed("D", "/", "only");
    EXPECT_EQ(vault->Req_IS_EMPTY(empty), 0);
    EXPECT_FALSE(empty);

    C_KVReportCapture log;
    e_KVNetResult result = -1;
    const QString missing = QStringLiteral("/no/such/");
    C_KVDataFolderInfo record(missing, 10000, QStringLiteral("-"));
    // A pointer that is not null and is never followed. It shows that a failed request sets the
    // argument to null and does not just leave it alone.
    I_KVDataContainer* out = reinterpret_cast<I_KVDataContainer*>(vault.get());
    result = vault->Req_LIST(5, &record, out, s_KVLISTOptions());
    // The service's code 31, no such item, with the 16 added that the client puts on service
    // codes.
    EXPECT_EQ(result, 47);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVault::Req_LIST() > Req_Http() failed"));
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(",").toStdString();
    // Preset to true so that the last check shows the failure writing false. A caller must look at
    // the result before trusting that value.
    empty = true;
    C_KVVaultRemoteConfig config(QStringLiteral("/no/such/"));
    config.SetInitId(static_cast<int32_t>(m_init));
    auto rooted = std::make_unique<C_KVVault>();
    ASSERT_TRUE(rooted->Init(&config));
    EXPECT_EQ(rooted->Req_IS_EMPTY(empty), 47);
    EXPECT_FALSE(empty);

    // Cancelling stays in force until UnCancel. The listing after it uses the same vault and shows
    // that it works again.
    vault->Cancel_old(0);
    EXPECT_EQ(vault->Req_LIST(5, &record, out, s_KVLISTOptions()), 6);
    vault->UnCancel();
    const std::unique_ptr<C_KVDataFolderInfo> root(C_KVDataUtils::GetRoot(10000));
    ASSERT_EQ(vault->Req_LIST(5, root.get(), out, s_KVLISTOptions()), 0);
    delete out;
}

TEST_F(RemoteListing, StoredVersionsOfAFile)
{
    Seed("F", "/docs/", "v.txt");
    // Each size is 100 times the identifier, which lets the loop below check every version without
    // knowing the order.
    SeedVersion("/docs/", "v.txt", "1", "100");
    SeedVersion("/docs/", "v.txt", "2", "200");
    SeedVersion("/docs/", "v.txt", "3", "300");
    auto vault = Vault();
    e_KVNetResult result = -1;
    const Items listed = List(*vault, "/docs/", s_KVLISTOptions(), result);
    ASSERT_EQ(listed.size(), 1);
    ASSERT_NE(listed.first()->GetVersionInfo(), nullptr);
    EXPECT_EQ(listed.first()->GetVersionInfo()->GetNbVersions(), 3);
    // The sum of 100, 200 and 300. The 12 bytes of the current file are not included.
    EXPECT_EQ(listed.first()->GetVersionInfo()->GetSizeVersions(), 600u);

    I_KVDataContainer* out = nullptr;
    // The listed record is passed on because the request names the file by its server identifier,
    // not by its path, as the param1 check shows.
    ASSERT_EQ(vault->Req_LIST(6, listed.first().get(), out, s_KVLISTOptions()), 0);
    std::unique_ptr<I_KVDataContainer> versions(out);
    const auto* stored = static_cast<const C_KVDataRemoteFileInfo*>(listed.first().get());
    EXPECT_TRUE(
        kvtest::Lines(s_standin->LastRequest("main"), "field").contains("param1=" + stored->GetServerDirectoryID()));
    EXPECT_TRUE(Options().isEmpty());
    ASSERT_EQ(versions->Count(), 3u);
    QList<uint64_t> ids;
    for (unsigned long i = 0; i < versions->Count(); ++i) {
        // Each extracted version is owned here and freed at the end of its round.
        std::unique_ptr<I_KVDataInfo> version(versions->Extract(i));
        ASSERT_NE(version, nullptr);
        ASSERT_EQ(version->GetType(), KVTYPE_REMOTE_FILE);
        const uint64_t id = version->GetVersionInfo()->GetVersionID();
        ids << id;
        EXPECT_EQ(version->GetSize(), 100 * id);
        EXPECT_EQ(version->GetDateLastModif(), QString("2025-12-0%1 10:00:00").arg(id));
        // Every version carries the name of the file it belongs to. Only the version identifier
        // tells them apart.
        EXPECT_EQ(version->GetID(), "/docs/v.txt");
        EXPECT_FALSE(static_cast<C_KVDataRemoteFileInfo*>(version.get())->GetDepositDate().isEmpty());
    }
    // The order of the versions is not part of what is tested, so the identifiers are sorted
    // before the comparison.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<uint64_t> { 1, 2, 3 }));
    // The version listing is read whole: no reply file stays behind.
    EXPECT_TRUE(TemporaryFiles().filter("ListVault").isEmpty()) << TemporaryFiles().join(",").toStdString();

    C_KVReportCapture log;
    // Has a name but no identifier and no version information, so there is nothing to ask the
    // service for.
    C_KVDataRemoteFileInfo none;
    none.SetAbsoluteName(QStringLiteral("/docs/none.txt"));
    out = reinterpret_cast<I_KVDataContainer*>(vault.get());
    EXPECT_EQ(vault->Req_LIST(6, &none, out, s_KVLISTOptions()), 21);
    // Here the refusal comes before the argument is touched, unlike the failed folder listing,
    // which sets it to null. After an error, callers must not use or delete it.
    EXPECT_EQ(out, reinterpret_cast<I_KVDataContainer*>(vault.get()));
    EXPECT_TRUE(log.Contains("C_KVVault::Req_LIST() > Ask for versions, but no version in datainfo"));
}
