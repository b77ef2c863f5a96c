// The restore of one item: the write decision by the overwrite policy, the checks of the target
// application and of the disk space, the download into the temporary folder and the write through the
// destination vault.
#include "engine/actions/C_KVActionRestore.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDisplayInfo.h"
#include "data/I_KVDataInfo.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/I_KVVaultInfo.h"
#include "engine/actions/C_KVRestoreApplications.h"
#include "engine/actions/C_KVRestoreTarget.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVSystemInfo.h"

#include <QObject>
#include <QThread>

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;
// Six minutes, the limit on the low-space question. The vault requests in this file wait without a
// limit instead.
constexpr unsigned long long kLowSpaceTimeoutMs = 360000;
const QString kRequester = QStringLiteral("C_KVActionRestore");

void ItemError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

// The folder a category's items land in below an alternative folder.
QString CategoryPrefix(long remoteVault)
{
    // Any other vault gets an empty prefix, so its items keep their own path directly below the
    // chosen folder. The folder names are translated, so they depend on the language in use.
    switch (remoteVault) {
    case 13000:
        return QLatin1Char('/') + QObject::tr("My Documents");
    case 14000:
        return QLatin1Char('/') + QObject::tr("My Pictures");
    case 15000:
        return QLatin1Char('/') + QObject::tr("My Musics");
    case 16000:
        return QLatin1Char('/') + QObject::tr("My Videos");
    case 17000:
        return QLatin1Char('/') + QObject::tr("Desktop");
    default:
        return QString();
    }
}

} // namespace

bool C_KVActionRestore::ValidateFileToDownload(const I_KVDataInfo*)
{
    return true;
}

uint64_t C_KVActionRestore::DriveFreeSize(const QString& path)
{
    return GetDriveFreeSize(path);
}

// Builds the destination record and puts the real work, restore_DataInfo(), between a START and an
// END command. The two early returns come before START, so an item that fails there sends neither.
// Once START is out, END follows with the result, whatever that is.
uint16_t C_KVActionRestore::restore_DataInfoCmd(const I_KVDataInfo* record, long destination)
{
    if (!record || destination == -1) {
        ItemError(QStringLiteral("C_KVActionRestore::restore_DataInfo() param is null !"));
        return kBadCall;
    }
    KVReport(
        QStringLiteral("C_KVActionRestore::restore_DataInfo() ") + record->GetID(), KVREPORT_SECONDARY, kGeneralTag);
    I_KVDataInfo* built = nullptr;
    // A refused build may still have set the pointer, so it is deleted on this path as well;
    // deleting null does nothing.
    if (!C_KVDataUtils::BuildDataInfo(record, static_cast<int32_t>(destination), &built) || !built) {
        delete built;
        ItemError(QStringLiteral("C_KVActionRestore::restore_DataInfo() cannot create datainfo dst"));
        return kFailed;
    }
    const std::unique_ptr<I_KVDataInfo> target(built);
    const C_KVDisplayInfo* display = target->GetDisplayInfo();
    // Taken before restore_DataInfo(), which may put a category folder in front of the target's
    // path. START and END therefore carry the same name.
    const QString itemName = target->GetAbsolutePath() + (display ? display->GetCaption() : QString());

    C_KVCommand start(CMD_TOOL_RESTORE_FILE_START);
    start.AddParam(itemName);
    start.AddParam(C_KVDataUtils::UserSize(record));
    start.AddParam(static_cast<int32_t>(record->GetVaultID()));
    SendOnSwitch(start);

    const uint16_t result = restore_DataInfo(record, target.get());

    C_KVCommand end(CMD_TOOL_RESTORE_FILE_END);
    end.AddParam(itemName);
    end.AddParam(result);
    end.AddParam(static_cast<int32_t>(record->GetVaultID()));
    SendOnSwitch(end);
    return result;
}

