// The action factory: the hook that gives no factory so that the core makes its own, the engine's own
// factory's fresh objects, and the action table the core registers: its rows in order, the update
// action only with updates enabled, and the two prototypes the core makes whatever the factory.
#include "core/command/C_KVAction.h"
#include "engine/C_KVBackupClientFactory.h"
#include "engine/C_KVBackupCore.h"
#include "engine/I_KVMigrateConf.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/engine/KVEngineRunKit.h"

#include <QSet>

#include <memory>

using namespace kvrun;

namespace {

// An action that does nothing and is known only by its name, so that a test can tell from a
// prototype which factory operation made it.
class C_NamedAction : public C_KVAction
{
public:
    explicit C_NamedAction(const QString& name)
        : m_name(name)
    {
    }
    // The clone keeps the name, so it can still be traced to its maker. It is a new object that
    // belongs to the caller.
    I_KVAction* Clone() const override { return new C_NamedAction(m_name); }
    QString GetActionName() const override { return m_name; }

protected:
    void Action() override { }

private:
    QString m_name;
};

// A customised build's factory: each action named after the operation that made it.
class C_NamingFactory : public I_KVBackupClientFactory
{
public:
    // The operations in the order they were called, repeats included. Comparing the whole list
    // therefore catches a call that is missing, doubled or out of turn.
    QStringList calls;

