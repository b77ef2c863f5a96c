/*
 * Builds the backup and restore tree models from the configured vault roots, filters those roots
 * by installed browsers and mail clients, and answers by signal. The backup model is built on the
 * spot and kept. A restore request goes to a worker that probes the vaults, then returns through a
 * queued call to fill the model, so m_backup and m_restore are touched on the behaviour's thread
 * alone. What the threads share is the list of waiting senders and the stop flag, which let the
 * destructor cut the probes short. Selections and category filters act on a model already built,
 * so AskModel comes first.
 */
#include "behavior/C_KVPrivateBehaviorDataInfoModel.h"

#include "behavior/I_KVDataModel.h"
#include "behavior/KVBridgeConverters.h"
#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "engine/I_KVBackupClientFactory.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "selection/I_KVMailClients.h"
#include "service/C_KVCookiesManager.h"

#include <QMetaType>

#include <thread>
#include <vector>

namespace {

// Compared whole and case-sensitively with the names getMailClients returns, so a different
// spelling hides the matching roots.
const char kMacMail[] = "Mac Mail";
const char kThunderbird[] = "Mozilla Thunderbird";

QList<int> InstalledBrowsers()
{
    QList<int> browsers;
    for (e_KVBrowser browser : C_KVCookiesManager::GetInstalledBrowsers())
        browsers << int(browser);
    return browsers;
}

// Counts as not masked when the application centre or its options are absent.
bool MaskThunderbird()
{
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    return options && options->GetBool(QStringLiteral("MASK_THUNDERBIRD"));
}

QList<int32_t> Roots(int mode)
{
    C_KVBackupSelection* selection = GetBackupSelection();
    return selection ? selection->GetVaults(mode, KVCATEGORY_FILES) : QList<int32_t>();
}

} // namespace

C_KVPrivateBehaviorDataInfoModel::C_KVPrivateBehaviorDataInfoModel()
{
    // Lets the enum travel as a signal argument over a queued connection.
    qRegisterMetaType<e_KVModelType>("e_KVModelType");
}

C_KVPrivateBehaviorDataInfoModel::~C_KVPrivateBehaviorDataInfoModel()
{
    // Raised before the lock is taken: a probe either registered earlier and is cancelled below,
    // or sees the flag in IsVaultEmpty and returns without sending.
    m_stopping = true;
    {
        // The senders live on the probing threads' stacks. Holding the mutex while cancelling
        // keeps them alive, since a probe needs the same mutex to unregister before it returns.
        QMutexLocker lock(&m_waitingMutex);
        for (C_KVCommandSynchrone* sender : m_waiting)
            sender->Cancel(sender->Identity());
    }
    // The workers use this object's members, so they must end before those are destroyed. Joining
    // outside the lock lets cancelled probes take it to unregister.
    m_workers.JoinAll();
}

// Gives the flag BuildBackupModel passes to AddVault. 101400 is added with true; 101100 is listed
// here too, but WantedForBackup refuses it, so that function does not add it.
bool C_KVPrivateBehaviorDataInfoModel::IsApplicationData(int32_t vault)
{
    switch (vault) {
    case 101100:
    case 101200:
    case 101300:
    case 101400:
    case 101500:
    case 101600:
    case 110100:
    case 110200:
    case 110300:
    case 110400:
    case 110500:
    case 100007:
    case 100008:
    case 100009:
        return true;
    default:
        return false;
    }
}

// Unlisted roots are shown. 100007 needs Firefox in the browser list, while 101200 needs
// Thunderbird among the mailers and the mask off, so an installed but masked Thunderbird still
// gives false.
bool C_KVPrivateBehaviorDataInfoModel::WantedForBackup(
    int32_t vault, const QList<int>& browsers, const QStringList& mailers, bool maskThunderbird)
{
    switch (vault) {
    case 100005:
    case 101100:
    case 101300:
    case 101500:
    case 110100:
    case 110300:
    case 110400:
        return false;
    case 100007:
        return browsers.contains(KVBROWSER_FIREFOX);
    case 100008:
        return browsers.contains(KVBROWSER_SAFARI);
    case 100009:
        return browsers.contains(KVBROWSER_CHROME);
    case 101600:
    case 110500:
        return mailers.contains(QLatin1String(kMacMail));
    case 101200:
    case 110200:
        return !maskThunderbird && mailers.contains(QLatin1String(kThunderbird));
    default:
        return true;
    }
}

