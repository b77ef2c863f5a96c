/*
 * Links the restore engine to the Restore tab: engine signals arrive in slots here, which update
 * the view, its log and the footer, and carry the user's answers back to the engine. Init builds
 * the destination and category mirrors and then calls Connect, so it has to run before a restore
 * can be launched. During a run RestorationStarted zeroes the figures kept per category,
 * RestoreProgress replaces them, and RestorationEnded reads their sums for the closing report. The
 * view and the managers are looked up at each use and may be null, so they are tested before they
 * are used.
 */
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"

#include "behavior/C_KVBehaviorGeneral.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorRestore.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupRestoreQuestions.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"

namespace {

// The categories that get a mirror in Init and are reset by EmptyAllSelections; a category left
// out here takes part in neither.
const e_KVBackupCategory kCategories[]
    = { KVCATEGORY_DOCUMENTS, KVCATEGORY_PICTURES, KVCATEGORY_MUSIC, KVCATEGORY_MAIL, KVCATEGORY_FILES };

// Looked up afresh on each call and null when there is no manager, so callers test the result
// before using it.
C_KVBehaviorRestore* RestoreBehavior()
{
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    return manager ? manager->GetBehaviorRestore() : nullptr;
}

// An empty hash gives 0. The addition runs in the hash's own value type; the getters widen only
// the finished sum.
template <typename T> T Sum(const QHash<int, T>& hash)
{
    T sum = 0;
    for (const T value : hash)
        sum += value;
    return sum;
}

} // namespace

C_KVBackupRestorePanelBehavior::C_KVBackupRestorePanelBehavior()
    : C_KVBackupSaveRestoPanelBehavior(KVGUITYPE_RESTORE)
{
}

// The destination mirror lives as long as the controller; the category mirrors belong to the tiles.
C_KVBackupRestorePanelBehavior::~C_KVBackupRestorePanelBehavior()
{
    delete m_restoreConf;
}

// The cast gives null both when no panel is set and when the panel is of another type, so one null
// test covers both cases.
C_KVBackupRestorePanel* C_KVBackupRestorePanelBehavior::View() const
{
    return dynamic_cast<C_KVBackupRestorePanel*>(m_panel);
}

// Builds the mirrors first and connects last. The result is that of Connect, so on false the
// mirrors exist all the same.
bool C_KVBackupRestorePanelBehavior::Init()
{
    m_restoreConf = new C_KVBackupRestoreConf();
    // Load and Save both come before Connect, so a ConfUpdate signal raised by them does not reach
    // this controller.
    m_restoreConf->Load();
    m_restoreConf->Save();
    C_KVBackupRestorePanel* view = View();
    for (const e_KVBackupCategory category : kCategories) {
        auto* mirror = new C_KVBackupCategoryConf(KVSELECTMODE_RESTORE, category);
        // The tile owns its mirror from now on; a mirror without a tile stays with this controller.
        if (C_KVBackupEltPanel* tile = view ? view->GetRestoreEltPanel(category) : nullptr) {
            // With a folder and a non-empty path as the saved destination, the mail tile starts
            // disabled. A folder state with an empty path leaves it enabled.
            if (category == KVCATEGORY_MAIL && m_restoreConf->GetRestoreState() == KVRESTORECONF_FOLDER
                && !m_restoreConf->GetRestoreToPath().isEmpty())
                tile->SetGUIEnabled(false, true);
            tile->InitConf(mirror);
        } else {
            mirror->setParent(this);
        }
        m_categoryConf.insert(category, mirror);
        // Loaded only after the mirror has its owner and its place in the map, so code that reacts
        // to the load can already find it through m_categoryConf.
        mirror->Load();
    }
    return Connect();
}