// Runs the checks from cheap to costly and returns the first code other than kWritten. From the
// helpers, kWritten (0) means "go on"; as the final result it means that the vault took the item.
// Cancel is tested again after the steps that can wait long, because a request in progress is left
// to finish.
uint16_t C_KVActionRestore::restore_DataInfo(const I_KVDataInfo* remote, I_KVDataInfo* target)
{
    if (!ValidateFileToDownload(remote))
        return kRefused;
    const long vaultID = target->GetVaultID();
    {
        QMutexLocker locker(&m_countersMutex);
        m_currentSize = C_KVDataUtils::UserSize(remote);
    }
    const int type = target->GetType();
    // These three types are looked up in the vault even under the overwrite policy, and they go
    // through CheckMailApplication() instead of CheckDestination().
    const bool applicationData = type == KVTYPE_MAIL || type == KVTYPE_CONTACT || type == KVTYPE_BOOKMARK;

    // Tested on the remote record, before the target's path is changed below, and before any
    // request or download. A path that leads out ends the item with kUnsafePath.
    if (!C_KVRestoreTarget::IsConfined(remote, !m_folder.isEmpty(), m_roots)) {
        ItemError(QStringLiteral("C_KVActionRestore::restore_DataInfo() > the path leaves the restore's place, "
                                 "nothing written: ")
            + C_KVRestoreTarget::AbsoluteName(remote));
        return kUnsafePath;
    }
    // An empty m_folder means the original place, where no category folder is wanted. With a
    // folder set, a file of vault 13000 with the path "/work/" gets "/My Documents/work/" when the
    // name is not translated. The remote record stays as it is, since the download asks for the
    // item by it.
    if (type == KVTYPE_FILE && !m_folder.isEmpty())
        target->SetAbsolutePath(CategoryPrefix(remote->GetVaultID()) + target->GetAbsolutePath());

    if (IsCancel())
        return kStopped;

    std::unique_ptr<I_KVDataInfo> existing;
    // A plain file under the overwrite policy is written whatever is there, so the question to the
    // vault is saved. Application data still needs the answer, because a bookmark that exists is
    // kept under every policy.
    if (m_policy != KVRESTORE_OVERWRITE || applicationData) {
        const uint16_t found = Exist(target, existing);
        if (found != kWritten)
            return found;
    }
    bool write = true;
    if (existing) {
        // With no existing item, write stays true. Under the keep-newer policy the stored item
        // must be strictly newer: an existing item of 10:00 gives way to one of 10:01, but a
        // stored item also of 10:00 is not written. Existing mail or contacts under the overwrite
        // policy match neither branch and are written.
        if (m_policy == KVRESTORE_KEEP_EXISTING || type == KVTYPE_BOOKMARK)
            write = false;
        else if (m_policy == KVRESTORE_KEEP_NEWER)
            write = existing->GetDateLastModif() < remote->GetDateLastModif();
    }

    if (IsCancel())
        return kStopped;
    // Stands before the test of write, so a missing mail application is reported as kNoMailer even
    // for an item that would have been kept.
    if (applicationData) {
        const uint16_t check = CheckMailApplication(vaultID);
        if (check != kWritten)
            return check;
    }
    if (!write) {
        // The pause counts for each kept item: 1000 of them take at least 250 seconds.
        QThread::msleep(250);
        return kKept;
    }

    // The counter goes up for every item that gets this far, so two downloads of one run are not
    // given the same temporary name.
    const QString temporary = tmppath() + QString::number(m_tempCounter++);
    // Wants twice the item's size free on the temporary volume: a 3 GB item raises the question
    // below 6 GB, and exactly 6 GB passes. The user may choose to go on; any other outcome of
    // LowSpace() ends the item here.
    if (DriveFreeSize(temporary) < 2 * remote->GetSize() && !LowSpace(temporary.left(2)))
        return kStopped;
    if (!applicationData) {
        const uint16_t check = CheckDestination(vaultID, remote, target);
        if (check != kWritten)
            return check;
    }

    QString downloaded;
    const uint16_t got = Download(remote, temporary, downloaded);
    if (got != kWritten)
        return got;
    if (IsCancel())
        return kStopped;
    const uint16_t written = Write(downloaded, target);
    // The temporary file goes whether or not the vault accepted it; the vault's code is already
    // held in written.
    DelFile(downloaded);
    return written;
}