// Unlike the backup rule, this takes no mail client list: 11300 and 22000 depend on the mask
// alone, so they can be shown on a machine without Thunderbird. Emptiness is judged separately in
// TestRestoreRoots.
bool C_KVPrivateBehaviorDataInfoModel::WantedForRestore(int32_t vault, const QList<int>& browsers, bool maskThunderbird)
{
    switch (vault) {
    case 18000:
    case 18100:
    case 11100:
    case 23000:
    case 11200:
    case 21000:
    case 11400:
    case 24000:
        return false;
    case 18200:
        return browsers.contains(KVBROWSER_FIREFOX);
    case 18300:
        return browsers.contains(KVBROWSER_SAFARI);
    case 18400:
        return browsers.contains(KVBROWSER_CHROME);
    case 11300:
    case 22000:
        return !maskThunderbird;
    default:
        return true;
    }
}

I_KVDataModel* C_KVPrivateBehaviorDataInfoModel::CreateModel()
{
    I_KVBackupClientFactory* factory = GetKVBackupFactory();
    QObject* made = factory ? factory->CreateDataModel() : nullptr;
    // The factory hands back a plain QObject, so the cast checks that it really is a data model;
    // an object of another kind is deleted here because nobody else would own it.
    auto* model = dynamic_cast<I_KVDataModel*>(made);
    if (!model)
        delete made;
    return model;
}

// The caller owns the result. Without a model the loop adds nothing and null is returned.
I_KVDataModel* C_KVPrivateBehaviorDataInfoModel::BuildBackupModel()
{
    I_KVDataModel* model = CreateModel();
    const QList<int> browsers = InstalledBrowsers();
    I_KVMailClients* clients = GetMailClients();
    const QStringList mailers = clients ? clients->getMailClients() : QStringList();
    const bool mask = MaskThunderbird();
    for (int32_t vault : Roots(KVSELECTMODE_BACKUP))
        if (model && WantedForBackup(vault, browsers, mailers, mask))
            model->AddVault(vault, -1, IsApplicationData(vault));
    return model;
}

// Lends the pointer without giving up ownership; null for an unknown type or a model not yet
// built.
I_KVDataModel* C_KVPrivateBehaviorDataInfoModel::Model(int type) const
{
    return type == KVMODEL_BACKUP ? m_backup.get() : type == KVMODEL_RESTORE ? m_restore.get() : nullptr;
}

void C_KVPrivateBehaviorDataInfoModel::AskModel(e_KVModelType type)
{
    if (type == KVMODEL_BACKUP) {
        // Later requests get the same object with its current selection; the empty selection is
        // set on first creation. The signal may carry null if no model could be made.
        if (!m_backup) {
            m_backup.reset(BuildBackupModel());
            if (m_backup)
                m_backup->SetSelection(StructToSelection(s_KVDataSelection()));
        }
        emit Ret_AskModel(type, m_backup.get());
    } else if (type == KVMODEL_RESTORE) {
        TestRestoreRoots(kAskModel);
    }
}

void C_KVPrivateBehaviorDataInfoModel::ResetModel(e_KVModelType type)
{
    if (type == KVMODEL_BACKUP) {
        if (!m_backup) {
            emit Ret_ResetModel(type, false);
            return;
        }
        // The old object is destroyed by the next line, so pointers received from an earlier
        // Ret_AskModel end here and must be asked for again.
        m_backup->Reset();
        m_backup.reset(BuildBackupModel());
        emit Ret_ResetModel(type, true);
    } else if (type == KVMODEL_RESTORE) {
        // Checked again in FillRestoreModel, because an earlier request still in progress may
        // replace the model or leave none before the probes finish.
        if (!m_restore) {
            emit Ret_ResetModel(type, false);
            return;
        }
        TestRestoreRoots(kResetModel);
    }
}

void C_KVPrivateBehaviorDataInfoModel::TestRestoreRoots(e_Reply reply)
{
    // Read on the caller's thread and copied into the worker, which then needs no access to the
    // selection, browser or option services.
    const QList<int32_t> vaults = Roots(KVSELECTMODE_RESTORE);
    const QList<int> browsers = InstalledBrowsers();
    const bool mask = MaskThunderbird();
    m_workers.Run([this, reply, vaults, browsers, mask] {
        // Every root at once: a root that does not answer costs its time-out once, not once per root.
        std::vector<char> empty(size_t(vaults.size()), 0);
        // The threads write into the vector declared above through a reference, each to its own
        // element. Elements of type char are separate memory locations, whereas vector<bool> packs
        // its bits and would make these writes collide.
        std::vector<std::thread> tests;
        tests.reserve(size_t(vaults.size()));
        for (int i = 0; i < vaults.size(); ++i)
            tests.emplace_back([this, &empty, &vaults, i] { empty[size_t(i)] = IsVaultEmpty(vaults.at(i)) ? 1 : 0; });
        // Every probe has to end before the results are read and before the locals it refers to go
        // out of scope.
        for (std::thread& test : tests)
            test.join();
        QList<int32_t> shown;
        for (int i = 0; i < vaults.size(); ++i)
            if (WantedForRestore(vaults.at(i), browsers, mask) && !empty[size_t(i)])
                shown << vaults.at(i);
        // Queued on this object, so the model is filled on its thread; Qt drops the call if the
        // object is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, reply, shown] { FillRestoreModel(reply, shown); }, Qt::QueuedConnection);
    });
}

