/*
 * Exercises a registry that gives vault configurations lasting numeric identifiers and turns
 * identifiers back into configurations. The tests go in both directions: GetVaultID takes a
 * configuration, finds or adds its text key and returns a number, while GetVaultInfo takes a
 * number and builds a configuration that the caller owns. Results are checked through the registry
 * itself, through a second registry over the same file, or by loading that file directly.
 * Identifiers handed out at run time start at 200000, and lower ones are tested as built in. Some
 * results also depend on process-wide state, namely the machine key source and the server session
 * version, so tests set these before looking anything up.
 */
#include "core/ValueList.h"
#include "data/C_KVContactConfigMac.h"
#include "data/C_KVMailConfigThunderbird.h"
#include "data/C_KVVaultBookmarkFirefoxConfig.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVServer.h"
#include "tests/data/KVQStringPrint.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "vault/C_KVMetaVaultInfo.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Returns the same text on each call, so a file saved through one ValueList or registry can be
// loaded by another within the test.
QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

// GoogleTest builds a new fixture for each test, so each one starts with its own m_home and no
// identifiers left over from another test.
class MetaVaultInfo : public ::testing::Test
{
protected:
    // Version-3 buffers are bound to a machine key.
    void SetUp() override { SetMachineKeySource(&TestMachineKey); }
    // The source is a plain function pointer held outside the fixture, so it is reset here to keep
    // the test key from reaching later tests in the same program.
    void TearDown() override { SetMachineKeySource(nullptr); }

    QString File() const { return m_home.Sub(QStringLiteral("reg/VaultsInfos.cfg")); }

    // What the file holds, read back as the registry writes it.
    QString Stored(const QString& key) const
    {
        // Loads the file anew on each call, so the answer reflects what has reached the disk while
        // a registry is still open. A failed load and a missing key both give "<absent>".
        ValueList list(File());
        if (!list.Load(true) || !list.Exists(key))
            return QStringLiteral("<absent>");
        return list[key];
    }

    C_KVTempHome m_home;
};

// GetVaultInfo hands over a raw pointer that the caller must delete. Wrapping it here frees it at
// the end of the test, and a null result becomes an empty pointer that compares equal to nullptr.
std::unique_ptr<I_KVVaultInfo> Info(C_KVMetaVaultInfo& registry, long id)
{
    return std::unique_ptr<I_KVVaultInfo>(registry.GetVaultInfo(id));
}

} // namespace

TEST_F(MetaVaultInfo, ANewFileHoldsOnlyTheNextIdentifier)
{
    {
        // The inner scope ends the registry's life before the file is read, so nothing but its
        // creation and destruction can have produced the contents.
        C_KVMetaVaultInfo registry(File());
    }
    ValueList list(File());
    ASSERT_TRUE(list.Load(true));
    EXPECT_EQ(list.GetKeys(), QStringList { "LastID" });
    EXPECT_EQ(list["LastID"], "200000");
    // Written encrypted: the key is not readable in the file.
    QFile raw(File());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("LastID"));
}

TEST_F(MetaVaultInfo, TheDefaultFileLiesInTheUsersDataConfigurationFolder)
{
    EXPECT_EQ(C_KVMetaVaultInfo::RegistryFileName(),
        GetAllUserAppDataPath() + GetAppClient() + QStringLiteral("/DataCfg/VaultsInfos.cfg"));
    // The registry is still alive when the file is looked for, so construction alone must create
    // it.
    C_KVMetaVaultInfo registry;
    EXPECT_TRUE(QFileInfo::exists(C_KVMetaVaultInfo::RegistryFileName()));
    EXPECT_TRUE(C_KVMetaVaultInfo::RegistryFileName().startsWith(m_home.Path()));
}

