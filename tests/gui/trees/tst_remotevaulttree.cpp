#include "KVTreeTestKit.h"
#include "KVVaultTreeFixture.h"
#include "core/command/C_KVCancelManager.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "foundation/KVMachineKey.h"
#include "gui/custo/C_KVTreesIcon.h"
#include "gui/widgets/C_KVDataInfoTree.h"
#include "gui/widgets/C_KVDataInfoTreeBehavior.h"
#include "gui/widgets/C_KVDataInfoTreeItem.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "service/KVServiceAccess.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVWaitUntil.h"
#include "tests/vault/KVBusReplyKit.h"
#include "tests/vault/KVTransferTestHost.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Vault ID shared by the stored records, the vault shown in the tree and the cache reset; they
// must agree for the stored folder to appear and be listed afresh.
constexpr int32_t kRemote = 10000;

// The remote vault of a signed-in account on the stand-in, behind the real meta vault and its workers.
class RemoteVaultTree : public kvtest::TransferFixture
{
protected:
    void SetUp() override
    {
        if (C_KVDataInfoCachePhysical::IsStopped())
            GTEST_SKIP() << "the listing caches were stopped by an earlier test: run one test per process";
        kvtest::TransferFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so its outcome has
        // to be checked here.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(kvtest::InstallVaultLayer());
        ASSERT_TRUE(KVInstallWidgetsLayer());
        m_bus = std::make_unique<kvtest::C_KVBusCentre>(&m_switch);
        kvtest::NoThrottle(*m_bus);
        SetMachineKeySource(&kvtest::TestMachineKey);
        // This and KVSetMetaVaultInfo are given addresses of fixture members, which TearDown takes
        // back by passing null.
        SetServiceCommandSwitch(&m_switch);
        KVSetMetaVaultInfo(&m_registry);
        m_switch.AddReceive(&m_replies, KVSWITCH_PRIORITY_NORMAL);
        // Store() waits on this recorder, so it is added as a receiver and also registered for the
        // replies to puts.
        m_switch.RegisterCommandID(CMD_TOOL_RET_VAULT_PUT, &m_replies);
        m_meta = std::make_unique<C_KVMetaVault>(false);
        QDir().mkpath(m_home.Path() + "/Library/KVBackup/user/");
        m_gui = std::make_unique<C_KVGUICenter>();
        ASSERT_TRUE(m_gui->LoadCusto(QStringLiteral("en_GB")));
        m_images = kvtest::SkinStateImages(*m_gui);
    }
    // Runs even when SetUp skipped or failed, so members may still be empty. The behaviour and the
    // tree go first, while the objects they work with still exist.
    void TearDown() override
    {
        m_behavior.reset();
        m_tree.reset();
        m_gui.reset();
        // Lifts a stall before Shut, so that closing the meta vault does not meet a service that
        // holds back its answers.
        m_standin.ClearFaults();
        if (m_meta)
            m_meta->Shut();
        m_meta.reset();
        m_switch.RemoveReceive(&m_replies);
        KVSetMetaVaultInfo(nullptr);
        SetServiceCommandSwitch(nullptr);
        SetMachineKeySource(nullptr);
        m_bus.reset();
        kvtest::TransferFixture::TearDown();
    }