void C_KVPrivateBehaviorDataInfoModel::FillRestoreModel(e_Reply reply, const QList<int32_t>& shown)
{
    // Collects workers that have ended, so repeated requests do not pile them up until the
    // destructor.
    m_workers.JoinFinished();
    if (reply == kAskModel) {
        // The old model is destroyed before its successor is created, so the two do not exist
        // together.
        m_restore.reset();
        m_restore.reset(CreateModel());
    } else if (!m_restore) {
        emit Ret_ResetModel(KVMODEL_RESTORE, false);
        return;
    } else {
        // A reset keeps the same object and refills it, so pointers handed out earlier stay valid,
        // unlike a reset of the backup model.
        m_restore->Reset();
    }
    if (m_restore)
        for (int32_t vault : shown)
            m_restore->AddVault(vault, -1, false);
    if (reply == kAskModel) {
        if (m_restore)
            m_restore->SetSelection(StructToSelection(s_KVDataSelection()));
        emit Ret_AskModel(KVMODEL_RESTORE, m_restore.get());
    } else {
        emit Ret_ResetModel(KVMODEL_RESTORE, true);
    }
}

// Blocks its thread for up to kEmptyTimeoutMs, which is why it runs on the probing threads. A
// time-out, a cancel or a failed status gives false, so a root in doubt is still shown.
bool C_KVPrivateBehaviorDataInfoModel::IsVaultEmpty(int32_t vault)
{
    C_KVCommandSynchrone sender;
    {
        QMutexLocker lock(&m_waitingMutex);
        if (m_stopping)
            return false;
        m_waiting.push_back(&sender);
    }
    C_KVCommand ask(CMD_TOOL_ASK_VAULT_ISEMPTY);
    ask.AddParam(vault);
    I_KVCommand* reply = nullptr;
    const bool answered = sender.Send(&ask, CMD_TOOL_RET_VAULT_ISEMPTY, reply, kEmptyTimeoutMs);
    {
        // The sender is a local, so its address must leave the list before the function returns.
        QMutexLocker lock(&m_waitingMutex);
        m_waiting.remove(&sender);
    }
    // Takes ownership of the reply, so each return below deletes it.
    std::unique_ptr<I_KVCommand> owned(reply);
    if (!answered || !reply)
        return false;
    uint16_t status = 0;
    bool empty = false;
    reply->GetParam(0, &status);
    if (status != 0)
        return false;
    reply->GetParam(1, &empty);
    return empty;
}

// Without a model the answer is an empty selection; an unknown type gets no answer.
void C_KVPrivateBehaviorDataInfoModel::AskCurrentSelection(e_KVModelType type)
{
    if (type != KVMODEL_BACKUP && type != KVMODEL_RESTORE)
        return;
    I_KVDataModel* model = Model(type);
    emit Ret_AskCurrentSelection(type, model ? SelectionToStruct(model->GetSelection()) : s_KVDataSelection());
}

// Dropped silently when the model has not been built.
void C_KVPrivateBehaviorDataInfoModel::SetCurrentSelection(e_KVModelType type, s_KVDataSelection selection)
{
    if (I_KVDataModel* model = Model(type))
        model->SetSelection(StructToSelection(selection));
}

// An exclusion alone makes the selection non-empty. A missing model is reported as empty.
void C_KVPrivateBehaviorDataInfoModel::IsSelectionEmpty(e_KVModelType type)
{
    I_KVDataModel* model = Model(type);
    const s_KVDataSelection selection = model ? SelectionToStruct(model->GetSelection()) : s_KVDataSelection();
    emit Ret_IsSelectionEmpty(type, selection.included.isEmpty() && selection.excluded.isEmpty());
}

void C_KVPrivateBehaviorDataInfoModel::ResetBackupCategorySelection()
{
    if (m_backup)
        m_backup->ResetCategoryFilters();
}

// Filters add up; to replace the current ones, call ResetBackupCategorySelection first. The call
// does nothing until the backup model exists.
void C_KVPrivateBehaviorDataInfoModel::AddBackupCategory(e_KVBackupCategory category)
{
    C_KVBackupSelection* selection = GetBackupSelection();
    if (m_backup && selection)
        m_backup->AddCategoryFilter(selection->GetFilterAuto(category));
}

void C_KVPrivateBehaviorDataInfoModel::UIConnected() { }
