/*
 * Keeps a list of upload entries and has the Backup panel draw it as a log. An announced file is
 * queued as pending, found again by its id when its upload starts and ends, and then stays as a
 * finished line until later uploads push it out. The list owns its entries through raw pointers,
 * so taking one out also means deleting it. Redraws are spaced by a timer, except at the end of a
 * run, which drops the pending entries and redraws immediately. Init has to run first, since it
 * connects the signals that drive the rest.
 */
#include "gui/backup/C_KVBackupSavePanelBehavior.h"

#include "behavior/C_KVBehaviorGeneral.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorSave.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/widgets/C_KVMessageBox.h"

namespace {

// BackupQueueDeleteOlder compares the first two limits with the index of the upload that has just
// ended, not with the length of the queue.
constexpr int kKeptFinished = 50;
constexpr int kDropAbove = 100;
constexpr int kDropBlock = 10;
constexpr int kRefreshMs = 100;

} // namespace

C_KVBackupSavePanelBehavior::C_KVBackupSavePanelBehavior()
    : C_KVBackupSaveRestoPanelBehavior(KVGUITYPE_SAVE)
{
    // One shot per waiting redraw: Refresh starts the timer again when another change comes too
    // soon.
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &C_KVBackupSavePanelBehavior::RefreshNow);
}

C_KVBackupSavePanelBehavior::~C_KVBackupSavePanelBehavior()
{
    // The queue holds plain pointers, which QList does not delete by itself.
    DeleteBackupQueue();
}

C_KVBackupSavePanel* C_KVBackupSavePanelBehavior::View() const
{
    // Null without a panel or with one of another class, so callers test the result.
    return dynamic_cast<C_KVBackupSavePanel*>(m_panel);
}

C_KVBackupMainPanelBehavior* C_KVBackupSavePanelBehavior::Main() const
{
    // The cast checks nothing: the behaviour registered as KVGUITYPE_MAIN has to be a
    // C_KVBackupMainPanelBehavior. A null from the lookup stays null.
    return m_manager ? static_cast<C_KVBackupMainPanelBehavior*>(m_manager->GetBehaviorByType(KVGUITYPE_MAIN))
                     : nullptr;
}

bool C_KVBackupSavePanelBehavior::Online() const
{
    return m_manager && m_manager->GetConnexionStatus() == KVNETSTATUS_ONLINE;
}

bool C_KVBackupSavePanelBehavior::UnlimitedPause()
{
    // Without a GUI centre there is no setting to read, and the answer is false.
    return GetGUICenter() && StrToBool(GetGUICenter()->GetConf(QStringLiteral("unlimited_pause_active")));
}

void C_KVBackupSavePanelBehavior::CheckSpace() const
{
    if (C_KVBackupMainPanelBehavior* main = Main())
        main->CheckAvailableSpace();
}

void C_KVBackupSavePanelBehavior::SetState(E_KVBackupGUIState state)
{
    if (m_panel)
        m_panel->setVisible(state == KVGUISTATE_BACKUP);
}

