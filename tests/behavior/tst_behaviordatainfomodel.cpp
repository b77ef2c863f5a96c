// The Data-info model behaviour over the real backup selection in a temporary HOME: the roots each
// model shows by the browsers and mail clients present, the restore roots that hold nothing left out
// after asking the vaults without holding up the caller, and selections passed in and out. A model
// that records what it is given stands in for the one a client factory may supply.
#include "behavior/C_KVPrivateBehaviorDataInfoModel.h"
#include "behavior/I_KVDataModel.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "service/e_KVBrowser.h"
#include "tests/behavior/KVBehaviorTestKit.h"
#include "tests/selection/KVScanTestKit.h"

#include <QDir>
#include <QMap>
#include <QMutex>

using namespace kvbehaviortest;

namespace {

// What a model was given: each root with its application-data flag.
class C_RecordingModel : public I_KVDataModel
{
public:
    // Roots and second arguments go into two lists, so a test can compare the roots without the
    // second value and still check that value for the whole set.
    void AddVault(int32_t vault, int32_t second, bool applicationData) override
    {
        roots << QPair<int32_t, bool>(vault, applicationData);
        seconds << second;
    }
    // The recorder takes ownership: the unique_ptr deletes the selection it held before. What is
    // passed in must therefore be on the heap and must not be deleted by the caller.
    void SetSelection(C_KVDataInfoSelection* selection) override { m_selection.reset(selection); }
    // Null until SetSelection has been called, so a non-null result proves that the behaviour
    // supplied a selection.
    I_KVDataInfoSelection* GetSelection() override { return m_selection.get(); }
    // Only the roots are forgotten here; the recorded seconds, filters and selection stay.
    void Reset() override { roots.clear(); }
    void ResetCategoryFilters() override { filters.clear(); }
    void AddCategoryFilter(I_KVDataFilter* filter) override { filters << filter; }

    QList<QPair<int32_t, bool>> roots;
    QList<int32_t> seconds;
    // Bare pointers that are not owned. Tests compare them by address with the filters of the
    // backup selection.
    QList<I_KVDataFilter*> filters;

private:
    std::unique_ptr<C_KVDataInfoSelection> m_selection;
};

// Replaces the factory method of the behaviour, so the rest of its logic runs unchanged on
// recording models. The tests may cast the void* of Ret_AskModel back to C_RecordingModel because
// this factory makes nothing else.
class C_ModelBehavior : public C_KVPrivateBehaviorDataInfoModel
{
public:
    // Counts the factory calls, which is how a test tells a model that is returned again (still 1)
    // from one that is rebuilt (2).
    int made = 0;

protected:
    I_KVDataModel* CreateModel() override
    {
        ++made;
        return new C_RecordingModel;
    }
};

// The vaults' side of the emptiness questions: a reply per vault as the table says, none for a vault
// it holds back until the test lets it go, and none at all for a vault it never answers.
class C_EmptinessVaults : public I_KVCommandReceive
{
public:
    // The defaults describe a vault that answers at once, without error, that it is not empty. An
    // entry only needs to name what differs, in the order status, empty, held, silent.
    struct s_State {
        uint16_t status = 0;
        bool empty = false;
        // Checked before silent, so a vault with both flags set is held and can still be released.
        bool held = false;
        bool silent = false;
    };
    // The bus is not owned and must outlive this object, because the destructor still calls it.
    C_EmptinessVaults(I_KVCommandSwitch* bus, QMap<int32_t, s_State> states)
        : m_bus(bus)
        , m_states(std::move(states))
    {
        m_bus->AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
        m_bus->RegisterCommandID(CMD_TOOL_ASK_VAULT_ISEMPTY, this);
    }
    // Tests declare the vaults before their own behaviour object, so that object is destroyed
    // first and can still ask while it lives.
    ~C_EmptinessVaults() override { m_bus->RemoveReceive(this); }
    bool ReceiveCommand(I_KVCommand* command) override
    {
        int32_t vault = 0;
        // Without a vault number there is nothing to look up: the command is neither recorded nor
        // answered.
        if (!command || !command->GetParam(0, &vault))
            return true;
        // The test polls Asked and Waiting while questions may arrive on another thread, so both
        // lists are touched only under this lock.
        QMutexLocker lock(&m_mutex);
        // Recorded before the state is looked at, so held and silent vaults count as asked too.
        m_asked << vault;
        // A vault missing from the table gets a default s_State, so with an empty table every
        // vault answers "not empty".
        const s_State state = m_states.value(vault);
        if (state.held)
            m_waiting.insert(vault, command->GetReceiverID());
        else if (!state.silent)
            Answer(vault, command->GetReceiverID(), state);
        return true;
    }
    // Call this only once Waiting is true for the vault: take() yields receiver 0 for one that is
    // not waiting. The table entry keeps its held flag, so a later question for the same vault is
    // held again.
    void Release(int32_t vault)
    {
        QMutexLocker lock(&m_mutex);
        Answer(vault, m_waiting.take(vault), m_states.value(vault));
    }
    // Returns a copy made under the lock, which the test can sort without disturbing the record.
    QList<int32_t> Asked()
    {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }
    bool Waiting(int32_t vault)
    {
        QMutexLocker lock(&m_mutex);
        return m_waiting.contains(vault);
    }

private:
    // Both callers already hold m_mutex, so this must not lock it again: a plain QMutex is not
    // recursive.
    void Answer(int32_t vault, uint64_t receiver, const s_State& state)
    {
        C_KVCommand reply(CMD_TOOL_RET_VAULT_ISEMPTY);
        // The receiver number of the question is put on the reply, which ties the answer to the
        // one who asked, even long after the question's command is gone.
        reply.SetReceiverID(receiver);
        // The three values go out in the order status, empty, vault. The empty flag is sent even
        // with an error status, as for vault 13000 with 21 and true.
        reply.AddParam(state.status);
        reply.AddParam(state.empty);
        reply.AddParam(vault);
        m_bus->SendCommand(&reply);
    }

