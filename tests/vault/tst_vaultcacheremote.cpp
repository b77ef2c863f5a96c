// The caching proxy in front of the real remote vault, against the stand-in service on loopback: a
// folder listed once is listed again while the service refuses every request.
#include "vault/C_KVVaultCachePysical.h"

#include "core/command/C_KVCommand.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVPaths.h"
#include "service/KVServiceAccess.h"
#include "tests/data/KVQStringPrint.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "vault/C_KVVault.h"
#include "vault/C_KVVaultCachePysicalInfo.h"

#include <QDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// C_Registry answers for this id alone, so a folder record or vault carrying another id finds no
// configuration.
constexpr long kVaultID = 10000;
constexpr long kInit = 47000;

// A constant answer keeps whatever is derived from the machine key the same on every host that
// runs the tests.
QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

// The vault's identifier names a remote configuration of the same init folder, rooted at "/".
class C_Registry : public I_KVMetaVaultInfo
{
public:
    // The registry installs itself for its own lifetime and puts the earlier one back on
    // destruction, so nested registries must end in reverse order.
    C_Registry()
        : m_previous(KVGetMetaVaultInfo())
    {
        KVSetMetaVaultInfo(this);
    }
    ~C_Registry() override { KVSetMetaVaultInfo(m_previous); }
    long GetVaultID(const I_KVVaultInfo*) override { return -1; }
    e_KVType GetDataType(long) override { return KVTYPE_REMOTE_FILE; }
    I_KVVaultInfo* GetVaultInfo(long id) override
    {
        if (id != kVaultID)
            return nullptr;
        // Each call builds a new configuration and keeps no pointer to it, so the registry itself
        // can never free it.
        auto* config = new C_KVVaultRemoteConfig(QString());
        config->SetInitId(kInit);
        return config;
    }

private:
    I_KVMetaVaultInfo* m_previous;
};

class VaultCacheRemote : public ::testing::Test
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
    // Deleting is harmless when the set-up stopped before the launcher was made, as the pointer is
    // then still null.
    static void TearDownTestSuite() { delete s_standin; }

    void SetUp() override
    {
        SetMachineKeySource(&TestMachineKey);
        C_KVServer::ClearSessionVersions();
        C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
        C_KVServer::SetSessionVersion(3, QStringLiteral("LIST"));
        // The service gets a pointer to a member of the fixture, so TearDown must withdraw it
        // before the fixture is destroyed.
        SetServiceUrls(&m_urls);
        QDir().mkpath(tmppath());
        ASSERT_EQ(kvtest::SignIn(*s_standin), 0);
    }
    void TearDown() override
    {
        s_standin->ClearFaults();
        SetServiceUrls(nullptr);
        C_KVServer::ClearSessionVersions();
        SetMachineKeySource(nullptr);
    }

    // Adds one entry to the account's tree: kind "F" with name "a.txt" is later listed as
    // "/docs/a.txt", kind "D" with "Sub" as "/docs/Sub/".
    void Seed(const QString& kind, const QString& path, const QString& name)
    {
        ASSERT_TRUE(s_standin->Control(
            { { "action", "treeitem" }, { "login", kvtest::kLogin }, { "password", kvtest::kPassword },
                { "init", QString::number(kInit) }, { "kind", kind }, { "path", path }, { "name", name },
                { "size", "12" }, { "modified", "2026-01-02 03:04:05" }, { "deposited", "2026-01-03 03:04:05" } }));
    }
    // Builds a vault that talks to the service itself. The configuration is a local that ends with
    // this call, while the vault lives on in the caller's hands.
    std::unique_ptr<C_KVVault> Remote()
    {
        auto vault = std::make_unique<C_KVVault>();
        C_KVVaultRemoteConfig config { QString() };
        config.SetInitId(kInit);
        EXPECT_TRUE(vault->Init(&config));
        vault->SetVaultID(kVaultID);
        return vault;
    }
    static QStringList List(I_KVVault& vault, const QString& folder, e_KVNetResult& result)
    {
        const C_KVDataFolderInfo record(folder, kVaultID, QStringLiteral("-"));
        I_KVDataContainer* out = nullptr;
        result = vault.Req_LIST(5, &record, out, s_KVLISTOptions());
        std::unique_ptr<I_KVDataContainer> container(out);
        QStringList names;
        // A failed listing may leave no container; the loop then does not run and the caller gets
        // an empty list beside the error code.
        for (unsigned long i = 0; container && i < container->Count(); ++i) {
            std::unique_ptr<I_KVDataInfo> item(container->Extract(i));
            names << dynamic_cast<const C_KVDataWithName&>(*item).GetAbsoluteName();
        }
        return names;
    }

    static C_KVStandinLauncher* s_standin;
    C_KVTempHome m_home;
    kvtest::C_TestFolders m_folders;
    C_Registry m_registry;
    C_KVServerUrls m_urls { s_standin->BaseUrl() };
};

C_KVStandinLauncher* VaultCacheRemote::s_standin = nullptr;

TEST_F(VaultCacheRemote, ASecondListingNeedsNoRequest)
{
    Seed("F", "/docs/", "a.txt");
    Seed("D", "/docs/", "Sub");
    C_KVVaultCachePysical proxy;
    // After release() the smart pointer no longer frees the vault; the proxy works with it through
    // this configuration.
    const C_KVVaultCachePysicalInfo config(Remote().release());
    ASSERT_TRUE(proxy.Init(&config));
    EXPECT_EQ(proxy.GetVaultID(), kVaultID);

    // Starts at a value other than 0, so the success checked below can only come from the call.
    e_KVNetResult result = -1;
    const QStringList listed = List(proxy, "/docs/", result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(listed, (QStringList { "/docs/a.txt", "/docs/Sub/" }));

    // From now on the service answers every request with an error.
    ASSERT_TRUE(s_standin->SetFault("main", { { "status", "500" }, { "count", "1000" } }));
    // The uncached vault has to fail first. Without this check, a fault that never took hold would
    // let the cached listing pass for no reason.
    auto direct = Remote();
    List(*direct, "/docs/", result);
    EXPECT_NE(result, 0);
    EXPECT_EQ(List(proxy, "/docs/", result), listed);
    EXPECT_EQ(result, 0);
}

} // namespace
