// Change watching end to end: the selection layer's watcher, made by a meta vault that watches the
// disk, turns a line of the daemon's pipe into a file-change command for a selected file.
#include "selection/C_KVDirectoryWatcher.h"
#include "selection/C_KVWatcherFS.h"
#include "selection/KVSelectionLayer.h"

#include "core/command/C_KVCommand.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataWithName.h"
#include "data/C_KVFiltreSize.h"
#include "data/C_KVMultiSelection.h"
#include "data/I_KVDataInfo.h"
#include "data/KVDataTypes.h"
#include "data/KVSelectionMaker.h"
#include "data/KVSelectionParts.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVPaths.h"
#include "service/KVServiceAccess.h"
#include "tests/core/command/KVTestBus.h"
#include "tests/selection/KVWatcherTestKit.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using kvtest::C_FakeDaemon;
using kvtest::Line;
using kvtest::WaitUntil;

// Stands in as the machine key source from SetUp until TearDown withdraws it, so the key does not
// vary with the host.
QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

// No strategy rebuilt from a command selects anything until the selection files are read; this one,
// rebuilt in its place, selects the names the test lists.
class C_NamedStrategy : public C_KVBackupStrategy
{
public:
    // The whole absolute name has to match, so "/sel.txt" passes and "/other.txt" does not. A null
    // record, or one of another type, makes the cast yield null and counts as not selected.
    bool IsSelected(const I_KVDataInfo* record) const override
    {
        const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
        return named && named->GetAbsoluteName() == QLatin1String("/sel.txt");
    }
};

// The caller owns the returned object. When the text cannot be read, the half-built strategy is
// freed here and null is returned.
I_KVSerialize* BuildNamedStrategy(QString& text)
{
    auto strategy = std::make_unique<C_NamedStrategy>();
    return strategy->DeSerialize(text) ? strategy.release() : nullptr;
}

// The change commands the switch delivers: identifier and the first record's vault and name.
class C_ChangeReceiver : public I_KVCommandReceive
{
public:
    // Flattens each command to one comparable text, such as "<id> 100001:/sel.txt". If the second
    // parameter is absent or is not a named record, the text is the identifier alone.
    bool ReceiveCommand(I_KVCommand* command) override
    {
        QString seen = QString::number(command->GetCommandID());
        I_KVSerialize* object = nullptr;
        if (command->GetNbParam() > 1 && command->GetParam(1, &object) && object) {
            // The object from GetParam is freed here, whatever its type turns out to be.
            std::unique_ptr<I_KVSerialize> owned(object);
            if (const auto* named = dynamic_cast<const C_KVDataWithName*>(owned.get()))
                seen += QStringLiteral(" %1:%2").arg(named->GetVaultID()).arg(named->GetAbsoluteName());
        }
        // The text is built before locking, so the mutex covers just the list that Seen reads
        // while the test is polling.
        QMutexLocker locker(&m_mutex);
        m_seen << seen;
        return true;
    }
    // Returns a copy made under the lock, so the caller can search or compare it while further
    // commands arrive.
    QStringList Seen() const
    {
        QMutexLocker locker(&m_mutex);
        return m_seen;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_seen;
};

class WatchSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pipes.isValid());
        RegisterDataTypes();
        // Has to follow RegisterDataTypes, so that this builder replaces the standard one for the
        // type; TearDown registers the data types again to put that one back.
        C_KVSerialize::RegisterBuilder(KVTYPE_BACKUP_STRATEGY, &BuildNamedStrategy);
        SetMachineKeySource(&TestMachineKey);
        SetServiceCommandSwitch(m_bus.Switch());
        KVSetMetaVaultInfo(&m_registry);
        // The pipe folder is static state, so the earlier value is kept for TearDown to restore.
        m_previousFolder = C_KVDirectoryWatcher::GetPipeFolder();
        C_KVDirectoryWatcher::SetPipeFolder(m_pipes.path());
        m_docs = m_home.Sub("Documents/");
        QDir().mkpath(m_docs);
        QDir().mkpath(tmppath());
        SetMyDocsPath(m_docs);
        m_bus.Switch()->AddReceive(&m_receiver, KVSWITCH_PRIORITY_NORMAL);
        m_bus.Switch()->RegisterCommandID(CMD_TOOL_FILE_CHANGED, &m_receiver);
        m_bus.Switch()->RegisterCommandID(CMD_TOOL_TREE_CHANGED, &m_receiver);
        ASSERT_TRUE(kvtest::InstallSelectionLayer());
    }
    void TearDown() override
    {
        // Still set only when a failed assertion ended the test early; a completed test has
        // already shut and released it.
        if (m_meta)
            m_meta->Shut();
        m_meta.reset();
        // The receiver is declared after the bus and so destroyed before it; the switch must drop
        // its pointer first.
        m_bus.Switch()->RemoveReceive(&m_receiver);
        C_KVDirectoryWatcher::SetPipeFolder(m_previousFolder);
        KVSetMetaVaultInfo(nullptr);
        SetServiceCommandSwitch(nullptr);
        SetMachineKeySource(nullptr);
        RegisterDataTypes();
    }

    // Returns the full path for use in a pipe line. The file is closed on return, so its content
    // is written before the daemon mentions it.
    QString MakeFile(const QString& name)
    {
        QFile file(m_docs + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return file.fileName();
    }

    C_KVTempHome m_home;
    QTemporaryDir m_pipes;
    C_KVTestBus m_bus;
    C_KVMetaVaultInfo m_registry;
    C_ChangeReceiver m_receiver;
    // Declared after the bus, registry and receiver, so these outlive it even without the explicit
    // reset.
    std::unique_ptr<C_KVMetaVault> m_meta;
    QString m_previousFolder;
    QString m_docs;
};