bool C_KVBackupSavePanelBehavior::Init()
{
    auto* view = dynamic_cast<C_KVBackupSavePanel*>(m_panel);
    // Walks the enum by number, so a category gets a mirror only if its value lies between
    // documents and files.
    for (int category = KVCATEGORY_DOCUMENTS; category <= KVCATEGORY_FILES; ++category) {
        auto* mirror = new C_KVBackupCategoryConf(KVSELECTMODE_BACKUP, e_KVBackupCategory(category));
        // The tile owns its mirror from now on; a mirror without a tile stays with this controller.
        if (C_KVBackupEltPanel* tile = view ? view->GetSaveEltPanel(e_KVBackupCategory(category)) : nullptr)
            tile->InitConf(mirror);
        else
            mirror->setParent(this);
        // Kept here as well, whoever owns the mirror, since SetGlobalAutomaticMode looks it up by
        // category.
        m_categoryConf.insert(e_KVBackupCategory(category), mirror);
        mirror->Load();
    }
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    C_KVBehaviorSave* save = core ? core->GetBehaviorSave() : nullptr;
    C_KVBehaviorGeneral* general = core ? core->GetBehaviorGeneral() : nullptr;
    // The mirrors are already made and loaded at this point; a failure here leaves just the
    // signals unconnected.
    if (!save || !general)
        return false;
    // Each successful connection adds one. A failed one does not stop those after it, but the sum
    // then misses 8 and Init returns false. Adding or removing a connection means changing that 8
    // too.
    int made = 0;
    // The two run signals use the default connection type, so their slots are called directly when
    // the signal is emitted in this object's thread. The six below are queued: their slots run
    // later, from the event loop, and their argument types have to be known to Qt's meta-object
    // system.
    made += bool(connect(save, &C_KVBehaviorSave::BackupStarted, this, &C_KVBackupSavePanelBehavior::BackupStarted));
    made += bool(connect(save, &C_KVBehaviorSave::BackupEnded, this, &C_KVBackupSavePanelBehavior::BackupEnded));
    made += bool(connect(save, &C_KVBehaviorSave::StartUpdateUpload, this,
        &C_KVBackupSavePanelBehavior::StartUpdateUpload, Qt::QueuedConnection));
    made += bool(connect(
        save, &C_KVBehaviorSave::StartUpload, this, &C_KVBackupSavePanelBehavior::StartUpload, Qt::QueuedConnection));
    made += bool(connect(
        save, &C_KVBehaviorSave::EndUpload, this, &C_KVBackupSavePanelBehavior::EndUpload, Qt::QueuedConnection));
    made += bool(connect(save, &C_KVBehaviorSave::ProgressUpload, this, &C_KVBackupSavePanelBehavior::ProgressUpload,
        Qt::QueuedConnection));
    made += bool(connect(save, &C_KVBehaviorSave::AddDataToUpload, this, &C_KVBackupSavePanelBehavior::AddDataToUpload,
        Qt::QueuedConnection));
    made += bool(connect(general, &C_KVBehaviorGeneral::NetworkTypeChanged, this,
        &C_KVBackupSavePanelBehavior::NetworkTypeChangedSlot, Qt::QueuedConnection));
    return made == 8;
}

// Spaces the redraws without losing the last change. The first call, or one at least 100 ms after
// the last redraw, draws immediately. A call 30 ms after it starts the timer for the remaining 70
// ms, and further calls until then join that same redraw.
void C_KVBackupSavePanelBehavior::Refresh(int first)
{
    // Remembered by id because the index can shift before the redraw. A call with -1 keeps the
    // entry chosen by an earlier call that is still waiting.
    if (first >= 0 && first < m_queue.size())
        m_refreshAround = m_queue[first]->id;
    m_refreshPending = true;
    const qint64 since = m_lastRefresh.isValid() ? m_lastRefresh.elapsed() : kRefreshMs;
    if (since >= kRefreshMs) {
        RefreshNow();
        return;
    }
    // A running timer is left alone; restarting it on each change would put the redraw off for as
    // long as changes keep coming.
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start(int(kRefreshMs - since));
}

void C_KVBackupSavePanelBehavior::RefreshNow()
{
    // Refresh and BackupEnded also call this directly, so a shot still due is cancelled to avoid a
    // second redraw.
    m_refreshTimer.stop();
    // Gives -1 when no entry was chosen, or when the chosen one has left the queue since.
    const int first = m_refreshAround != 0 ? BackupQueueFindById(m_refreshAround) : -1;
    m_refreshAround = 0;
    m_refreshPending = false;
    m_lastRefresh.start();
    if (C_KVBackupSavePanel* view = View())
        view->LogGuiRefresh(first, &m_queue);
}

void C_KVBackupSavePanelBehavior::AddDataToUpload(ulong64 id, e_KVRoot root, const QString& name, ulong64 size)
{
    BackupQueueEnqueue(id, name, long(root), size, KVSAVESTATE_PENDING);
    Refresh(-1);
    CheckSpace();
}

// Sets just the flag, which EndUpload reads to choose between updated and added, so it has to
// arrive before the upload's end to count.
void C_KVBackupSavePanelBehavior::StartUpdateUpload(ulong64 id)
{
    const int index = BackupQueueFindById(id);
    if (index != -1)
        m_queue[index]->update = true;
}

