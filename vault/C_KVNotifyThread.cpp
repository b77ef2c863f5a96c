/*
 * Runs a thread that turns queued file-system notices into commands on the command bus. The
 * watcher feeds the notifier, run takes one notice at a time from it, and ProcessNotification
 * builds the records, asks the strategy and hands them to Send. SetSelection swaps the strategy
 * from outside under the mutex that run waits on. Init has to come before the thread starts, since
 * run returns at once without a watcher and a notifier.
 */
#include "vault/C_KVNotifyThread.h"

#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVNotifier.h"
#include "data/I_KVWatchFileSystem.h"
#include "data/s_KVNotification.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVStringUtils.h"

#include <QMutexLocker>

#include <memory>

namespace {
// The item at a watched path as the record of its local vault, the path made relative to that vault.
std::unique_ptr<I_KVDataInfo> MakeRecord(const QString& path, bool file, const QString& date)
{
    // FolderToVault rewrites the path it is given, so it works on a copy and has to run before
    // either record is made.
    QString relative = path;
    const int32_t vault = C_KVDataUtils::FolderToVault(relative);
    const QString applicationData = QStringLiteral("-");
    if (!file)
        return std::make_unique<C_KVDataFolderInfo>(relative, vault, applicationData);
    auto record = std::make_unique<C_KVDataFileInfo>(relative, vault, applicationData);
    record->SetDateLastModif(date);
    return record;
}
} // namespace

C_KVNotifyThread::C_KVNotifyThread() = default;

C_KVNotifyThread::~C_KVNotifyThread()
{
    // The flag comes before both wake-ups: run tests it again after leaving the notifier or the
    // wait.
    m_stop = true;
    if (m_notifier)
        m_notifier->Stop();
    {
        // Waking under the mutex closes the gap between run's test of the flag and its wait, where
        // a wake-up would be lost.
        QMutexLocker locker(&m_mutex);
        m_resumed.wakeAll();
    }
    wait();
    delete m_notifier;
    delete m_strategy;
}

bool C_KVNotifyThread::Init(I_KVWatchFileSystem* watcher)
{
    if (!watcher)
        return false;
    m_watcher = watcher;
    if (!m_notifier) {
        m_notifier = new C_KVNotifier;
        m_notifier->start(QThread::InheritPriority);
    }
    // The exclusions are set before this watcher is connected to the notifier.
    ApplySettings();
    return m_watcher->Init(m_notifier);
}

void C_KVNotifyThread::SetSelection(C_KVBackupStrategy* strategy)
{
    ApplySettings();
    if (!strategy)
        return;
    QMutexLocker locker(&m_mutex);
    m_paused = true;
    delete m_strategy;
    m_strategy = strategy;
    m_paused = false;
    m_resumed.wakeAll();
}

void C_KVNotifyThread::ApplySettings()
{
    if (!m_notifier)
        return;
    const I_KVCentreAccess* centre = GetCentreAccess();
    const bool hidden = centre && StrToBool(centre->GetConfValue(QStringLiteral("hidden")));
    const bool system = centre && StrToBool(centre->GetConfValue(QStringLiteral("system")));
    m_notifier->SetParam(hidden, system);
}

void C_KVNotifyThread::run()
{
    if (!m_watcher || !m_notifier)
        return;
    while (!m_stop) {
        std::unique_ptr<s_KVNotification> notice(m_notifier->GetNotification());
        if (!notice)
            break;
        {
            // The lock ends with this block: IsSelected takes the same non-recursive mutex, and
            // holding it into ProcessNotification would deadlock.
            QMutexLocker locker(&m_mutex);
            while (m_paused && !m_stop)
                m_resumed.wait(&m_mutex);
        }
        if (m_stop)
            break;
        ProcessNotification(notice.get());
    }
}

bool C_KVNotifyThread::IsSelected(const I_KVDataInfo* record)
{
    QMutexLocker locker(&m_mutex);
    return m_strategy && m_strategy->IsSelected(record);
}

void C_KVNotifyThread::ProcessNotification(const s_KVNotification* notice)
{
    if (!notice)
        return;
    const bool twoPaths = !notice->secondPath.isEmpty();
    // What no longer exists is taken for a folder, unless the other side is a file.
    const bool file = twoPaths ? IsFile(notice->secondPath) : IsFile(notice->path);
    QString date;
    if (file)
        GetFileModifTime(twoPaths ? notice->secondPath : notice->path, date);

    const std::unique_ptr<I_KVDataInfo> first = MakeRecord(notice->path, file, date);
    const std::unique_ptr<I_KVDataInfo> second = twoPaths ? MakeRecord(notice->secondPath, file, date) : nullptr;

    // With two paths the second decides. A selected item with a change other than a modification
    // sends both commands; an unselected one that was modified sends none.
    if (IsSelected(twoPaths ? second.get() : first.get()))
        Send(CMD_TOOL_FILE_CHANGED, notice->kind, first.get(), second.get());
    if (notice->kind != s_KVNotification::KIND_MODIFIED)
        Send(CMD_TOOL_TREE_CHANGED, notice->kind, first.get(), second.get());
}

void C_KVNotifyThread::Send(uint32_t id, int32_t kind, const I_KVDataInfo* first, const I_KVDataInfo* second)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr;
    if (!bus)
        return;
    const std::unique_ptr<I_KVCommand> command(KVNewCommand(id));
    if (!command)
        return;
    command->AddParam(static_cast<uint16_t>(kind));
    command->AddParam(static_cast<const I_KVSerialize*>(first));
    if (second)
        command->AddParam(static_cast<const I_KVSerialize*>(second));
    // The command and the records are freed once the send is over, so the bus must be done with
    // them when it returns.
    bus->SendCommand(command.get());
}