    I_KVAction* CreateActionCompareParallel() override { return Make("CreateActionCompareParallel"); }
    I_KVAction* CreateActionBackupInit() override { return Make("CreateActionBackupInit"); }
    I_KVAction* CreateActionUpdate() override { return Make("CreateActionUpdate"); }
    I_KVAction* CreateActionPurge() override { return Make("CreateActionPurge"); }
    I_KVAction* CreateActionPurgeCleanUp() override { return Make("CreateActionPurgeCleanUp"); }
    I_KVAction* CreateActionBackupParallel() override { return Make("CreateActionBackupParallel"); }
    I_KVAction* CreateActionScanToPriority() override { return Make("CreateActionScanToPriority"); }
    I_KVAction* CreateActionSmartScan() override { return Make("CreateActionSmartScan"); }
    I_KVAction* CreateActionMultiBackupParallel() override { return Make("CreateActionMultiBackupParallel"); }
    I_KVAction* CreateActionWaitForBackup() override { return Make("CreateActionWaitForBackup"); }
    I_KVAction* CreateActionRestore() override { return Make("CreateActionRestore"); }
    I_KVAction* CreateActionCalculate() override { return Make("CreateActionCalculate"); }
    I_KVAction* CreateActionSelectionCalculate() override { return Make("CreateActionSelectionCalculate"); }
    // This operation and the two after it return null and leave no entry in "calls", since the
    // table is built from actions alone. A test that needs to know whether they were called would
    // have to record them first.
    I_KVMigrateConf* CreateConfMigrator() override { return nullptr; }
    C_KVBackupSelection* CreateSelection() override { return nullptr; }
    QObject* CreateDataModel() override { return nullptr; }

private:
    I_KVAction* Make(const char* name)
    {
        // The same text goes into the call list and into the action's name, which ties each table
        // entry to the call that produced it. The action returned belongs to the caller.
        calls << name;
        return new C_NamedAction(name);
    }
};

// CentreRun supplies an application centre without a core, which lets the tests look at the
// factory before a core exists.
class Factory : public CentreRun
{
};

TEST_F(Factory, TheHookGivesNoFactorySoTheCoreMakesItsOwnForItsLifetime)
{
    EXPECT_EQ(I_KVBackupClientFactory::CreateFactory(), nullptr);
    EXPECT_EQ(GetKVBackupFactory(), nullptr) << "no core yet";
    // Init brings up a centre of its own, so the one from the fixture has to go first. Shut later
    // removes the new centre together with the core.
    delete GetAppCenter();
    ASSERT_TRUE(Init());
    // The cast gives null both when there is no factory and when it is of another class, so one
    // check covers the two.
    EXPECT_NE(dynamic_cast<C_KVBackupClientFactory*>(GetKVBackupFactory()), nullptr);
    Shut();
    EXPECT_EQ(GetKVBackupFactory(), nullptr) << "deleted with the core";
}

TEST_F(Factory, TheTableHoldsEveryPrototypeInOrderAndTheCoreMakesTwoItself)
{
    struct Row {
        uint32_t id;
        // The factory operation that makes the prototype; empty for the core's own.
        const char* madeBy;
    };
    // The sequence of these rows is itself part of the expectation: the ids and the factory calls
    // are both compared in this order. A new action needs a row here at the place where the core
    // registers it.
    const Row rows[] = {
        { CMD_ACTION_UPDATE, "CreateActionUpdate" },
        { CMD_ACTION_BACKUP_INIT, "CreateActionBackupInit" },
        { CMD_ACTION_PURGE, "CreateActionPurge" },
        { CMD_ACTION_PURGE_CLEANUP, "CreateActionPurgeCleanUp" },
        { CMD_ACTION_BACKUP, "CreateActionBackupParallel" },
        { CMD_ACTION_SCAN_TO_PRIORITY, "CreateActionScanToPriority" },
        { CMD_ACTION_SMART_SCAN, "CreateActionSmartScan" },
        { CMD_ACTION_COMPARE, "CreateActionCompareParallel" },
        { CMD_ACTION_MULTI_BACKUP, "CreateActionMultiBackupParallel" },
        { CMD_ACTION_WAIT_FOR_BACKUP, "CreateActionWaitForBackup" },
        { CMD_ACTION_RESTORE, "CreateActionRestore" },
        { CMD_ACTION_CALCULATE, "CreateActionCalculate" },
        { CMD_ACTION_SELECTION_CALCULATE, "CreateActionSelectionCalculate" },
        { CMD_ACTION_LOG_RAM, "" },
        { CMD_ACTION_BUILD_CACHE, "" },
    };
    for (bool withUpdate : { true, false }) {
        SCOPED_TRACE(withUpdate ? "updates enabled" : "updates disabled");
        // A new factory for each pass, so that the calls recorded with updates enabled do not
        // carry over into the pass without them.
        C_NamingFactory factory;
        const QList<C_KVBackupCore::s_ActionPrototype> table = C_KVBackupCore::MakeActionTable(factory, withUpdate);
        // The table holds plain pointers and does not delete them. Taking ownership at once frees
        // the prototypes even when an ASSERT leaves the test early. It also relies on each entry
        // having an object of its own, because a shared one would be deleted twice.
        std::vector<std::unique_ptr<I_KVAction>> owned;
        for (const auto& entry : table)
            owned.emplace_back(entry.prototype);

        QList<uint32_t> expectedIds;
        QStringList expectedCalls;
        for (const Row& row : rows) {
            // With updates enabled, 15 ids and 13 factory calls are expected, the two rows with an
            // empty maker accounting for the difference. Without updates both numbers drop by one,
            // to 14 and 12.
            if (row.id == CMD_ACTION_UPDATE && !withUpdate)
                continue;
            expectedIds << row.id;
            // Looks at the first character of the text, which is the terminating zero for an empty
            // name, so the core's own actions add an id but no call.
            if (*row.madeBy)
                expectedCalls << row.madeBy;
        }
        QList<uint32_t> ids;
        for (const auto& entry : table)
            ids << entry.id;
        EXPECT_EQ(ids, expectedIds);
        EXPECT_EQ(factory.calls, expectedCalls) << "the factory is asked once per row, in order, and never for "
                                                   "the update action while updates are off";

        // The EXPECTs above do not stop the test when the lists differ, so the loop goes only as
        // far as the shorter of the two.
        for (int i = 0; i < table.size() && i < expectedIds.size(); ++i) {
            const auto& entry = table.at(i);
            // The row is found by id because the positions shift when updates are off: entry 0 of
            // the table is then the start-up action, which is row 1 here.
            const Row& row
                = *std::find_if(std::begin(rows), std::end(rows), [&](const Row& r) { return r.id == entry.id; });
            SCOPED_TRACE(entry.id);
            if (*row.madeBy) {
                ASSERT_NE(entry.prototype, nullptr);
                EXPECT_EQ(entry.prototype->GetActionName(), QString(row.madeBy));
            } else {
                ASSERT_NE(entry.prototype, nullptr);
                EXPECT_EQ(entry.prototype->GetActionName(),
                    QString(entry.id == CMD_ACTION_LOG_RAM ? "C_KVActionLogRam" : "C_KVActionBuildCache"))
                    << "a customised factory cannot replace the core's own actions";
            }
        }
        // The purge and the clean-up are two prototypes, so their clones never share state.
        const auto purge
            = std::find_if(table.begin(), table.end(), [](const auto& e) { return e.id == CMD_ACTION_PURGE; });
        const auto cleanUp
            = std::find_if(table.begin(), table.end(), [](const auto& e) { return e.id == CMD_ACTION_PURGE_CLEANUP; });
        // Has to be an ASSERT: the next line dereferences both iterators, which is not allowed for
        // end().
        ASSERT_TRUE(purge != table.end() && cleanUp != table.end());
        EXPECT_NE(purge->prototype, cleanUp->prototype);
    }
}

TEST_F(Factory, TheEnginesFactoryMakesAFreshObjectOfItsClassOnEachCall)
{
    using Maker = I_KVAction* (C_KVBackupClientFactory::*)();
    // Each case holds a pointer to a member function, so one loop can call every operation on the
    // same factory object.
    struct Case {
        Maker make;
        // The action's name, its class name unless the action names itself otherwise.
        const char* actionName;
        // The actions this build has already; the others come back null until they land.
        bool required;
    };
    // The names are what the actions report, not always a class name: the parallel backup ends in
    // "||". Both purge operations give "C_KVActionPurge", so the name alone cannot tell their two
    // prototypes apart.
    const Case cases[] = {
        { &C_KVBackupClientFactory::CreateActionCompareParallel, "C_KVActionCompare", true },
        { &C_KVBackupClientFactory::CreateActionBackupInit, "C_KVActionBackupInit", true },
        { &C_KVBackupClientFactory::CreateActionUpdate, "C_KVActionUpdate", true },
        { &C_KVBackupClientFactory::CreateActionPurge, "C_KVActionPurge", true },
        { &C_KVBackupClientFactory::CreateActionPurgeCleanUp, "C_KVActionPurge", true },
        { &C_KVBackupClientFactory::CreateActionBackupParallel, "C_KVActionBackup||", true },
        { &C_KVBackupClientFactory::CreateActionScanToPriority, "C_KVScanToPriority", true },
        { &C_KVBackupClientFactory::CreateActionSmartScan, "C_KVActionSmartScan", true },
        { &C_KVBackupClientFactory::CreateActionMultiBackupParallel, "C_KVActionMultiBackup||", true },
        { &C_KVBackupClientFactory::CreateActionWaitForBackup, "C_KVActionWaitForBackup", true },
        { &C_KVBackupClientFactory::CreateActionRestore, "C_KVActionRestore", true },
        { &C_KVBackupClientFactory::CreateActionCalculate, "C_KVActionCalculate", true },
        { &C_KVBackupClientFactory::CreateActionSelectionCalculate, "C_KVActionSelectionCalculate", true },
    };
    C_KVBackupClientFactory factory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actionName);
        std::unique_ptr<I_KVAction> first((factory.*c.make)());
        // The first object is still alive when the second is made. Had it been deleted already,
        // the allocator could hand out the same address again, and comparing the pointers would
        // say nothing about whether the objects are distinct.
        std::unique_ptr<I_KVAction> second((factory.*c.make)());
        // A null is accepted only from a row that is not marked as required, and the second call
        // must then give null as well. For a required row the ASSERT below fails instead.
        if (!first && !c.required) {
            EXPECT_EQ(second, nullptr);
            continue;
        }
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->GetActionName(), QString(c.actionName));
    }
    std::unique_ptr<I_KVMigrateConf> migrator(factory.CreateConfMigrator());
    // Both migrators are held at the same time for the same reason as the actions above: only then
    // do different addresses prove different objects.
    std::unique_ptr<I_KVMigrateConf> otherMigrator(factory.CreateConfMigrator());
    EXPECT_NE(migrator, nullptr);
    EXPECT_NE(migrator.get(), otherMigrator.get()) << "each caller deletes its own migrator";
    // The caller owns the selection as well, so it is put in a smart pointer straight away.
    std::unique_ptr<C_KVBackupSelection> selection(factory.CreateSelection());
    EXPECT_NE(selection, nullptr);
    EXPECT_EQ(factory.CreateDataModel(), nullptr);
}

} // namespace