void C_KVBackupSavePanelBehavior::StartUpload(ulong64 id)
{
    C_KVBackupMainPanelBehavior* main = Main();
    if (main && main->m_panel && Online()) {
        main->SetAnimState(3);
        main->SetFooterLabelText(tr("Backup in progress"));
    }
    // The footer above changes even for an id that is not in the queue; only the log needs the
    // entry.
    const int index = BackupQueueFindById(id);
    if (index == -1)
        return;
    // Once out of the pending state, the entry no longer counts in QueueGetPendingSize and is
    // spared by BackupQueueRemoveQueuedElements.
    BackupQueueSetState(index, KVSAVESTATE_UPLOADING);
    BackupQueueSetDate(index, QDateTime::currentDateTime());
    Refresh(index);
}

void C_KVBackupSavePanelBehavior::ProgressUpload(ulong64 id, ulong64 done, ulong64 total)
{
    Q_UNUSED(id);
    // The bar shown may still be that of the upload before: the refresh brings this one's.
    if (m_refreshPending)
        return;
    if (C_KVBackupSavePanel* view = View())
        view->SetCurrentProgressBar(done, total);
}

void C_KVBackupSavePanelBehavior::EndUpload(ulong64 id, bool ok, ulong64 size)
{
    const int index = BackupQueueFindById(id);
    if (index == -1) {
        kvbackup::LogErr("C_KVBackupLogBehavior::EndUpload() > CMD_TOOL_RET_BACKUP_FILE idx -1");
    } else {
        st_BackupSaveQueueElt* entry = m_queue[index];
        entry->size = size;
        // Failure is tested first: an update that fails ends as skipped.
        entry->state = !ok ? KVSAVESTATE_SKIPPED : entry->update ? KVSAVESTATE_UPDATED : KVSAVESTATE_ADDED;
        // Called before the date changes, so the entry handed over has its final size and state
        // but still its earlier date, normally that of the upload's start.
        if (C_KVBackupSavePanel* view = View())
            view->AddLogLineToFile(entry);
        entry->date = QDateTime::currentDateTime();
        // Runs after the state is final, since an entry still uploading at this index would stop
        // the trimming at once. It can shift or delete entries, so neither index nor entry may be
        // used after it, and the redraw is asked for with -1.
        BackupQueueDeleteOlder(index);
        Refresh(-1);
    }
    // Entries that are uploading do not count here, so the footer goes back to analysing once
    // nothing waits to start.
    int pending = 0;
    QueueGetPendingSize(pending);
    C_KVBackupMainPanelBehavior* main = Main();
    if (pending == 0 && main && Online()) {
        main->SetAnimState(0);
        main->SetFooterLabelText(tr("Analysing files"));
    }
}

void C_KVBackupSavePanelBehavior::BackupStarted()
{
    m_running = true;
    // The announcement is made once per controller. A start with nothing selected leaves the flag
    // set for a later one, while a start under unlimited pause uses it up silently.
    if (m_firstStartPending && !IsSelectionEmpty()) {
        if (!UnlimitedPause()) {
            QString text = tr("Backup started");
            if (m_networkType == KVNETTYPE_3G)
                text = tr("Backup started in 3G");
            else if (m_networkType == KVNETTYPE_ROAMING)
                text = tr("Backup started in 3G Roaming");
            C_KVBackupMainPanelBehavior* main = Main();
            if (main && main->m_panel)
                main->m_panel->showSystrayBalloon(
                    GetGUICenter() ? GetGUICenter()->GetApplicationName() : QString(), text);
            BackupPopupNetworkType();
        }
        m_firstStartPending = false;
    }
    CheckSpace();
}

void C_KVBackupSavePanelBehavior::NetworkTypeChangedSlot(e_KVNetworkType type)
{
    // Larger values are ignored, and the last accepted type stays in force.
    if (int(type) > int(KVNETTYPE_ROAMING))
        return;
    m_networkType = type;
    // Outside a run the type is just stored, ready for the message of the first start.
    if (!IsSelectionEmpty() && !UnlimitedPause() && m_running)
        BackupPopupNetworkType();
}