TEST_F(MetaVaultInfo, NewConfigurationsGetIdentifiersFrom200000AndKeepThem)
{
    C_KVMetaVaultInfo registry(File());
    C_KVVaultLocalConfig restore(QStringLiteral("/Users/a/Restore/"));
    EXPECT_EQ(registry.GetVaultID(&restore), 200000);
    // LastID holds the next free number, not the last one given out: after 200000 is assigned it
    // reads 200001.
    EXPECT_EQ(Stored("LastID"), "200001");
    EXPECT_EQ(Stored("type=100|/Users/a/Restore/"), "200000");

    // A separate object with the same type and root must give the same number, since the match is
    // made on the text key and not on the object.
    C_KVVaultLocalConfig same(QStringLiteral("/Users/a/Restore/"));
    EXPECT_EQ(registry.GetVaultID(&same), 200000);
    C_KVMailConfigThunderbird mail(QStringLiteral("/Profiles/p/"));
    EXPECT_EQ(registry.GetVaultID(&mail), 200001);
    EXPECT_EQ(registry.GetVaultID(nullptr), -1);

    // Another registry over the same file sees them all.
    C_KVMetaVaultInfo later(File());
    EXPECT_EQ(later.GetVaultID(&same), 200000);
    const auto back = Info(later, 200001);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), KVTYPE_MAIL_CONFIG_THUNDERBIRD);
    EXPECT_EQ(back->GetRoot(), "/Profiles/p/");
    const auto local = Info(later, 200000);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetType(), KVTYPE_VAULT_LOCAL_CONFIG);
    EXPECT_EQ(local->GetRoot(), "/Users/a/Restore/");
}

TEST_F(MetaVaultInfo, AFolderWithASeparatorKeepsItsRoot)
{
    C_KVMetaVaultInfo registry(File());
    // The vertical bar also separates the fields of a key, as in "type=100|/Users/a/Restore/", so
    // a root containing one must survive being written and split again.
    C_KVVaultLocalConfig odd(QStringLiteral("/Users/a/x|y/"));
    const long id = registry.GetVaultID(&odd);
    const auto back = Info(registry, id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetRoot(), "/Users/a/x|y/");

    C_KVVaultRemoteConfig remote(QStringLiteral("/R|S/"));
    remote.SetInitId(10000);
    const auto remoteBack = Info(registry, registry.GetVaultID(&remote));
    ASSERT_NE(remoteBack, nullptr);
    EXPECT_EQ(remoteBack->GetRoot(), "/R|S/");
    EXPECT_EQ(static_cast<C_KVVaultRemoteConfig*>(remoteBack.get())->GetInitId(), 10000);
}

TEST_F(MetaVaultInfo, AnOlderUnescapedKeyKeepsItsIdentifier)
{
    {
        // Writes the file by hand before any registry opens it, with keys in the older form. The
        // registry must be constructed after the save to pick these entries up.
        ValueList list(File());
        list["LastID"] = "200005";
        list["type=101|/Backup/|||10000|1"] = "200003";
        list["type=100|/Users/a/"] = "200004";
        ASSERT_TRUE(list.Save(true, 3));
    }
    C_KVMetaVaultInfo registry(File());
    C_KVVaultRemoteConfig remote(QStringLiteral("/Backup/"));
    remote.SetInitId(10000);
    EXPECT_EQ(registry.GetVaultID(&remote), 200003);
    C_KVVaultLocalConfig local(QStringLiteral("/Users/a/"));
    EXPECT_EQ(registry.GetVaultID(&local), 200004);
    // LastID is unchanged, which shows that both lookups matched existing entries; a newly added
    // one would have moved it to 200006.
    EXPECT_EQ(Stored("LastID"), "200005");

    const auto back = Info(registry, 200003);
    ASSERT_NE(back, nullptr);
    auto* config = static_cast<C_KVVaultRemoteConfig*>(back.get());
    EXPECT_EQ(config->GetRoot(), "/Backup/");
    EXPECT_EQ(config->GetInitId(), 10000);
    EXPECT_TRUE(config->UseCache());
    EXPECT_FALSE(config->GetSpareFlag());
}

TEST_F(MetaVaultInfo, UnknownIdentifiersGiveNothing)
{
    C_KVReportCapture log;
    C_KVMetaVaultInfo registry(File());
    C_KVVaultLocalConfig restore(QStringLiteral("/r/"));
    // Takes 200000, so the registry is not empty and 200002 below lies beyond the next free
    // number, 200001.
    registry.GetVaultID(&restore);

    EXPECT_EQ(Info(registry, 20000), nullptr);
    // The expected text must match the logged message letter for letter, including its spelling of
    // the method name.
    EXPECT_TRUE(log.Contains("   -Error-C_KVMetaVaultInfo::GetVautInfo() 20000 not found"));
    EXPECT_EQ(Info(registry, 120000), nullptr);
    EXPECT_TRUE(log.Contains("GetVautInfo() 120000 not found"));

    // Drops the two errors logged above; otherwise the check that the next lookups stay silent
    // would fail.
    log.Clear();
    EXPECT_EQ(Info(registry, -1), nullptr);
    EXPECT_EQ(Info(registry, 200002), nullptr);
    EXPECT_TRUE(log.Texts().isEmpty());
    EXPECT_EQ(registry.GetDataType(-1), static_cast<e_KVType>(-2));
}

