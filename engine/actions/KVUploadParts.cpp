/*
 * Packs and unpacks the tag of an accepted item and gives upload code its way to the centre, the
 * scheduler and the record of the interrupted upload. Each of these is looked up on every call,
 * and an absent one yields an empty text, false or, for the record, the pointer last given to
 * UseCurrentUpload.
 */
#include "engine/actions/KVUploadParts.h"

#include "core/command/I_KVCommandSwitch.h"
#include "core/command/I_KVScheduler.h"
#include "engine/C_KVBackupCore.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVStringUtils.h"

#include <QStringList>
#include <QThread>

s_KVUploadTag s_KVUploadTag::Parse(const QString& applicationData)
{
    s_KVUploadTag tag;
    const QStringList fields = applicationData.split(QLatin1Char('|'));
    if (!fields.isEmpty())
        tag.selection = static_cast<int32_t>(KVStrToInt(fields.at(0)));
    if (fields.size() > 1)
        tag.fileID = fields.at(1).toULongLong();
    if (fields.size() > 2)
        tag.changed = StrToBool(fields.at(2));
    return tag;
}

// Build("7", 42, true) gives "7|42|1". The previous text must hold the selection alone: fields
// added behind an older tag would lie past the third, where Parse does not look.
QString s_KVUploadTag::Build(const QString& previous, uint64_t fileID, bool changed)
{
    return previous + QLatin1Char('|') + QString::number(fileID) + QLatin1Char('|')
        + (changed ? QLatin1Char('1') : QLatin1Char('0'));
}

namespace kvupload {

namespace {
std::atomic<C_KVCurrentUploadManager*> g_ownManager { nullptr };
}

C_KVCurrentUploadManager* CurrentUpload()
{
    // The host's record also serves when a core exists but has no manager.
    if (C_KVBackupCore* core = GetBackupCore())
        if (C_KVCurrentUploadManager* manager = core->GetCurrentUploadManager())
            return manager;
    return g_ownManager.load();
}

void UseCurrentUpload(C_KVCurrentUploadManager* manager)
{
    // Only the pointer is kept, so the manager must outlive its use here.
    g_ownManager.store(manager);
}

QString Conf(const QString& key)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    return centre ? centre->GetConfValue(key) : QString();
}

QString DebugOption(const QString& name)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    return centre ? centre->GetDebugOption(name) : QString();
}

QString CoreOption(const QString& name)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    return centre ? centre->GetCoreOptionText(name) : QString();
}

bool SendOnSwitch(I_KVCommand* command)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr;
    return bus && bus->SendCommand(command);
}

bool SendOnScheduler(I_KVCommand* command)
{
    I_KVScheduler* scheduler = GetScheduler();
    return scheduler && scheduler->SendCommand(command);
}

void ThreadSleep(unsigned long ms)
{
    QThread::msleep(ms);
}

bool SleepSteps(uint64_t totalMs, unsigned long stepMs, const std::atomic<bool>& cancelled, const Sleeper& sleep)
{
    // Steps are not shortened: 1000 ms in steps of 300 sleeps four times, 1200 ms in all. stepMs
    // must be above 0 for the count to advance.
    for (uint64_t slept = 0; slept < totalMs; slept += stepMs) {
        if (cancelled.load())
            return false;
        sleep(stepMs);
    }
    // A cancel during the last step still gives false.
    return !cancelled.load();
}

} // namespace kvupload