// The return value says whether the vault could answer, not whether the item is there: kWritten
// with a null existing means that nothing was found.
uint16_t C_KVActionRestore::Exist(const I_KVDataInfo* target, std::unique_ptr<I_KVDataInfo>& existing)
{
    C_KVCommand request(CMD_TOOL_ASK_VAULT_EXIST);
    request.AddParam(static_cast<const I_KVSerialize*>(target));
    std::unique_ptr<I_KVCommand> reply;
    if (!Request(request, CMD_TOOL_RET_VAULT_EXIST, C_KVCommandSynchrone::kNoTimeout, reply)) {
        ItemError(QStringLiteral("C_KVActionRestore::restore_DataInfo() CMD_TOOL_RET_VAULT_EXIST send error"));
        return kFailed;
    }
    uint16_t result = kFailed;
    if (!reply->GetParam(0, &result) || result != 0) {
        ItemError(QStringLiteral("C_KVActionRestore::restore_DataInfo() > EXIST > cannot restore file"));
        // Passes on the vault's own code when the reply holds one, and kFailed when it does not.
        return reply->GetParam(0, &result) ? result : kFailed;
    }
    I_KVSerialize* object = nullptr;
    // The second parameter is optional. The object belongs to this method once read: existing
    // takes it over, or it is deleted when it is not a data record.
    if (reply->GetNbParam() > 1 && reply->GetParam(1, &object) && object) {
        existing.reset(dynamic_cast<I_KVDataInfo*>(object));
        if (!existing)
            delete object;
    }
    return kWritten;
}

// Vaults not listed here need no mail application and pass with kWritten.
uint16_t C_KVActionRestore::CheckMailApplication(long vaultID)
{
    switch (vaultID) {
    case 101600:
        if (!MailerInstalled(QStringLiteral("Mac Mail")))
            return kNoMailer;
        // Ask() returns true when the user chose to stop, and that cancels the whole restore, not
        // just this item. A missing reply lets the item go on.
        if (C_KVRestoreApplications::IsMacMailOpened() && Ask(CMD_TOOL_ASK_CLOSE_MAIL)) {
            Cancel_old(0);
            return kStopped;
        }
        return kWritten;
    case 101300:
    case 110300:
        return MailerInstalled(QStringLiteral("Microsoft Outlook")) ? kWritten : kNoMailer;
    case 101500:
    case 110400:
        return MailerInstalled(QStringLiteral("Windows Mail")) ? kWritten : kNoMailer;
    case 101100:
    case 110100:
        return MailerInstalled(QStringLiteral("Outlook Express")) ? kWritten : kNoMailer;
    case 101200:
    case 110200:
        if (!MailerInstalled(QStringLiteral("Mozilla Thunderbird")))
            return kNoMailer;
        // Vault 110200 alone waits for Thunderbird to close. It is looked for at once, after one
        // second and after two; if it is still open then, the item ends with the same code as a
        // missing mailer.
        if (vaultID == 110200 && MailerIdentification()) {
            for (int tries = 0; tries < 2 && C_KVRestoreApplications::IsThunderBirdOpened(); ++tries)
                QThread::msleep(1000);
            if (C_KVRestoreApplications::IsThunderBirdOpened())
                return kNoMailer;
        }
        return kWritten;
    default:
        return kWritten;
    }
}