TEST_F(MetaVaultInfo, BuiltInIdentifiers)
{
    // The root of identifier 5 depends on the session version: under version 0 it is a folder,
    // which would fail the root check in the loop below.
    C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
    C_KVMetaVaultInfo registry(File());
    struct s_Remote {
        long id;
        bool cache;
    };
    const s_Remote remotes[] = { { 0, false }, { 1, false }, { 4, false }, { 5, false }, { 42, false }, { 10000, true },
        { 11000, true }, { 11600, true }, { 13000, true }, { 17000, true }, { 18000, true }, { 18500, true },
        { 19000, true }, { 21000, true }, { 25000, true } };
    for (const s_Remote& remote : remotes) {
        const auto info = Info(registry, remote.id);
        ASSERT_NE(info, nullptr) << remote.id;
        ASSERT_EQ(info->GetType(), KVTYPE_VAULT_REMOTE_CONFIG) << remote.id;
        const auto* config = static_cast<const C_KVVaultRemoteConfig*>(info.get());
        EXPECT_EQ(config->GetInitId(), remote.id);
        EXPECT_EQ(config->UseCache(), remote.cache) << remote.id;
        EXPECT_EQ(config->GetRoot(), "") << remote.id;
        EXPECT_EQ(registry.GetDataType(remote.id), KVTYPE_REMOTE_FILE);
    }
    // These numbers fall between or beyond the accepted ones, for example 11050 between 11000 and
    // 11600, so built-in remote identifiers cannot be treated as one continuous range.
    for (long notBuiltIn : { 11050L, 20000L, 18600L, 26000L })
        EXPECT_EQ(Info(registry, notBuiltIn), nullptr) << notBuiltIn;

    struct s_Local {
        long id;
        QString root;
    };
    const s_Local locals[] = { { 100000, "" }, { 100001, GetMyDocsPath() }, { 100002, GetImagesPath() },
        { 100003, GetVideosPath() }, { 100004, GetMusicPath() }, { 100005, "" }, { 100006, GetDesktopPath() } };
    for (const s_Local& local : locals) {
        const auto info = Info(registry, local.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetType(), KVTYPE_VAULT_LOCAL_CONFIG);
        EXPECT_EQ(info->GetRoot(), local.root) << local.id;
        EXPECT_EQ(registry.GetDataType(local.id), KVTYPE_FILE);
    }

    struct s_Other {
        long id;
        int type;
        e_KVType data;
    };
    const s_Other others[] = { { 100007, 115, KVTYPE_FILE }, { 100008, 116, KVTYPE_FILE }, { 100009, 117, KVTYPE_FILE },
        { 100013, 121, KVTYPE_BOOKMARK }, { 101200, 107, KVTYPE_MAIL }, { 101600, 109, KVTYPE_MAIL },
        { 110200, 112, KVTYPE_CONTACT }, { 110500, 114, KVTYPE_CONTACT } };
    for (const s_Other& other : others) {
        const auto info = Info(registry, other.id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetType(), other.type) << other.id;
        EXPECT_EQ(info->GetRoot(), "") << other.id;
        EXPECT_EQ(registry.GetDataType(other.id), other.data) << other.id;
    }
}

TEST_F(MetaVaultInfo, TheOnlineComputerHasAFolderRootForTheOlderProtocol)
{
    C_KVMetaVaultInfo registry(File());
    C_KVServer::SetSessionVersion(0, QStringLiteral("init"));
    const auto older = Info(registry, 5);
    ASSERT_NE(older, nullptr);
    EXPECT_TRUE(older->GetRoot().startsWith("/"));
    EXPECT_TRUE(older->GetRoot().endsWith("/"));
    // A root of "//" would pass both checks above, so the length test demands at least one
    // character between the slashes.
    EXPECT_GT(older->GetRoot().size(), 2);
    // The version changes while the same registry stays open, so the root has to be worked out at
    // lookup and not fixed at construction.
    C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
    EXPECT_EQ(Info(registry, 5)->GetRoot(), "");
}