    // Stores a local file of the temporary HOME into a service folder through the workers.
    void Store(const QString& folder, const QString& name)
    {
        const QString local = m_home.Path() + "/" + name;
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stored content");
        file.close();
        C_KVDataRemoteFileInfo target;
        target.SetName(name);
        target.SetAbsolutePath(folder);
        target.SetDateLastModif("2026-01-02 03:04:05");
        target.SetVaultID(kRemote);
        C_KVCommand put(CMD_TOOL_ASK_VAULT_PUT);
        put.AddParam(QStringLiteral("put"));
        put.AddParam(local);
        put.AddParam(static_cast<const I_KVSerialize*>(&target));
        put.AddParam(true);
        // A fresh number for each put ties the reply to it, so that Wait() does not take the
        // answer to an earlier one.
        put.SetReceiverID(++m_receiver);
        ASSERT_TRUE(m_switch.SendCommand(&put));
        auto reply = m_replies.Wait(CMD_TOOL_RET_VAULT_PUT, m_receiver);
        ASSERT_NE(reply, nullptr);
        ASSERT_EQ(kvtest::ResultOf(*reply), 0);
    }
    // The tree is initialised with the behaviour, then the behaviour with the tree, and the vault
    // is added once both are connected. It lands as the first child of the top item, where Vault()
    // looks for it.
    void Start()
    {
        m_tree = std::make_unique<C_KVDataInfoTree>();
        m_behavior = std::make_unique<C_KVDataInfoTreeBehavior>();
        m_behavior->SetSelection(nullptr);
        ASSERT_EQ(m_tree->Init("Files", m_images.data(), nullptr, m_behavior.get(), false, false), 0);
        ASSERT_TRUE(m_behavior->Init(m_tree.get(), false, false));
        m_behavior->AddVault(kRemote, "My backup", false);
        m_tree->topLevelItem(0)->setExpanded(true);
        m_tree->resize(400, 300);
        m_tree->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tree.get()));
    }
    QTreeWidgetItem* Vault() { return m_tree->topLevelItem(0)->child(0); }

    // Stands ahead of the members that take its address and is therefore destroyed after them.
    C_KVCommandSwitch m_switch;
    C_KVCancelManager m_canceler { &m_switch };
    std::unique_ptr<kvtest::C_KVBusCentre> m_bus;
    C_KVCommandRecorder m_replies;
    uint64_t m_receiver = 0;
    kvgui::C_KVTestFolders m_folders { m_home.Path() + "/Library/KVBackup/user/" };
    C_KVMetaVaultInfo m_registry;
    std::unique_ptr<C_KVMetaVault> m_meta;
    std::unique_ptr<C_KVGUICenter> m_gui;
    std::array<QPixmap, 4> m_images;
    std::unique_ptr<C_KVDataInfoTree> m_tree;
    std::unique_ptr<C_KVDataInfoTreeBehavior> m_behavior;
};

TEST_F(RemoteVaultTree, AStalledServiceGivesTheWindowBackAndTheFolderStaysClosed)
{
    Store("/Letters/", "a.txt");
    Store("/Letters/", "b.txt");
    Start();
    kvtest::ClickExpander(*m_tree, Vault());
    ASSERT_TRUE(Vault()->isExpanded());
    QTreeWidgetItem* letters = kvtest::Child(Vault(), "Letters");
    ASSERT_NE(letters, nullptr) << kvtest::Names(Vault()).join(",").toStdString();

    C_KVReportCapture log;
    // The folder's listing must come from the service, not from the listing cache.
    m_meta->ResetCache(kRemote);
    ASSERT_TRUE(m_standin.SetFault("main", { { "stall_ms", "20000" } }));
    // Far below the stall of 20000 ms, so the limit runs out long before the service would answer.
    m_behavior->SetListTimeout(2000);
    // Closed first, so that the expander click opens the folder and thereby asks for a listing.
    letters->setExpanded(false);
    QElapsedTimer waited;
    waited.start();
    kvtest::ClickExpander(*m_tree, letters);
    // The click returns once the wait is over, so the time around it measures the wait. The upper
    // bound of 12000 ms leaves room for a slow machine yet stays under the stall.
    const qint64 took = waited.elapsed();
    EXPECT_GE(took, 2000);
    EXPECT_LT(took, 2000 + 10000);
    EXPECT_FALSE(letters->isExpanded());
    EXPECT_GE(letters->childCount(), 1) << "what it had stays for the next try";
    EXPECT_TRUE(m_tree->isEnabled());
    EXPECT_TRUE(log.Contains("   -Error-C_KVDataInfoTreeBehavior::Req_LIST > no listing within 2000 ms"));

    // Once the service answers again, opening the folder lists it.
    ASSERT_TRUE(m_standin.ClearFaults());
    // Back to the class's own limit, as the short one was needed just for the stalled try.
    m_behavior->SetListTimeout(C_KVDataInfoTreeBehavior::kListTimeoutMs);
    // The condition is tried repeatedly and clicks only while the folder is closed, since a click
    // on an open one would close it. A try that fails leaves the folder closed and ready for the
    // next.
    ASSERT_TRUE(kvtest::WaitUntil([&] {
        if (!letters->isExpanded())
            kvtest::ClickExpander(*m_tree, letters);
        return kvtest::Names(letters) == QStringList({ "a.txt", "b.txt" });
    }));
}

} // namespace