uint16_t C_KVActionRestore::CheckDestination(long vaultID, const I_KVDataInfo* remote, const I_KVDataInfo* target)
{
    C_KVAppCenter* centre = GetAppCenter();
    I_KVMetaVaultInfo* registry = centre ? centre->GetMetaVaultInfo() : nullptr;
    const std::unique_ptr<I_KVVaultInfo> config(registry ? registry->GetVaultInfo(vaultID) : nullptr);
    // Without a registry or a description of the vault there is no root to measure, so the item
    // goes on unchecked.
    if (!config)
        return kWritten;
    const int kind = config->GetType();
    bool stop = false;
    if ((kind == 115 || kind == 121) && C_KVRestoreApplications::IsFirefoxOpened())
        stop = Ask(CMD_TOOL_ASK_CLOSE_FIREFOX);
    else if (kind == 116 && C_KVRestoreApplications::IsSafariOpened())
        stop = Ask(CMD_TOOL_ASK_CLOSE_SAFARI);
    else if (kind == 117 && C_KVRestoreApplications::IsChromeOpened())
        stop = Ask(CMD_TOOL_ASK_CLOSE_CHROME);
    if (stop) {
        Cancel_old(0);
        return kStopped;
    }
    QString destination = config->GetRoot() + C_KVRestoreTarget::AbsoluteName(target);
    // One pass is not enough for longer runs of slashes: "////" becomes "//" in the first pass and
    // "/" in the second.
    while (destination.contains(QLatin1String("//")))
        destination.replace(QLatin1String("//"), QLatin1String("/"));
    const uint64_t size = remote->GetSize();
    uint64_t free = DriveFreeSize(destination);
    // The first of two limits, and one the user may pass. For a 100 MB item, 150 MB free raises
    // the question and a yes goes on, while 50 MB free is still turned down by the second limit
    // below.
    if (free < 2 * size) {
        QString drive = destination;
        // A path such as "/C:/Users" must lose its first slash, or the two characters shown to the
        // user would be "/C" instead of "C:".
        if (drive.startsWith(QLatin1Char('/')))
            drive.remove(0, 1);
        if (!LowSpace(drive.left(2)))
            return kStopped;
    }
    // The hard limit, which no answer lifts. For items below 256 bytes it is the stricter one: 100
    // bytes need 356 free here, but only 200 above.
    if (free < size + 256)
        return kStopped;
    return kWritten;
}

// Registers for the progress first, so that figures sent while the request waits can be received.
// The temporary path is what is asked for; the path to use afterwards is the one in the reply,
// returned in downloaded.
uint16_t C_KVActionRestore::Download(const I_KVDataInfo* remote, const QString& temporary, QString& downloaded)
{
    RegisterProgress();
    C_KVCommand request(CMD_TOOL_ASK_VAULT_GET);
    request.AddParam(kRequester);
    request.AddParam(static_cast<const I_KVSerialize*>(remote));
    request.AddParam(temporary);
    std::unique_ptr<I_KVCommand> reply;
    if (!Request(request, CMD_TOOL_RET_VAULT_GET, C_KVCommandSynchrone::kNoTimeout, reply)) {
        ItemError(QStringLiteral("C_KVActionRestore::restore_DataInfo() CMD_TOOL_RET_VAULT_GET send error"));
        return kFailed;
    }
    uint16_t result = kFailed;
    if (!reply->GetParam(0, &result) || result != 0 || !reply->GetParam(3, &downloaded)) {
        ItemError(QStringLiteral("C_KVActionRestore::restore_DataInfo() > GET > cannot restore file"));
        // A reply may say 0 and still lack the path. It must not leave here as 0, or the caller
        // would go on to write a file it has no name for.
        if (!reply->GetParam(0, &result) || result == 0)
            result = kFailed;
        return result;
    }
    return kWritten;
}

uint16_t C_KVActionRestore::Write(const QString& downloaded, I_KVDataInfo* target)
{
    C_KVCommand request(CMD_TOOL_ASK_VAULT_PUT);
    request.AddParam(kRequester);
    request.AddParam(downloaded);
    request.AddParam(static_cast<const I_KVSerialize*>(target));
    request.AddParam(true);
    std::unique_ptr<I_KVCommand> reply;
    uint16_t result = kFailed;
    if (!Request(request, CMD_TOOL_RET_VAULT_PUT, C_KVCommandSynchrone::kNoTimeout, reply)
        || !reply->GetParam(0, &result))
        return kFailed;
    return result;
}

// True means go on. A failed request, a time-out or an unreadable reply returns false and so ends
// the item, unlike Ask(), where a missing reply goes on. An explicit stop from the user also
// cancels the whole restore.
bool C_KVActionRestore::LowSpace(const QString& drive)
{
    C_KVCommand request(CMD_TOOL_ASK_LOW_SPACE_CONTINUE);
    request.AddParam(drive);
    std::unique_ptr<I_KVCommand> reply;
    if (!Request(request, CMD_TOOL_RET_LOW_SPACE_CONTINUE, kLowSpaceTimeoutMs, reply)) {
        ItemError(QStringLiteral("C_KVActionRestore::LowSpace() CMD_TOOL_ASK_LOW_SPACE_CONTINUE send error"));
        return false;
    }
    bool stop = false;
    if (!reply->GetParam(0, &stop))
        return false;
    if (stop) {
        Cancel_old(0);
        return false;
    }
    return true;
}