// Warns on 3G and roaming, each with its own switch, text and pair of limits; on another network
// type it returns without a message.
void C_KVBackupSavePanelBehavior::BackupPopupNetworkType()
{
    QString flag;
    QString text;
    QString sizeKey;
    QString dayKey;
    if (m_networkType == KVNETTYPE_3G) {
        flag = QStringLiteral("SHOW_POPUP_ON_3G_DETECTION");
        text = QStringLiteral("IDTS_3G MODE BACKUP START MESSAGE");
        sizeKey = QStringLiteral("max_size_type3");
        dayKey = QStringLiteral("max_24hours_size_type3");
    } else if (m_networkType == KVNETTYPE_ROAMING) {
        flag = QStringLiteral("SHOW_POPUP_ON_3G_ROAMING_DETECTION");
        text = QStringLiteral("IDTS_3G ROAMING MODE BACKUP START MESSAGE");
        sizeKey = QStringLiteral("max_size_type4");
        dayKey = QStringLiteral("max_24hours_size_type4");
    } else {
        return;
    }
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre || !centre->GetBool(flag))
        return;
    const qint64 size = KVStrToInt(centre->GetConf(sizeKey));
    const qint64 day = KVStrToInt(centre->GetConf(dayKey));
    // A limit of -1 in either place suppresses the warning. Other negative values are shown as 0
    // through qMax below.
    if (size == -1 || day == -1)
        return;
    QString message = centre->GetString(text);
    message.replace(QLatin1String("%1"), SizeToString(quint64(qMax<qint64>(0, size)), KVSIZE_DIGIT_3));
    message.replace(QLatin1String("%2"), SizeToString(quint64(qMax<qint64>(0, day)), KVSIZE_DIGIT_3));
    C_KVMessageBox box(400, 20);
    box.SetSkin(kvbackup::Pixmap(QStringLiteral("IDRSC_GUI_MessageBox")), C_KVPanelBorder(5, 5, 5, 5));
    box.SetText(message, KVMSGBOX_WARNING);
    box.EnableTimer(false, QString(), 0);
    box.AddButton(tr("Ok"), 40);
    box.ShowPopup();
}

void C_KVBackupSavePanelBehavior::BackupEnded()
{
    m_running = false;
    // Has to come before the redraw, which would otherwise show the pending lines again. Finished
    // and uploading entries stay in the log.
    BackupQueueRemoveQueuedElements();
    // At once, so that a refresh still due from the last upload cannot bring its pending line back.
    RefreshNow();
    if (C_KVBackupSavePanel* view = View())
        view->SetNoRemainingFiles();
    C_KVBackupMainPanelBehavior* main = Main();
    if (!UnlimitedPause() && main && Online()) {
        main->SetFooterLabelText(tr("Analysing files"));
        main->SetAnimState(0);
    }
}

void C_KVBackupSavePanelBehavior::SetGlobalAutomaticMode(bool automatic)
{
    m_automatic = automatic;
    // The choice is stored even without a panel, but the mirrors are then left as they are.
    if (!View())
        return;
    const bool music = kvbackup::Switch(QStringLiteral("BACKUP_MUSIC_IN_AUTOMATIC"));
    for (int category = KVCATEGORY_DOCUMENTS; category <= KVCATEGORY_FILES; ++category) {
        C_KVBackupCategoryConf* mirror = m_categoryConf.value(e_KVBackupCategory(category));
        if (!mirror)
            continue;
        // With automatic off, the mode is 0 for each category. With it on, documents and pictures
        // become automatic, music automatic or 0 depending on the switch, and the rest manual.
        int mode = 0;
        if (automatic) {
            if (category == KVCATEGORY_DOCUMENTS || category == KVCATEGORY_PICTURES)
                mode = KVSELECT_AUTOMATIC;
            else if (category == KVCATEGORY_MUSIC)
                mode = music ? KVSELECT_AUTOMATIC : 0;
            else
                mode = KVSELECT_MANUAL;
        }
        mirror->SetAutoManualMode(e_KVBackupAutoManualMode(mode));
        mirror->Save();
    }
}

void C_KVBackupSavePanelBehavior::SetAutomaticSelection(bool automatic)
{
    Q_UNUSED(automatic);
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    if (C_KVBehaviorSave* save = core ? core->GetBehaviorSave() : nullptr)
        save->Start();
}

void C_KVBackupSavePanelBehavior::ResetNumberAndSize()
{
    if (C_KVBackupSavePanel* view = View())
        view->ResetNumberAndSize();
}