    I_KVCommandSwitch* m_bus;
    QMap<int32_t, s_State> m_states;
    QMutex m_mutex;
    QList<int32_t> m_asked;
    // Maps a held vault to the receiver that waits for it. There is one entry per vault, so a
    // second question replaces the first.
    QMap<int32_t, uint64_t> m_waiting;
};

class BehaviorDataInfoModel : public SelectionBehaviorTest
{
protected:
    // The folders are created before the base SetUp runs, so whatever it starts already finds them
    // in the temporary HOME.
    void SetUp() override
    {
        // Safari and Firefox are set up for the user, Chrome is not.
        QDir().mkpath(m_home.Path() + "/Library/Safari");
        QDir().mkpath(m_home.Path() + "/.mozilla/firefox");
        SelectionBehaviorTest::SetUp();
    }
    // Keeps the order in which the roots were added, so comparing the result with a list checks
    // the order as well as the content.
    static QList<int32_t> Vaults(const C_RecordingModel& model)
    {
        QList<int32_t> vaults;
        for (const auto& root : model.roots)
            vaults << root.first;
        return vaults;
    }
};

// Follows one backup model through its life: asked for twice, given a selection, filtered and
// finally reset. The signals are counted right after each call without waiting, so the backup side
// has to answer within the call.
TEST_F(BehaviorDataInfoModel, TheBackupModelShowsTheRootsOfTheApplicationsPresentAndIsMadeOnce)
{
    C_ModelBehavior behavior;
    QSignalSpy models(&behavior, &C_KVBehaviorDataInfoModel::Ret_AskModel);
    behavior.AskModel(KVMODEL_BACKUP);
    behavior.AskModel(KVMODEL_BACKUP);
    ASSERT_EQ(models.count(), 2);
    // Argument 0 of the signal is the model type and argument 1 the model itself as a void*.
    auto* model = static_cast<C_RecordingModel*>(models.at(0).at(1).value<void*>());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(models.at(1).at(1).value<void*>(), model) << "returned again, not rebuilt";
    EXPECT_EQ(behavior.made, 1);

    QList<int32_t> expected = GetBackupSelection()->GetVaults(0, KVCATEGORY_FILES);
    // Makes sure the removal below really takes something out; otherwise the comparison would say
    // nothing about Chrome.
    ASSERT_TRUE(expected.contains(100009));
    expected.removeAll(100009);
    EXPECT_EQ(Vaults(*model), expected) << "no Chrome root without Chrome";
    // The application-data flag must be set for 100007 and 100008 and clear for the other roots.
    for (const auto& root : model->roots)
        EXPECT_EQ(root.second, root.first == 100007 || root.first == 100008) << root.first;
    // Without this check an empty list would pass the next line, as 0 equals 0.
    EXPECT_FALSE(model->seconds.isEmpty());
    EXPECT_EQ(model->seconds.count(-1), model->seconds.size());
    ASSERT_NE(model->GetSelection(), nullptr) << "a new empty selection";

    // The selection made in it comes back, and its emptiness with it.
    QSignalSpy current(&behavior, &C_KVBehaviorDataInfoModel::Ret_AskCurrentSelection);
    QSignalSpy empty(&behavior, &C_KVBehaviorDataInfoModel::Ret_IsSelectionEmpty);
    // Asked before a selection is set, so the first of the three recorded answers is for the new,
    // empty one.
    behavior.IsSelectionEmpty(KVMODEL_BACKUP);
    const QString tree = m_home.Sub("tree/");
    s_KVDataSelection chosen;
    chosen.included << DataInfoToStruct(kvscan::Record(tree).get());
    behavior.SetCurrentSelection(KVMODEL_BACKUP, chosen);
    behavior.AskCurrentSelection(KVMODEL_BACKUP);
    behavior.IsSelectionEmpty(KVMODEL_BACKUP);
    // 5 stands for a type without a model. The two requests differ here: the selection request
    // stays unanswered, while the emptiness request answers true.
    behavior.AskCurrentSelection(e_KVModelType(5));
    behavior.IsSelectionEmpty(e_KVModelType(5));
    ASSERT_EQ(current.count(), 1) << "an unknown model is not answered";
    EXPECT_EQ(Names(current.at(0).at(1).value<s_KVDataSelection>().included), QStringList({ tree }));
    ASSERT_EQ(empty.count(), 3);
    EXPECT_TRUE(empty.at(0).at(1).toBool());
    EXPECT_FALSE(empty.at(1).at(1).toBool());
    EXPECT_EQ(empty.at(2).at(0).value<e_KVModelType>(), 5);
    EXPECT_TRUE(empty.at(2).at(1).toBool());

    behavior.AddBackupCategory(KVCATEGORY_DOCUMENTS);
    // Compares addresses, so the model must be given the very filter object that the backup
    // selection hands out for this category.
    EXPECT_EQ(model->filters, QList<I_KVDataFilter*>({ GetBackupSelection()->GetFilterAuto(KVCATEGORY_DOCUMENTS) }));
    behavior.ResetBackupCategorySelection();
    EXPECT_TRUE(model->filters.isEmpty());

    QSignalSpy resets(&behavior, &C_KVBehaviorDataInfoModel::Ret_ResetModel);
    // From here on only the counters are checked; the earlier model pointer is not used after the
    // reset.
    behavior.ResetModel(KVMODEL_BACKUP);
    ASSERT_EQ(resets.count(), 1);
    EXPECT_TRUE(resets.at(0).at(1).toBool());
    EXPECT_EQ(behavior.made, 2) << "a reset builds a new model";
}

// Gives four vaults a special answer, one for each way a question can end: empty, refused, late
// and never. The others answer at once that they are not empty.
TEST_F(BehaviorDataInfoModel, TheRestoreModelLeavesOutEmptyRootsWithoutHoldingUpTheCaller)
{
    using State = C_EmptinessVaults::s_State;
    QMap<int32_t, State> states;
    states[17000] = State { 0, true };
    // The reply says empty but carries status 21. The root is expected to stay, so the flag counts
    // only when the status is 0.
    states[13000] = State { 21, true };
    states[14000] = State { 0, false, true };
    states[16000] = State { 0, false, false, true };
    C_EmptinessVaults vaults(Switch(), states);
    C_ModelBehavior behavior;
    // Context object for the connection: a signal emitted on another thread is queued to this one,
    // so the lambda and the models list need no lock.
    QObject interface;
    QList<void*> models;
    QObject::connect(
        &behavior, &C_KVBehaviorDataInfoModel::Ret_AskModel, &interface, [&](e_KVModelType type, void* model) {
            EXPECT_EQ(type, KVMODEL_RESTORE);
            models << model;
        });

    behavior.AskModel(KVMODEL_RESTORE);
    // Waits until the question for 14000 has arrived, as Release needs a stored receiver.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return vaults.Waiting(14000); }));
    EXPECT_TRUE(models.isEmpty()) << "the caller went on while a vault still had to answer";
    vaults.Release(14000);
    // Vault 16000 never answers, so the model comes only after its time-out; the 30000 ms leave
    // room for that.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !models.isEmpty(); }, 30000)) << "after the silent vault's time-out";
    auto* model = static_cast<C_RecordingModel*>(models.first());
    ASSERT_NE(model, nullptr);

    const QList<int32_t> roots = GetBackupSelection()->GetVaults(1, KVCATEGORY_FILES);
    QList<int32_t> asked = vaults.Asked();
    // The order of the questions is not part of the check, so both lists are sorted before they
    // are compared.
    std::sort(asked.begin(), asked.end());
    QList<int32_t> every = roots;
    std::sort(every.begin(), every.end());
    EXPECT_EQ(asked, every) << "every root is asked, also those left out";
    // Built in the order of GetVaults, since the model must keep that order. Only 17000, which is
    // empty, and 18400, the Chrome root, drop out.
    QList<int32_t> expected;
    for (int32_t vault : roots)
        if (vault != 17000 && vault != 18400)
            expected << vault;
    EXPECT_EQ(Vaults(*model), expected)
        << "an empty root and Chrome's are left out; a refused, a late and a silent one are shown";
    for (const auto& root : model->roots)
        EXPECT_FALSE(root.second);

    // Each request rebuilds the model.
    behavior.AskModel(KVMODEL_RESTORE);
    // The second round is slow as well: 14000 is held again and nobody releases it, and 16000
    // stays silent, so both have to time out.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return models.size() == 2; }, 30000));
    EXPECT_EQ(behavior.made, 2);
}

// Uses the manager's own behaviour, whose factory is not replaced here and yields no model.
// Requests must still be answered, with null or false, so that a caller is not left waiting.
TEST_F(BehaviorDataInfoModel, WithoutAModelEveryRequestTakesThePathForNone)
{
    C_EmptinessVaults vaults(Switch(), {});
    auto* behavior = static_cast<C_KVPrivateBehaviorDataInfoModel*>(Manager().GetBehaviorDataInfoModel());
    QObject interface;
    QList<QPair<int, void*>> models;
    QObject::connect(behavior, &C_KVBehaviorDataInfoModel::Ret_AskModel, &interface,
        [&](e_KVModelType type, void* model) { models << qMakePair(int(type), model); });
    QSignalSpy resets(behavior, &C_KVBehaviorDataInfoModel::Ret_ResetModel);
    behavior->AskModel(KVMODEL_BACKUP);
    behavior->AskModel(KVMODEL_RESTORE);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return models.size() == 2; }));
    // The backup answer comes first although both were requested together, because the restore
    // answer has to wait for the vaults.
    EXPECT_EQ(models.at(0), qMakePair(0, static_cast<void*>(nullptr)));
    EXPECT_EQ(models.at(1), qMakePair(1, static_cast<void*>(nullptr)));
    // The count equals one round over the restore roots, so the backup request asked the vaults
    // nothing.
    EXPECT_EQ(vaults.Asked().size(), GetBackupSelection()->GetVaults(1, KVCATEGORY_FILES).size())
        << "the emptiness questions are still asked";
    behavior->ResetModel(KVMODEL_BACKUP);
    behavior->ResetModel(KVMODEL_RESTORE);
    ASSERT_EQ(resets.count(), 2);
    EXPECT_FALSE(resets.at(0).at(1).toBool());
    EXPECT_FALSE(resets.at(1).at(1).toBool());
}