// Without a restore or general behaviour this returns false with only the destination mirror
// connected.
bool C_KVBackupRestorePanelBehavior::Connect()
{
    bool ok = bool(
        connect(m_restoreConf, &C_KVBackupRestoreConf::ConfUpdate, this, &C_KVBackupRestorePanelBehavior::ConfUpdate));
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    C_KVBehaviorRestore* restore = manager ? manager->GetBehaviorRestore() : nullptr;
    C_KVBehaviorGeneral* general = manager ? manager->GetBehaviorGeneral() : nullptr;
    if (!restore || !general)
        return false;
    using R = C_KVBehaviorRestore;
    using B = C_KVBackupRestorePanelBehavior;
    // The connect call stands before "&& ok" on purpose: an earlier failure then does not
    // short-circuit the later connections, and the result still reports it.
    ok = bool(connect(restore, &R::RestorationStarted, this, &B::RestorationStarted)) && ok;
    ok = bool(connect(restore, &R::RestorationEnded, this, &B::RestorationEnded)) && ok;
    ok = bool(connect(restore, &R::RestoreProgress, this, &B::RestoreProgress)) && ok;
    ok = bool(connect(restore, &R::StartDataDownload, this, &B::StartDataDownload)) && ok;
    ok = bool(connect(restore, &R::ProgressDataDownload, this, &B::ProgressDataDownload)) && ok;
    ok = bool(connect(restore, &R::EndDataDownload, this, &B::EndDataDownload)) && ok;
    ok = bool(connect(restore, &R::AskForAlternativePath, this, &B::AskForAlternativePath)) && ok;
    ok = bool(connect(restore, &R::MessageResumeOrCancel, this, &B::MessageResumeOrCancel)) && ok;
    ok = bool(connect(restore, &R::AskForMailRestorationToContinue, this, &B::AskForMailRestorationToContinue)) && ok;
    // Queued, so the slot runs from the event loop and not inside the emitter's call; the slot may
    // open a message box that waits for the user.
    ok = bool(connect(
             general, &C_KVBehaviorGeneral::NetworkTypeChanged, this, &B::NetworkTypeChangedSlot, Qt::QueuedConnection))
        && ok;
    return ok;
}

// The tab is visible in exactly one state, and any other state hides it. On showing, the buttons,
// the destination settings and the tiles are brought up to date each time, as they may have
// changed while the tab was hidden.
void C_KVBackupRestorePanelBehavior::SetState(E_KVBackupGUIState state)
{
    C_KVBackupRestorePanel* view = View();
    if (!view)
        return;
    if (state != KVGUISTATE_RESTORE) {
        view->hide();
        return;
    }
    view->show();
    view->SetRestoreAllButtonEnabled(true);
    view->EnableRestoreButton();
    view->InitRestoConfig();
    view->UpdateGUIEltPanel();
}

void C_KVBackupRestorePanelBehavior::ConfUpdate()
{
    if (C_KVBackupRestorePanel* view = View())
        view->UpdateGUIConfigureValue();
}

// False means there is no destination mirror. True does not say that the engine ran, since Start
// is skipped when there is no restore behaviour.
bool C_KVBackupRestorePanelBehavior::LaunchRestoreCommand()
{
    if (!m_restoreConf) {
        kvbackup::LogErr(
            QStringLiteral("C_KVBackupRestorePanelBehavior::LaunchRestoreCommand > m_restoreConf is NULL"));
        return false;
    }
    // The notice waits until the user closes it, so the engine starts only afterwards. Its result
    // is not used: it informs and cannot stop the restore.
    RestorePopupNetworkType();
    if (C_KVBehaviorRestore* restore = RestoreBehavior())
        restore->Start();
    return true;
}

void C_KVBackupRestorePanelBehavior::RestorePopupNetworkType()
{
    C_KVBackupRestoreQuestions::ShowNetworkNotice(m_networkType);
}

// The type is stored even when no restore runs, so that the next LaunchRestoreCommand shows the
// notice that fits it. During a run a change shows the notice at once.
void C_KVBackupRestorePanelBehavior::NetworkTypeChangedSlot(e_KVNetworkType type)
{
    // A value outside 0 to 4 is dropped and the last known type stays: after 3, a 7 leaves
    // m_networkType at 3 and shows nothing.
    if (int(type) < 0 || int(type) > 4)
        return;
    m_networkType = type;
    if (m_restoreRunning)
        RestorePopupNetworkType();
}