void C_KVBackupSavePanelBehavior::SetCleanupEnabled(bool enabled)
{
    // The meaning is turned round: the panel takes whether to grey the button, not whether to
    // enable it.
    if (m_panel)
        m_panel->GreyCleanUp(!enabled);
}

void C_KVBackupSavePanelBehavior::SetShowSavedFilesEnabled(bool enabled)
{
    if (C_KVBackupSavePanel* view = View())
        view->SetShowSavedFilesEnabled(enabled);
}

quint64 C_KVBackupSavePanelBehavior::QueueGetPendingSize(int& count) const
{
    // Reset here, so the caller's old value does not matter. With two pending entries of sizes 10
    // and 20 and an uploading one of 5, count becomes 2 and the result 30.
    count = 0;
    quint64 size = 0;
    for (const st_BackupSaveQueueElt* entry : m_queue)
        if (entry->state == KVSAVESTATE_PENDING) {
            ++count;
            size += entry->size;
        }
    return size;
}

void C_KVBackupSavePanelBehavior::BackupQueueEnqueue(
    quint64 id, const QString& name, long root, quint64 size, e_KVBackupSaveState state)
{
    // In m_refreshAround 0 stands for no entry, so an entry with that id could not be told from
    // none.
    if (id == 0)
        return;
    auto* entry = new st_BackupSaveQueueElt;
    entry->id = id;
    entry->name = name;
    entry->root = root;
    entry->size = size;
    entry->state = state;
    entry->date = QDateTime::currentDateTime();
    // Appended, so the oldest entry comes first, which the trimming from the front relies on.
    m_queue << entry;
}

int C_KVBackupSavePanelBehavior::BackupQueueFindById(quint64 id) const
{
    for (int i = 0; i < m_queue.size(); ++i)
        if (m_queue[i]->id == id)
            return i;
    return -1;
}

int C_KVBackupSavePanelBehavior::BackupQueueFindByState(e_KVBackupSaveState state) const
{
    for (int i = 0; i < m_queue.size(); ++i)
        if (m_queue[i]->state == state)
            return i;
    return -1;
}

void C_KVBackupSavePanelBehavior::BackupQueueSetState(int index, e_KVBackupSaveState state)
{
    // Also covers the -1 of a search that found nothing.
    if (index >= 0 && index < m_queue.size())
        m_queue[index]->state = state;
}

void C_KVBackupSavePanelBehavior::BackupQueueSetDate(int index, const QDateTime& date)
{
    if (index >= 0 && index < m_queue.size())
        m_queue[index]->date = date;
}

// Deletes from the front while index stays fixed, so each deletion moves the next entry into that
// position. With index 51 and a pending entry at 52, one deletion brings the pending entry to 51
// and the loop ends. With nothing after 51, it ends because the queue is then 51 long.
void C_KVBackupSavePanelBehavior::BackupQueueDeleteOlder(int index)
{
    if (index > kKeptFinished) {
        while (index < m_queue.size() && m_queue[index]->state != KVSAVESTATE_PENDING
            && m_queue[index]->state != KVSAVESTATE_UPLOADING)
            delete m_queue.takeFirst();
    }
    // Tests the index as passed in, whatever the loop above removed: 101 or more takes up to ten
    // further entries from the front.
    if (index > kDropAbove)
        BackupQueueDequeue(kDropBlock);
}

void C_KVBackupSavePanelBehavior::BackupQueueDequeue(int count)
{
    const int dropped = qMin(count, m_queue.size());
    for (int i = 0; i < dropped; ++i)
        delete m_queue.takeFirst();
    // The view gets the number really removed: asked for 10 with 4 in the queue, it is passed 4.
    if (C_KVBackupSavePanel* view = View())
        view->DecrementLogGuiPointer(dropped);
}

void C_KVBackupSavePanelBehavior::BackupQueueRemoveQueuedElements()
{
    // Goes backwards so that taking an entry out does not shift those still to be checked.
    for (int i = m_queue.size() - 1; i >= 0; --i)
        if (m_queue[i]->state == KVSAVESTATE_PENDING)
            delete m_queue.takeAt(i);
}

void C_KVBackupSavePanelBehavior::DeleteBackupQueue()
{
    while (!m_queue.isEmpty())
        delete m_queue.takeLast();
}