TEST_F(MetaVaultInfo, DataTypesByConfigurationType)
{
    // Each pair is a configuration type and its expected data type. Types with no data type give
    // -2, including zero and negative input.
    const std::pair<int, int> table[] = { { 100, 0 }, { 101, 12 }, { 102, 10 }, { 103, 11 }, { 104, 1 }, { 105, 1 },
        { 106, 1 }, { 107, 1 }, { 108, 1 }, { 109, 1 }, { 110, 10 }, { 111, 10 }, { 112, 10 }, { 113, 10 }, { 114, 10 },
        { 115, 0 }, { 116, 0 }, { 117, 0 }, { 118, -2 }, { 119, -2 }, { 121, 3 }, { 0, -2 }, { -5, -2 } };
    for (const auto& entry : table)
        EXPECT_EQ(C_KVMetaVaultInfo::DataTypeOfConfig(entry.first), entry.second) << entry.first;
}

TEST_F(MetaVaultInfo, RegistryTextsBuildTheirConfiguration)
{
    I_KVVaultInfo* out = nullptr;
    QString none = "type=0|x";
    EXPECT_FALSE(C_KVMetaVaultInfo::FromDisk(none, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(C_KVMetaVaultInfo::FromDisk(none, nullptr));
    for (QString refused : { QString("type=115|"), QString("") }) {
        // Points out at an unrelated object, which is never dereferenced, so that finding null
        // afterwards proves FromDisk cleared it on refusal.
        out = reinterpret_cast<I_KVVaultInfo*>(&none);
        EXPECT_FALSE(C_KVMetaVaultInfo::FromDisk(refused, &out));
        EXPECT_EQ(out, nullptr);
    }

    // A text the configuration refuses leaves it as built.
    QString shortRemote = "type=101|/x/";
    ASSERT_TRUE(C_KVMetaVaultInfo::FromDisk(shortRemote, &out));
    std::unique_ptr<I_KVVaultInfo> owned(out);
    EXPECT_EQ(out->GetType(), KVTYPE_VAULT_REMOTE_CONFIG);
    EXPECT_EQ(out->GetRoot(), "");

    QString firefox3 = "type=121|";
    ASSERT_TRUE(C_KVMetaVaultInfo::FromDisk(firefox3, &out));
    // By now out already points to the new configuration, so reset deletes only the previous one.
    // Each successful FromDisk result must be passed to owned before the next call overwrites out.
    owned.reset(out);
    EXPECT_EQ(out->GetType(), KVTYPE_BOOKMARK_FIREFOX3_CONFIG);

    QString contact = "type=114|/Cards/";
    ASSERT_TRUE(C_KVMetaVaultInfo::FromDisk(contact, &out));
    owned.reset(out);
    EXPECT_EQ(out->GetType(), KVTYPE_CONTACT_CONFIG_MAC);
    EXPECT_EQ(out->GetRoot(), "/Cards/");
}

TEST_F(MetaVaultInfo, ABookmarkConfigurationRegistersUnderAnEmptyKey)
{
    C_KVReportCapture log;
    C_KVMetaVaultInfo registry(File());
    C_KVVaultBookmarkFirefoxConfig firefox;
    EXPECT_EQ(registry.GetVaultID(&firefox), 200000);
    EXPECT_TRUE(log.Contains("C_KVVaultLocalConfig::ToDisk() -> Invalid type"));
    EXPECT_EQ(Stored(""), "200000");
    EXPECT_EQ(registry.GetVaultID(&firefox), 200000);
}

TEST_F(MetaVaultInfo, ThreadsRegisteringAtOnceGetDistinctIdentifiers)
{
    C_KVMetaVaultInfo registry(File());
    constexpr int kThreads = 4;
    constexpr int kEach = 5;
    // Sized in advance so that each thread writes only its own slots and the vector needs no lock:
    // thread 2 at step 3 writes index 2 * 5 + 3 = 13. A slot never filled would stay -1 and fail
    // the check below.
    std::vector<long> ids(kThreads * kEach, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                C_KVVaultLocalConfig config(QStringLiteral("/t%1/%2/").arg(t).arg(i));
                ids[static_cast<size_t>(t * kEach + i)] = registry.GetVaultID(&config);
            }
        });
    }
    // All threads must finish before ids is sorted and read.
    for (std::thread& thread : threads)
        thread.join();
    std::sort(ids.begin(), ids.end());
    // After sorting, the 20 numbers must run from 200000 to 200019 without a break, so a duplicate
    // or a skipped identifier shows up as a mismatch.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], 200000 + static_cast<long>(i));
    EXPECT_EQ(Stored("LastID"), QString::number(200000 + kThreads * kEach));
}