// Sets mode 0 on each mirror and saves it, so the reset also reaches the stored settings.
// Categories without a mirror are skipped.
void C_KVBackupRestorePanelBehavior::EmptyAllSelections()
{
    for (const e_KVBackupCategory category : kCategories) {
        C_KVBackupCategoryConf* mirror = m_categoryConf.value(category);
        if (!mirror)
            continue;
        mirror->SetAutoManualMode(e_KVBackupAutoManualMode(0));
        mirror->Save();
    }
}

// This and the three getters below add up the latest figure of each category, so they give 0 until
// a category has reported.
quint64 C_KVBackupRestorePanelBehavior::GetRestoreTotalSize() const
{
    return Sum(m_totalSize);
}

quint64 C_KVBackupRestorePanelBehavior::GetRestoreCurrentSize() const
{
    return Sum(m_currentSize);
}

quint64 C_KVBackupRestorePanelBehavior::GetRestoreTotalNb() const
{
    return Sum(m_totalNb);
}

quint64 C_KVBackupRestorePanelBehavior::GetRestoreCurrentNb() const
{
    return Sum(m_currentNb);
}

// Reaches the main panel's controller through the manager and does nothing when either is missing.
// This is separate from Application()->SetGUIModalMode; the build-cache methods switch both.
void C_KVBackupRestorePanelBehavior::SetGUIModalMode(bool on)
{
    if (auto* main = m_manager
            ? dynamic_cast<C_KVBackupMainPanelBehavior*>(m_manager->GetBehaviorByType(KVGUITYPE_MAIN))
            : nullptr)
        main->SetGUIModalMode(on);
}

// Unlike Footer, this does not depend on the connection status.
void C_KVBackupRestorePanelBehavior::SetFooterSpeedText(const QString& text)
{
    if (auto* main = m_manager
            ? dynamic_cast<C_KVBackupMainPanelBehavior*>(m_manager->GetBehaviorByType(KVGUITYPE_MAIN))
            : nullptr)
        main->SetFooterSpeedLabelText(text);
}

// Sets the flag that makes NetworkTypeChangedSlot show its notice at once. The engine's own start
// signal goes to RestorationStarted, which does not touch this flag.
void C_KVBackupRestorePanelBehavior::RestoreStarted()
{
    m_restoreRunning = true;
    C_KVBackupGUI* gui = Application();
    if (C_KVBackupMainPanel* main = gui ? gui->GetMainPanel() : nullptr) {
        main->SetTabSaveButtonHidden(true);
        main->SetTabConfigButtonHidden(true);
    }
}

void C_KVBackupRestorePanelBehavior::RestoreEnded()
{
    m_restoreRunning = false;
    if (C_KVBackupRestorePanel* view = View())
        view->RestoreEnded();
}

// Only true runs RestoreStarted. Passing false informs the view but leaves m_restoreRunning as it
// is; RestoreEnded is what clears it.
void C_KVBackupRestorePanelBehavior::SetForceRestore(bool force)
{
    if (force)
        RestoreStarted();
    if (C_KVBackupRestorePanel* view = View())
        view->SetForceRestore(force);
}

// The popup does not block, so control returns to the caller while the interface stays modal. Each
// call needs a later LeaveModalBuildCache, or both modal modes stay on.
void C_KVBackupRestorePanelBehavior::EnterModalBuildCache()
{
    SetGUIModalMode(true);
    if (Application())
        Application()->SetGUIModalMode(true);
    if (C_KVBackupRestorePanel* view = View())
        view->PopupNonBlocking(tr("Retrieving data.\nPlease wait."));
}

