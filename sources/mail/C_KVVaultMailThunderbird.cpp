/*
 * Serves Thunderbird's mail as a vault: it lists folders and messages, copies single messages out
 * of mbox files, restores saved ones and tells whether one is already there. Listing, fetching,
 * restoring and existence checks do their work under one class-wide lock, while the child sums
 * lock folder by folder because they call the listing themselves. A listing writes the folder list
 * to a temporary file, resolves the listed path to a folder number, then adds direct subfolders
 * and finally messages. Fetching takes the mbox path and byte offset from the message record and
 * checks the bytes there before copying.
 */
#include "sources/mail/C_KVVaultMailThunderbird.h"
#include "sources/mail/KVMailSources.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDataWithName.h"
#include "data/StringFile.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "sources/mail/C_KVDataMailThunderbird.h"
#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVMorkParser.h"
#include "sources/mail/C_KVThunderbird.h"
#include "sources/mail/C_KVThunderbirdScan.h"
#include "sources/mail/C_KVThunderbirdTwins.h"

#include <QFile>
#include <QHash>

#include <memory>

// Shared by all instances and not recursive: a method that holds it must not call a request that
// locks it again.
QMutex C_KVVaultMailThunderbird::m_locker;

namespace {

constexpr unsigned long kTraceTag = 1;
constexpr unsigned long kErrorTag = 2048;

void ReportError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

// Holds the class lock for one request; a request that finds it taken says so before it waits.
class C_ClassLock
{
public:
    // Tries the lock first, so that the notice appears only when there is something to wait for. A
    // null waitLine waits silently.
    C_ClassLock(QMutex& mutex, const char* waitLine)
        : m_mutex(mutex)
    {
        if (!m_mutex.tryLock()) {
            if (waitLine)
                KVReport(QLatin1String(waitLine), KVREPORT_PRIMARY, kTraceTag);
            m_mutex.lock();
        }
    }
    ~C_ClassLock() { m_mutex.unlock(); }
    // A copy would unlock the mutex a second time.
    C_ClassLock(const C_ClassLock&) = delete;
    C_ClassLock& operator=(const C_ClassLock&) = delete;

private:
    QMutex& m_mutex;
};

// Compares whole names regardless of case: "Trash" and "JUNK" match, "Junk mail" does not.
bool IsJunkOrTrash(const QString& name)
{
    return name.compare(QLatin1String("junk"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("trash"), Qt::CaseInsensitive) == 0;
}

// The record a listing gives for one entry of a message list; null for an entry of fewer than seven
// fields.
C_KVDataMailInfo* MailRecord(const QString& entry, const QString& folderPath, const I_KVDataInfo& listed)
{
    // Held by a unique_ptr so that a refused entry frees the record; on success the caller takes
    // ownership.
    auto mail = std::make_unique<C_KVDataMailInfo>();
    if (!C_KVThunderbirdTwins::ReadEntry(entry, *mail))
        return nullptr;
    mail->GetDisplayInfo()->SetCaption(mail->GetMailSubject());
    mail->SetAllAttributes(0x1);
    mail->SetVaultID(listed.GetVaultID());
    mail->SetApplicationData(listed.GetApplicationData());
    // Req_PUT and Req_EXIST take a message's folder from this path.
    mail->SetAbsolutePath(folderPath);
    return mail.release();
}

// One line of the folder list: number, name, parent number.
struct s_FolderLine {
    // Numbers stay text and are compared as text, so a parent matches only when it is written
    // exactly like the id.
    QString id;
    QString name;
    QString parent;
};

// Tries the list's own field reader first and falls back to a plain split at "|". Only the
// fallback counts its fields, so a successful FolderLineFields has to deliver at least three.
bool ReadFolderLine(const QString& line, s_FolderLine& folder)
{
    QStringList fields;
    if (!C_KVThunderbird::FolderLineFields(line, fields)) {
        fields = line.split(QLatin1Char('|'));
        if (fields.size() < 3)
            return false;
    }
    folder = { fields.at(0), fields.at(1), fields.at(2) };
    return true;
}

// The folder and message passes of one listing, over the folder list already built.
class C_Listing
{
public:
    // Keeps references to the listed record and the container, so both must outlive the listing;
    // the options are copied.
    C_Listing(const I_KVDataInfo& listed, const s_KVLISTOptions& options, I_KVDataContainer& out)
        : m_listed(listed)
        , m_options(options)
        , m_out(out)
    {
        if (options.slowDown)
            m_pace = std::make_unique<C_KVSlowDown>(10, 20);
    }

    // TopLevel has to run first, as it finds the folder number for SubFolders and fills m_before
    // for Messages. After a cancel the container keeps what was added up to then.
    e_KVNetResult Run(const QString& listPath, QString listedPath)
    {
        StringFile list(listPath, false, false, true);
        QString listedID;
        if (!TopLevel(list, listedPath, listedID))
            return KVNET_CANCELLED;
        if (!listedPath.endsWith(QLatin1Char('/')))
            listedPath += QLatin1Char('/');
        // The number stays empty for "/", whose folders TopLevel has already added, and for a path
        // not in the list. The message pass is tried in both cases.
        if (!listedID.isEmpty() && !SubFolders(list, listedPath, listedID))
            return KVNET_CANCELLED;
        if (!m_options.foldersOnly && !Messages(listedPath))
            return KVNET_CANCELLED;
        return KVNET_OK;
    }

private:
    void Step()
    {
        if (m_pace)
            ++*m_pace;
    }

    void AddFolder(const QString& absoluteName)
    {
        C_KVDataFolderInfo folder(absoluteName, m_listed.GetVaultID(), m_listed.GetApplicationData());
        // The record lives on the stack, which works only because the container stores a copy.
        m_out.Add(&folder);
    }

    // Finds the listed folder's number, and the folders a listing shows before it; lists the
    // top-level folders when "/" is listed. False on a cancel.
    bool TopLevel(StringFile& list, const QString& listedPath, QString& listedID)
    {
        // Full paths by folder number, built in one pass that needs parents before their children.
        // "1|Local|0" and "2|Inbox|1" give "Local/" and "Local/Inbox/"; a folder whose parent is
        // unknown starts a path of its own.
        QHash<QString, QString> paths;
        QSet<QString> hidden;
        const bool root = listedPath == QLatin1String("/");
        for (unsigned i = 0; i < list.count(); ++i) {
            if (C_KVDataMailCanceler::IsCancel())
                return false;
            Step();
            s_FolderLine folder;
            if (!ReadFolderLine(list.Get(i), folder))
                continue;
            const auto parent = paths.constFind(folder.parent);
            const QString path = (parent != paths.constEnd() ? *parent : QString()) + folder.name + QLatin1Char('/');
            paths.insert(folder.id, path);
            // Accepts "/Local/Inbox/" or "Local/Inbox". The test stands before the junk and trash
            // check, so such a folder is still found when it is itself the one listed.
            if (listedPath == QLatin1Char('/') + path || listedPath + QLatin1Char('/') == path) {
                listedID = folder.id;
                // Stopping at the match leaves in m_before only the folders ahead of the listed
                // one, without the folder itself.
                return true;
            }
            // Junk and trash are never listed, nor anything below them.
            if (IsJunkOrTrash(folder.name) || hidden.contains(folder.parent))
                hidden.insert(folder.id);
            else
                m_before.append(path);
            if (root && folder.parent == QLatin1String("0") && !IsJunkOrTrash(folder.name) && !m_options.filesOnly)
                AddFolder(QLatin1Char('/') + path);
        }
        return true;
    }

    // Picks direct children by their parent number; deeper folders appear only when their own
    // parent is listed.
    bool SubFolders(StringFile& list, const QString& listedPath, const QString& listedID)
    {
        for (unsigned i = 0; i < list.count(); ++i) {
            if (C_KVDataMailCanceler::IsCancel())
                return false;
            Step();
            s_FolderLine folder;
            if (!ReadFolderLine(list.Get(i), folder) || folder.parent != listedID || IsJunkOrTrash(folder.name))
                continue;
            if (!m_options.filesOnly)
                AddFolder(listedPath + folder.name + QLatin1Char('/'));
            // With firstOnly this pass gives at most one subfolder, and Messages at most one
            // message.
            if (m_options.firstOnly)
                break;
        }
        return true;
    }

    bool Messages(const QString& listedPath)
    {
        // The scan works on its own copy, so the records below carry the listed path whatever the
        // call does to its argument.
        QString folder = listedPath;
        QString messages;
        // A folder without a message list is no error: the listing succeeds with the subfolders it
        // already has.
        if (!C_KVThunderbirdScan().GetThunderbirdMessageList(folder, messages, m_options.slowDown)
            || messages.isEmpty())
            return true;
        // Worked out once ahead of the loop, as the same set serves each message.
        const QSet<QString> before = C_KVThunderbirdTwins::IDsIn(m_before);
        StringFile list(messages, false, false, true);
        for (unsigned i = 0; i < list.count(); ++i) {
            if (C_KVDataMailCanceler::IsCancel())
                return false;
            Step();
            // The container keeps a copy of what it is given.
            const std::unique_ptr<C_KVDataMailInfo> mail(MailRecord(list.Get(i), listedPath, m_listed));
            // An unreadable entry is passed over before the firstOnly test, so firstOnly gives the
            // first readable message, not merely the first line.
            if (!mail)
                continue;
            C_KVThunderbirdTwins::Name(*mail, folder, before);
            m_out.Add(mail.get());
            if (m_options.firstOnly)
                break;
        }
        return true;
    }

    const I_KVDataInfo& m_listed;
    const s_KVLISTOptions m_options;
    I_KVDataContainer& m_out;
    std::unique_ptr<C_KVSlowDown> m_pace;
    QStringList m_before;
};

// The full name of a folder record ("/" for the root).
QString FullName(const I_KVDataInfo& folder)
{
    // A record without a name of its own is known by its absolute path alone.
    const auto* named = dynamic_cast<const C_KVDataWithName*>(&folder);
    return named ? named->GetAbsoluteName() : folder.GetAbsolutePath();
}

// Whether the bytes at offset are one whole message: a separator line there, and the end of the
// file or another separator line (after at most one line end) where it ends.
bool IsWholeMessage(const QString& mboxPath, qint64 offset, qint64 size)
{
    QFile mbox(mboxPath);
    if (offset < 0 || size <= 0 || !mbox.open(QIODevice::ReadOnly) || !mbox.seek(offset) || mbox.read(5) != "From ")
        return false;
    const qint64 end = offset + size;
    if (end == mbox.size())
        return true;
    // A range reaching past the end of the file belongs to an mbox that has become shorter.
    if (end > mbox.size() || !mbox.seek(end))
        return false;
    // Seven bytes hold the longest accepted case, "\r\n" followed by "From ".
    QByteArray next = mbox.read(7);
    if (next.startsWith("\r\n"))
        next.remove(0, 2);
    else if (next.startsWith('\n'))
        next.remove(0, 1);
    // The second case is a last message followed by one line end: nothing is left after removing
    // it, and the file is at its end.
    return next.startsWith("From ") || (next.isEmpty() && mbox.atEnd());
}

} // namespace

C_KVVaultMailThunderbird::C_KVVaultMailThunderbird()
    : C_KVSourceVault(kVaultID)
{
    KVReport(QStringLiteral("---MAIL--- C_KVVaultMailThunderbird::C_KVVaultMailThunderbird() ")
            + QString::number(reinterpret_cast<quintptr>(this)),
        KVREPORT_PRIMARY, kTraceTag);
}

C_KVVaultMailThunderbird::~C_KVVaultMailThunderbird() = default;

// Needs nothing from the configuration, because the requests look up Thunderbird's data on each
// call.
bool C_KVVaultMailThunderbird::Init(const I_KVVaultInfo*)
{
    return true;
}

bool C_KVVaultMailThunderbird::Shut()
{
    return false;
}

bool C_KVVaultMailThunderbird::GetVaultCapability(e_KVVaultCap cap)
{
    return KVMailVaultCapability(cap);
}

// Sets the flag without taking the class lock, since the request to be stopped is holding it; the
// listing loops test the flag at each entry.
void C_KVVaultMailThunderbird::Cancel_old()
{
    C_KVDataMailCanceler::SetCancel(true);
}

e_KVNetResult C_KVVaultMailThunderbird::Req_LIST(
    uint64_t, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options)
{
    C_ClassLock lock(m_locker, "C_KVVaultMailThunderbird::Req_LIST() is locked, waiting...");
    if (!C_KVDataUtils::IsFolder(item)) {
        ReportError(QStringLiteral("C_KVVaultMailThunderbird::Req_LIST() Invalid DataInfo"));
        return KVNET_BAD_PARAMETER;
    }
    // Cleared only once the lock is held, so that a cancel meant for an earlier request cannot
    // stop this one.
    C_KVDataMailCanceler::SetCancel(false);
    const QString listedPath = FullName(*item);
    KVReport(QStringLiteral("C_KVVaultMailThunderbird::Req_LIST() ") + listedPath, KVREPORT_SECONDARY, kTraceTag);
    if (C_KVDataMailCanceler::IsCancel())
        return KVNET_CANCELLED;

    // The file name is fixed, so writing the list and reading it back must both happen under the
    // class lock, or another listing could replace it in between.
    const QString folderList = tmppath() + QStringLiteral("THFL.tmp");
    if (!C_KVThunderbird().GetThunderbirdFolderList(folderList)) {
        ReportError(QStringLiteral("C_KVVaultMailThunderbird::Req_LIST : can't retrieve folders list"));
        return KVNET_FAILURE;
    }
    // Set only after the folder list was built; the earlier returns leave out as it was. The
    // caller owns the container, also when the listing is cancelled.
    out = new C_KVDataContainer(false, true);
    // Without Thunderbird among the mail clients the result is an empty container and success.
    if (!C_KVMailers().getMailClients().contains(QStringLiteral("Mozilla Thunderbird")))
        return KVNET_OK;
    return C_Listing(*item, options, *out).Run(folderList, listedPath);
}

e_KVNetResult C_KVVaultMailThunderbird::Req_GET(uint64_t, const I_KVDataInfo* item, QString& localPath, e_KVGetRole)
{
    const auto* mail = dynamic_cast<const C_KVDataMailInfo*>(item);
    if (!mail || localPath.isEmpty())
        return KVNET_BAD_PARAMETER;
    C_ClassLock lock(m_locker, nullptr);
    bool numeric = false;
    // For these records the message ID is the byte offset in the mbox as decimal text, and the
    // folder ID is the path of that mbox.
    const qint64 offset = mail->GetMessageID().toLongLong(&numeric);
    const qint64 size = static_cast<qint64>(mail->GetSize());
    // A compacted mbox holds other bytes at the recorded place: they are never sent as this message.
    if (!numeric || !IsWholeMessage(mail->GetFolderID(), offset, size)) {
        ReportError(QStringLiteral("C_KVVaultMailThunderbird::Req_GET() > no whole message at ") + mail->GetMessageID()
            + QStringLiteral(" in ") + mail->GetFolderID());
        return KVNET_FAILURE;
    }
    return C_KVThunderbird().SaveThunderbirdMessage(mail->GetFolderID(), localPath, offset, size) ? KVNET_OK
                                                                                                  : KVNET_FAILURE;
}

// The replace argument has no effect: a message the folder already holds gives kAlreadyInFolder
// either way.
e_KVNetResult C_KVVaultMailThunderbird::Req_PUT(
    uint64_t, const QString& localPath, I_KVDataInfo* target, bool, e_KVCrypto)
{
    if (!target)
        return KVNET_BAD_PARAMETER;
    C_ClassLock lock(m_locker, nullptr);
    QString folder = target->GetAbsolutePath();
    // Never a second copy of a message the folder holds with only Thunderbird's own changes.
    if (C_KVDataMailThunderbird(target).HoldsChanged(folder, localPath))
        return kAlreadyInFolder;
    if (!C_KVThunderbird().RestoreThunderbirdMessage(folder, localPath))
        return KVNET_FAILURE;
    // Comes after the write, so a failed restore leaves nothing noted.
    C_KVDataMailThunderbird::NoteRestored(folder, target->GetID());
    return KVNET_OK;
}

// A missing item is no failure: the result is KVNET_OK with *out null, so callers must look at
// *out. A clone handed out belongs to the caller.
e_KVNetResult C_KVVaultMailThunderbird::Req_EXIST(uint64_t, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    if (!item || !out) {
        ReportError(QStringLiteral("C_KVVaultMailThunderbird::Req_EXIST() > Bad Param"));
        return KVNET_BAD_PARAMETER;
    }
    *out = nullptr;
    // Tested before locking, so a cancelled request does not wait. *out then holds a clone
    // although nothing was looked up, so the result code has to be read first.
    if (C_KVDataMailCanceler::IsCancel()) {
        *out = item->Clone();
        ReportError(QStringLiteral("C_KVVaultMailThunderbird::Req_EXIST() > Cancel"));
        return KVNET_CANCELLED;
    }
    C_ClassLock lock(m_locker, "C_KVVaultMailThunderbird::Req_EXIST() is locked, waiting...");
    if (C_KVDataUtils::IsFolder(item)) {
        QString folder = FullName(*item);
        // A folder counts as existing when an mbox file is found for it.
        if (!C_KVThunderbird().ThunderbirdFolderToMBOXFile(folder, false).isEmpty())
            *out = item->Clone();
        return KVNET_OK;
    }
    C_KVDataMailThunderbird message(item);
    if (message.RestoreExist(item->GetAbsolutePath()))
        *out = item->Clone();
    return KVNET_OK;
}

e_KVNetResult C_KVVaultMailThunderbird::Req_GETCHILDINFO(
    uint64_t, const I_KVDataInfo* folder, I_KVChildInfo** out, bool, bool)
{
    if (!folder || !out)
        return KVNET_BAD_PARAMETER;
    C_KVDataMailCanceler::SetCancel(false);
    uint32_t count = 0;
    uint64_t size = 0;
    // Called without the lock, which GetChildInfo takes for each folder. It reports no failure, so
    // when a listing below fails the sums cover only the folders reached.
    GetChildInfo(folder, count, size);
    *out = new C_KVChildInfo(count, size);
    return KVNET_OK;
}

// Adds the folder's own messages, then those of each folder below it. Junk and trash below the
// starting folder are not counted, because the listing leaves them out.
void C_KVVaultMailThunderbird::GetChildInfo(const I_KVDataInfo* folder, uint32_t& count, uint64_t& size)
{
    {
        // The block ends the lock before Req_LIST is called, which takes the same mutex and would
        // otherwise never get it.
        C_ClassLock lock(m_locker, nullptr);
        QString name = FullName(*folder);
        const QString mbox = C_KVThunderbird().ThunderbirdFolderToMBOXFile(name, false);
        C_KVMorkParser summary(128);
        // Count and sizes come from the ".msf" summary beside the mbox, so the mbox itself is not
        // parsed. A folder without a readable summary adds nothing, but its subfolders are still
        // visited.
        if (!mbox.isEmpty() && summary.Open(mbox + QStringLiteral(".msf"))) {
            if (const std::vector<st_mailItem>* items = summary.GetMailsItems()) {
                count += static_cast<uint32_t>(items->size());
                for (const st_mailItem& item : *items)
                    size += item.size;
            }
        }
    }
    s_KVLISTOptions options;
    options.depth = 1;
    options.filesOnly = false;
    // Makes the listing skip its message pass, whose records would be thrown away here.
    options.foldersOnly = true;
    options.sort = true;
    I_KVDataContainer* children = nullptr;
    if (Req_LIST(0, folder, children, options) != KVNET_OK || !children) {
        // A cancelled listing returns an error code together with a partly filled container, which
        // has to be freed here.
        delete children;
        return;
    }
    std::unique_ptr<I_KVDataContainer> owned(children);
    for (unsigned long i = 0; i < owned->Count(); ++i) {
        std::unique_ptr<I_KVDataInfo> child(owned->Extract(i));
        if (C_KVDataUtils::IsFolder(child.get()))
            GetChildInfo(child.get(), count, size);
    }
}