TEST_F(WatchSelection, APipeLineForASelectedFileBecomesAFileChange)
{
    const KVWatcherMaker maker = GetWatcherMaker();
    ASSERT_NE(maker, nullptr);
    std::unique_ptr<I_KVWatchFileSystem> made(maker());
    EXPECT_NE(dynamic_cast<C_KVWatcherFS*>(made.get()), nullptr);
    made.reset();

    m_meta = std::make_unique<C_KVMetaVault>(true);
    // A strategy as a backup run makes one: a size filter and one selection step.
    C_KVFiltreSize size;
    size.SetSize(0, 1000);
    C_KVMultiSelection step;
    QString stepText = QStringLiteral("type=200|") + m_home.Sub("select/") + QStringLiteral("|1|3|3");
    ASSERT_TRUE(step.DeSerialize(stepText));
    C_KVBackupStrategy strategy;
    // The strategy is given addresses of locals; both are declared before it and therefore outlive
    // it.
    strategy.AddGlobalStep({ &size });
    strategy.AddStep(&step);
    C_KVCommand watch(CMD_TOOL_WATCH_SELECTION);
    // The watcher works with a strategy rebuilt by BuildNamedStrategy, so the name test decides
    // what is selected, not the filter and step above.
    watch.AddParam(static_cast<const I_KVSerialize*>(&strategy));
    ASSERT_TRUE(m_bus.Switch()->SendCommand(&watch));

    const QString marker = C_KVDirectoryWatcher::GetPipeFile();
    // The marker file appears some time after the command is sent, so the fake daemon must wait
    // for it.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(marker); }));
    C_FakeDaemon daemon(marker);
    ASSERT_TRUE(daemon.MakeAndOpen());

    const QString other = MakeFile("other.txt");
    const QString selected = MakeFile("sel.txt");
    ASSERT_TRUE(daemon.Write(Line("CONTENT MODIFIED", { other })));
    ASSERT_TRUE(daemon.Write(Line("CONTENT MODIFIED", { selected })));
    // Goes last as a sentinel: lines are read in order, so once its tree change is seen, both
    // modifications have been handled and a missing command is a real result.
    ASSERT_TRUE(daemon.Write(Line("CREATE FILE", { other })));
    const QString treeChange = QStringLiteral("%1 100001:/other.txt").arg(CMD_TOOL_TREE_CHANGED);
    ASSERT_TRUE(WaitUntil([&] { return m_receiver.Seen().contains(treeChange); }));
    // The unselected modification gives nothing; the selected one one file change.
    EXPECT_EQ(m_receiver.Seen(),
        (QStringList { QStringLiteral("%1 100001:/sel.txt").arg(CMD_TOOL_FILE_CHANGED), treeChange }));

    // Shutting down here, rather than in TearDown, lets the test check that the marker file is
    // removed.
    m_meta->Shut();
    m_meta.reset();
    EXPECT_FALSE(QFileInfo::exists(marker));
}

} // namespace