// Undoes EnterModalBuildCache in reverse order: the popup goes first, then the two modal modes are
// released.
void C_KVBackupRestorePanelBehavior::LeaveModalBuildCache()
{
    if (C_KVBackupRestorePanel* view = View())
        view->PopupKill();
    SetGUIModalMode(false);
    if (Application())
        Application()->SetGUIModalMode(false);
}

// While the connection is not online the footer keeps what it shows. The callers here pass
// animation 2 for a download and 0 for analysing.
void C_KVBackupRestorePanelBehavior::Footer(const QString& text, int animation)
{
    if (!m_manager || m_manager->GetConnexionStatus() != KVNETSTATUS_ONLINE)
        return;
    C_KVBackupGUI* gui = Application();
    if (C_KVBackupMainPanel* main = gui ? gui->GetMainPanel() : nullptr) {
        main->SetAnimState(animation);
        main->SetFooterLabelText(text);
    }
}

// The log file is set up before its first line is added, and progress is enabled here because
// ProgressDataDownload ignores its signal otherwise.
void C_KVBackupRestorePanelBehavior::RestorationStarted()
{
    if (C_KVBackupRestorePanel* view = View()) {
        view->InitRestoreLogFile();
        view->AddFirstLogLine();
        view->SetEnabledProgress(true);
        view->RestoreStarted();
    }
    // Only the backup state is left for the restore state; a start in any other state does not
    // switch tabs.
    if (m_manager && m_manager->GetState() == KVGUISTATE_BACKUP)
        m_manager->SetState(KVGUISTATE_RESTORE);
    // Without this, figures of the last run would stay in the sums until each category reported
    // again.
    for (auto* hash : { &m_totalSize, &m_currentSize })
        for (auto it = hash->begin(); it != hash->end(); ++it)
            it.value() = 0;
    for (auto* hash : { &m_totalNb, &m_currentNb })
        for (auto it = hash->begin(); it != hash->end(); ++it)
            it.value() = 0;
}

// The figures are running totals per category, so insert replaces the old ones and does not add.
// Documents at 40 of 100 and pictures at 10 of 50 show 50 of 150; documents then reporting 60 of
// 100 gives 70 of 150. They are stored even when there is no view.
void C_KVBackupRestorePanelBehavior::RestoreProgress(
    e_KVBackupCategory category, ulong64 currentSize, ulong64 totalSize, ulong32 currentNb, ulong32 totalNb)
{
    m_currentSize.insert(category, currentSize);
    m_totalSize.insert(category, totalSize);
    m_currentNb.insert(category, currentNb);
    m_totalNb.insert(category, totalNb);
    C_KVBackupRestorePanel* view = View();
    if (!view)
        return;
    const quint64 total = GetRestoreTotalSize();
    const quint64 current = GetRestoreCurrentSize();
    const int totalCount = int(GetRestoreTotalNb());
    const int currentCount = int(GetRestoreCurrentNb());
    view->SetProgress(total, totalCount, current, currentCount);
    // The sizes are unsigned, so they are compared before subtracting: 120 done of 100 gives 0
    // left and not a huge wrapped number. The counts were made int, so a negative difference can
    // be raised to 0.
    if (view->IsStopDialogOpen())
        view->UpdateCancelDlg(
            current, currentCount, total > current ? total - current : 0, qMax(totalCount - currentCount, 0));
}

// Adds the bytes of the running download to the sum for display only: with 50 stored and 8
// downloaded the view gets 58. Nothing is stored, so repeated signals do not pile up.
void C_KVBackupRestorePanelBehavior::ProgressDataDownload(ulong64 current, ulong64)
{
    C_KVBackupRestorePanel* view = View();
    if (!view || !view->IsProgressEnabled())
        return;
    view->SetProgress(
        GetRestoreTotalSize(), int(GetRestoreTotalNb()), GetRestoreCurrentSize() + current, int(GetRestoreCurrentNb()));
    view->SetCurrentProgressBar(current);
}