// Calls the two static decisions directly with made-up browsers and mail clients, so the result
// does not depend on the folders created in SetUp.
TEST_F(BehaviorDataInfoModel, MailAndBookmarkRootsFollowWhatThisComputerHas)
{
    using B = C_KVPrivateBehaviorDataInfoModel;
    const QStringList both = { "Mac Mail", "Mozilla Thunderbird" };
    struct Case {
        int32_t vault;
        QList<int> browsers;
        QStringList mailers;
        bool mask;
        bool backup;
    };
    // Some rows work as pairs. 101200 is wanted with both mail clients but not with Mac Mail
    // alone. With the mask flag set, 110200 is refused even with both clients, while 100000 is
    // still wanted with none.
    const Case backup[] = {
        { 101600, {}, both, false, true },
        { 110500, {}, { "Mozilla Thunderbird" }, false, false },
        { 101200, {}, both, false, true },
        { 110200, {}, both, true, false },
        { 101200, {}, { "Mac Mail" }, false, false },
        { 101100, {}, both, false, false },
        { 100005, {}, both, false, false },
        { 100009, { KVBROWSER_CHROME }, {}, false, true },
        { 100000, {}, {}, true, true },
    };
    for (const Case& c : backup)
        EXPECT_EQ(B::WantedForBackup(c.vault, c.browsers, c.mailers, c.mask), c.backup) << c.vault;
    // The restore side shows Mac Mail's data whether or not Mail is set up here.
    EXPECT_TRUE(B::WantedForRestore(11600, {}, true));
    EXPECT_TRUE(B::WantedForRestore(25000, {}, true));
    EXPECT_FALSE(B::WantedForRestore(11300, {}, true));
    EXPECT_TRUE(B::WantedForRestore(22000, {}, false));
    // With no browser 18000 is left out, whereas 18200 below is shown once Firefox is in the list.
    EXPECT_FALSE(B::WantedForRestore(18000, {}, false));
    EXPECT_TRUE(B::WantedForRestore(18200, { KVBROWSER_FIREFOX }, false));
}

} // namespace