// The name given to the log line is what EndDataDownload later uses to change that line's state,
// so both signals must carry the same name.
void C_KVBackupRestorePanelBehavior::StartDataDownload(const QString& name, e_KVRoot root, ulong64 size)
{
    Footer(tr("Recovery in progress"), 2);
    m_downloading = true;
    if (C_KVBackupRestorePanel* view = View())
        view->AddLogLine(name, size, KVRESTORESTATE_DOWNLOADING, long(root));
}

void C_KVBackupRestorePanelBehavior::EndDataDownload(const QString& name, e_KVRestoreDataResult result)
{
    // Error is the starting value, so a result that is neither restored nor kept is logged as an
    // error.
    e_KVBackupRestoreState state = KVRESTORESTATE_ERROR;
    if (result == KVRESTOREDATA_RESTORED)
        state = KVRESTORESTATE_RESTORED;
    else if (result == KVRESTOREDATA_KEPT)
        state = KVRESTORESTATE_PRESENT;
    if (C_KVBackupRestorePanel* view = View())
        view->ChgLogLineState(name, state, true, true);
    m_downloading = false;
    Footer(tr("Analysing files"), 0);
}

// Closes the log, resets the tab after a clean run and shows the report last. Without a view only
// the footer changes, and the selections and destination stay as they were.
void C_KVBackupRestorePanelBehavior::RestorationEnded(bool isCanceled)
{
    Footer(tr("Analysing files"), 0);
    C_KVBackupRestorePanel* view = View();
    if (!view)
        return;
    view->SetRestoreButtonEnabled(true);
    // The last line must be written before the log file is ended on the next line.
    view->AddLastLogLine(isCanceled);
    view->EndRestoreLogFile();
    view->SetEnabledProgress(false);
    view->HidePanelLog();
    view->RestoreEnded();
    // The folder is taken before a clean run puts the destination back, so that the report still
    // offers the restored files.
    const QString folder = m_restoreConf && m_restoreConf->GetRestoreState() == KVRESTORECONF_FOLDER
        ? m_restoreConf->GetRestoreToPath()
        : QString();
    // A clean run is one neither cancelled nor with files in the error log. After any other run
    // the selections and the destination are kept, so the user can launch the same restore again.
    if (!isCanceled && view->GetFilesInErrorLog() == 0) {
        EmptyAllSelections();
        view->SetRestoreButtonEnabled(false);
        view->ClearGUICustomPath();
        if (m_restoreConf) {
            m_restoreConf->SetRestoreState(KVRESTORECONF_ORIGIN);
            view->UpdateGUIConfigureValue();
            m_restoreConf->Save();
        }
    }
    // The sums still belong to this run, because they are zeroed only when the next one starts.
    view->EndRestoreDlg(GetRestoreCurrentSize(), int(GetRestoreCurrentNb()), folder);
}

// Waits for the user, then returns the message together with the answer, where true means cancel.
void C_KVBackupRestorePanelBehavior::MessageResumeOrCancel(e_KVRestoreMessage message)
{
    const bool cancel = C_KVBackupRestoreQuestions::AskResumeOrCancel(message);
    if (C_KVBehaviorRestore* restore = RestoreBehavior())
        restore->SetMessageReturn(message, cancel);
}

// An empty answer is passed on too; it stands for both a refusal and a cancelled folder choice.
void C_KVBackupRestorePanelBehavior::AskForAlternativePath(const QString& driveError)
{
    const QString answer = C_KVBackupRestoreQuestions::AskAlternativePath(driveError);
    if (C_KVBehaviorRestore* restore = RestoreBehavior())
        restore->SetAlternativePath(answer);
}

// True tells the engine to go on without the mail of the named clients.
void C_KVBackupRestorePanelBehavior::AskForMailRestorationToContinue(const QStringList& names)
{
    const bool goOn = C_KVBackupRestoreQuestions::AskMailRestoration(names);
    if (C_KVBehaviorRestore* restore = RestoreBehavior())
        restore->ContinueMailRestoration(goOn);
}
