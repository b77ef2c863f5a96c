/*
 * Lists, looks up, reads and restores Apple Mail messages. Req_LIST, Req_EXIST, Req_GET and
 * Req_PUT hold m_locker while they work, the longer ones through a "Locked" method that expects
 * the lock to be held. A listing refreshes m_folders, finds the sub-folders there and takes the
 * messages from the folder's message-list file, whose sixth field later tells Req_GET which file
 * to copy. A restore goes the other way: it writes a new .emlx file into the mailbox directory and
 * removes Mail's envelope index.
 */
#include "sources/mail/C_KVVaultMailMacMail.h"
#include "sources/mail/KVMailSources.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/StringFile.h"
#include "data/e_KVAttribute.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVProcess.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>

#include <memory>

namespace {

void Trace(const QString& text, e_KVReportType level)
{
    if (KVReportLevel() >= level)
        KVReport(text, level, 1);
}

constexpr int kSlowDownSteps = 5;
constexpr int kSlowDownPauseMs = 35;

// Counts a step of a listing that asked to be paced.
class C_Pace
{
public:
    // Without pacing the pointer stays null and Step does nothing, so the loops can call it
    // unconditionally.
    explicit C_Pace(bool on)
        : m_slowDown(on ? std::make_unique<C_KVSlowDown>(kSlowDownSteps, kSlowDownPauseMs) : nullptr)
    {
    }
    void Step()
    {
        if (m_slowDown)
            ++*m_slowDown;
    }

private:
    std::unique_ptr<C_KVSlowDown> m_slowDown;
};

// The caller owns the result. Vault ID and application data come from the listed folder, so a
// sub-folder stays tied to the same vault.
C_KVDataFolderInfo* FolderRecord(const QString& absoluteName, const I_KVDataInfo* listed)
{
    auto* folder = new C_KVDataFolderInfo(absoluteName, listed->GetVaultID(), listed->GetApplicationData());
    folder->SetAllAttributes(KVATTRIBUTE_READ | KVATTRIBUTE_WRITE);
    return folder;
}

// Records without a name of their own fall back to their absolute path.
QString AbsoluteName(const I_KVDataInfo* record)
{
    const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
    return named ? named->GetAbsoluteName() : record->GetAbsolutePath();
}

// Removes the whole run of slashes, so "//Work/" becomes "Work/"; a text of slashes only becomes
// empty.
QString WithoutLeadingSlashes(QString text)
{
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    return text;
}

} // namespace

C_KVVaultMailMacMail::C_KVVaultMailMacMail()
    : C_KVSourceVault(0)
{
    Trace(QStringLiteral("---MAIL--- C_KVVaultMailTMacMail::C_KVVaultMailTMacMail() ")
            + QString::number(reinterpret_cast<quintptr>(this)),
        KVREPORT_PRIMARY);
}

C_KVVaultMailMacMail::~C_KVVaultMailMacMail() = default;

bool C_KVVaultMailMacMail::Init(const I_KVVaultInfo*)
{
    return true;
}

bool C_KVVaultMailMacMail::Shut()
{
    return false;
}

bool C_KVVaultMailMacMail::GetVaultCapability(e_KVVaultCap cap)
{
    return KVMailVaultCapability(cap);
}

bool C_KVVaultMailMacMail::IsMacMailOpened()
{
    qint32 pids[10];
    // Only the return code is used; the process IDs and their count are not looked at.
    quint32 count = 0;
    const int found = GetAllPIDsForProcessName("Mail", pids, 10, &count, nullptr);
    // More of them than the room given runs too.
    return found == 0 || found == -5;
}

// Returns with m_locker held on both paths, so the caller must unlock it. The first attempt does
// not block, which lets a wait be traced before it starts.
void C_KVVaultMailMacMail::LockWithNotice(const char* request)
{
    if (m_locker.tryLock())
        return;
    Trace(
        QStringLiteral("C_KVVaultMailMacMail::") + QLatin1String(request) + QStringLiteral("() is locked, waiting..."),
        KVREPORT_PRIMARY);
    m_locker.lock();
}

e_KVNetResult C_KVVaultMailMacMail::Req_LIST(
    uint64_t, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options)
{
    LockWithNotice("Req_LIST");
    // ListLocked has many early returns; keeping the unlock out here covers them all.
    const e_KVNetResult result = ListLocked(item, out, options);
    m_locker.unlock();
    return result;
}

// Fills out with the sub-folders first and the messages after them. Until the folder list has been
// read, out is left untouched; a cancel after that returns KVNET_CANCELLED with out holding what
// was added so far.
e_KVNetResult C_KVVaultMailMacMail::ListLocked(
    const I_KVDataInfo* item, I_KVDataContainer*& out, const s_KVLISTOptions& options)
{
    if (!C_KVDataUtils::IsFolder(item)) {
        ReportError(QStringLiteral("C_KVVaultMailMacMail::Req_LIST() Invalid DataInfo"));
        return KVNET_BAD_PARAMETER;
    }
    // Clears a cancel left over from an earlier request, which would otherwise end this listing at
    // the first check below.
    C_KVDataMailCanceler::SetCancel(false);
    C_Pace pace(options.slowDown);
    Trace(QStringLiteral("C_KVVaultMailMacMail::Req_LIST() ") + item->GetID(), KVREPORT_SECONDARY);
    QString m = AbsoluteName(item);
    if (C_KVDataMailCanceler::IsCancel())
        return KVNET_CANCELLED;
    if (!GetFoldersList()) {
        ReportError(QStringLiteral("C_KVVaultMailMacMail::Req_LIST() couldn't retrieve folders list"));
        return KVNET_FAILURE;
    }
    out = new C_KVDataContainer(false, true);

    // The root has just two fixed folders and no messages of its own, so m_folders is not searched
    // for it.
    if (m == QLatin1String("/")) {
        for (const QString& name : { MacInboxName(), OnMyMacName() }) {
            std::unique_ptr<C_KVDataFolderInfo> top(FolderRecord(QLatin1Char('/') + name + QLatin1Char('/'), item));
            if (!options.filesOnly)
                out->Add(top.get());
        }
        return KVNET_OK;
    }

    // The listed folder's lines: a mailbox "Work.mbox" and the folder "Work" holding its sub-mailboxes
    // have one logical path, and the sub-folders hang below the folder's line, whichever comes first.
    QHash<int, QString> logical;
    QSet<long long> found;
    for (const QString& line : m_folders) {
        if (C_KVDataMailCanceler::IsCancel())
            return KVNET_CANCELLED;
        pace.Step();
        const QStringList fields = Split(line, QLatin1Char('|'));
        if (fields.size() <= 2)
            continue;
        const QString path
            = logical.value(static_cast<int>(KVStrToInt(fields.at(2)))) + fields.at(1) + QLatin1Char('/');
        const int lineIndex = static_cast<int>(KVStrToInt(fields.at(0)));
        logical.insert(lineIndex, path);
        // The folder may be asked for with or without its closing slash: "/Home/Work" and
        // "/Home/Work/" both match.
        if (m == QLatin1Char('/') + path || m + QLatin1Char('/') == QLatin1Char('/') + path)
            found.insert(lineIndex);
    }
    // From here on m ends with a slash, so that names can be appended to it directly.
    if (!m.endsWith(QLatin1Char('/')))
        m += QLatin1Char('/');

    if (!found.isEmpty()) {
        // A second pass is needed because several lines can share the listed path: the parents
        // must all be known before children are picked by their parent index.
        for (const QString& line : m_folders) {
            if (C_KVDataMailCanceler::IsCancel())
                return KVNET_CANCELLED;
            pace.Step();
            const QStringList fields = Split(line, QLatin1Char('|'));
            if (fields.size() <= 2 || !found.contains(KVStrToInt(fields.at(2))))
                continue;
            const QString& name = fields.at(1);
            // The trash is never backed up.
            if (name == QLatin1String("Deleted Messages") || name == QLatin1String("Corbeille"))
                continue;
            std::unique_ptr<C_KVDataFolderInfo> folder(FolderRecord(m + name + QLatin1Char('/'), item));
            const QStringList account = name.split(QLatin1Char('@'), Qt::KeepEmptyParts);
            if (fields.at(2) == QLatin1String("1") && account.size() >= 2) {
                QString caption = account.at(0) + QLatin1Char('@') + account.at(1);
                caption.remove(QStringLiteral("pop."));
                folder->GetDisplayInfo()->SetCaption(caption);
            }
            if (!options.filesOnly)
                out->Add(folder.get());
            // Ends the folders only; the message loop below still runs and stops after its own
            // first entry.
            if (options.firstOnly)
                break;
        }
    }

    if (options.foldersOnly)
        return KVNET_OK;
    const QString folderName = m.startsWith(QLatin1Char('/')) ? m.mid(1) : m;
    QString listFile;
    // A folder without a message list, such as one that only groups others, is still a successful
    // listing.
    if (!GetMessagesList(folderName, listFile) || listFile.isEmpty())
        return KVNET_OK;
    StringFile list(listFile, false, false, true);
    for (unsigned i = 0; i < list.count(); ++i) {
        if (C_KVDataMailCanceler::IsCancel())
            return KVNET_CANCELLED;
        pace.Step();
        const QStringList fields = list.Get(i).split(QLatin1Char('|'), Qt::KeepEmptyParts);
        // The sixth field names the message's file, and without it the message could not be
        // fetched later.
        if (fields.size() < 6)
            continue;
        std::unique_ptr<C_KVDataMailInfo> message(MessageRecord(fields, item, m));
        out->Add(message.get());
        if (options.firstOnly)
            break;
    }
    return KVNET_OK;
}

// The caller owns the result. Fields are date|subject|sender|attachment|size|file, and at least
// five must be present, since the size at index 4 is read unchecked. listed may be null; vault ID
// and application data are then left unset.
C_KVDataMailInfo* C_KVVaultMailMacMail::MessageRecord(
    const QStringList& fields, const I_KVDataInfo* listed, const QString& folder)
{
    auto* message = new C_KVDataMailInfo;
    message->SetMailer(static_cast<e_KVType>(C_KVDataMailInfo::kMailerAppleMail));
    message->SetAbsolutePath(folder);
    message->SetDateLastModif(fields.at(0));
    message->SetMailSubject(fields.at(1));
    message->SetSender(fields.at(2));
    message->SetSize(static_cast<uint64_t>(KVStrToInt(fields.at(4))));
    // A five-field call, as ExistLocked makes, leaves out the attachment flag and the file; the ID
    // needs only date, subject, sender and size.
    if (fields.size() >= 6) {
        message->SetAttachment(fields.at(3) == QLatin1String("1"));
        message->SetFolderID(fields.at(5));
    }
    message->SetAllAttributes(KVATTRIBUTE_READ);
    if (listed) {
        message->SetVaultID(listed->GetVaultID());
        message->SetApplicationData(listed->GetApplicationData());
    }
    message->GetDisplayInfo()->SetCaption(fields.at(1));
    return message;
}

e_KVNetResult C_KVVaultMailMacMail::Req_EXIST(uint64_t, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    if (!item || !out) {
        ReportError(QStringLiteral("C_KVVaultMailMacMail::Req_EXIST() > Bad Param"));
        return KVNET_BAD_PARAMETER;
    }
    // Tested before waiting for the lock, and the flag is not cleared here as a listing does. The
    // item is handed back together with KVNET_CANCELLED, so an interrupted check does not look
    // like a missing message.
    if (C_KVDataMailCanceler::IsCancel()) {
        *out = item->Clone();
        ReportError(QStringLiteral("C_KVVaultMailMacMail::Req_EXIST() > Cancel"));
        return KVNET_CANCELLED;
    }
    LockWithNotice("Req_EXIST");
    const e_KVNetResult result = ExistLocked(item, out);
    m_locker.unlock();
    return result;
}

// The answer lies in out, not in the return value: KVNET_OK with a null out means that the item
// was not found.
e_KVNetResult C_KVVaultMailMacMail::ExistLocked(const I_KVDataInfo* item, I_KVDataInfo** out)
{
    *out = nullptr;
    QString directory;
    if (C_KVDataUtils::IsFolder(item)) {
        // The last argument false only looks the folder up; PutLocked passes true to have it
        // created.
        if (FolderToPath(WithoutLeadingSlashes(AbsoluteName(item)), directory, false))
            *out = item->Clone();
        return KVNET_OK;
    }
    if (item->GetType() != KVTYPE_MAIL)
        return KVNET_OK;
    const QString folder = WithoutLeadingSlashes(item->GetAbsolutePath());
    QString listFile;
    if (!FolderToPath(folder, directory, false) || !GetMessagesList(folder, listFile))
        return KVNET_OK;
    StringFile list(listFile, false, false, true);
    for (unsigned i = 0; i < list.count(); ++i) {
        const QStringList fields = list.Get(i).split(QLatin1Char('|'), Qt::KeepEmptyParts);
        if (fields.size() < 5)
            continue;
        std::unique_ptr<C_KVDataMailInfo> candidate(MessageRecord(fields.mid(0, 5), nullptr, folder));
        // The list stores no IDs, so each line is turned into a record until one yields the wanted
        // ID.
        if (candidate->GetID() == item->GetID()) {
            *out = item->Clone();
            return KVNET_OK;
        }
    }
    return KVNET_OK;
}

e_KVNetResult C_KVVaultMailMacMail::Req_GET(uint64_t, const I_KVDataInfo* item, QString& localPath, e_KVGetRole)
{
    QMutexLocker lock(&m_locker);
    // A null item also ends up here as a null message and gives KVNET_FAILURE.
    const auto* message = dynamic_cast<const C_KVDataMailInfo*>(item);
    if (!message)
        return KVNET_FAILURE;
    // The folder ID of a listed message holds the path of its file, set from the sixth list field.
    return FileCopy(message->GetFolderID(), localPath) ? KVNET_OK : KVNET_FAILURE;
}

e_KVNetResult C_KVVaultMailMacMail::Req_PUT(uint64_t, const QString& localPath, I_KVDataInfo* target, bool, e_KVCrypto)
{
    if (!target)
        return KVNET_BAD_PARAMETER;
    QMutexLocker lock(&m_locker);
    return PutLocked(localPath, target);
}

e_KVNetResult C_KVVaultMailMacMail::PutLocked(const QString& localPath, const I_KVDataInfo* target)
{
    // Mail must be closed, because the restore deletes its index further down and relies on the
    // next start to rebuild it.
    if (IsMacMailOpened()) {
        ReportError(
            QStringLiteral("C_KVVaultMailMacMail::Req_PUT couldn't restore message because Mac Mail is launched"));
        return KVNET_FAILURE;
    }
    const QString& folder = target->GetAbsolutePath();
    Trace(QStringLiteral("loc_destFolder : ") + folder, KVREPORT_PRIMARY);
    QString directory;
    if (!FolderToPath(folder, directory, true)) {
        ReportError(
            QStringLiteral("C_KVVaultMailMacMail::Req_PUT : couldn't find or create Path for folder ") + folder);
        return KVNET_FAILURE;
    }
    // The depth test below counts slashes, and "Messages/" is appended directly, so the closing
    // slash has to be there.
    if (!directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    // A folder holding sub-mailboxes keeps its own messages in its ".mbox" sibling, where the listing
    // reads them. The store and its top folders (accounts, "Mailboxes") are left as they are: a sibling
    // of an account folder would read as another account.
    const QString store = MailStore();
    // With the store "/S/", the directory "/S/Mailboxes/" leaves "Mailboxes/" with one slash and
    // is kept, while "/S/Mailboxes/Work/" leaves two and is passed to MailboxDirectory.
    if (directory.startsWith(store) && directory.mid(store.size()).count(QLatin1Char('/')) > 1)
        directory = MailboxDirectory(directory);
    const QString messages = directory + QStringLiteral("Messages/");
    // A failure is only reported at this point; the copy below decides the result.
    if (!QFileInfo(messages).isDir() && !QDir().mkpath(messages))
        ReportError(
            QStringLiteral("C_KVVaultMailMacMail::Req_PUT : couldn't create destination path for folder ") + folder);
    int n = 0;
    // Takes the first free number, so earlier restores are not overwritten: with restaure_0.emlx
    // and restaure_1.emlx present, n ends at 2.
    while (QFileInfo::exists(messages + QStringLiteral("restaure_%1.emlx").arg(n)))
        ++n;
    const bool copied = FileCopy(localPath, messages + QStringLiteral("restaure_%1.emlx").arg(n));
    // The mail application rebuilds its index on its next start and then sees the restored message;
    // without one there is nothing to make it rebuild for.
    if (copied) {
        // The trailing wildcard also catches files whose names extend the index's own, so none of
        // them outlives it. entryList returns bare names, hence the store prefix when deleting.
        const QStringList indexes
            = QDir(store).entryList(QStringList { QStringLiteral("Envelope Index*") }, QDir::Files);
        for (const QString& index : indexes)
            DelFile(store + index);
    }
    return copied ? KVNET_OK : KVNET_FAILURE;
}

e_KVNetResult C_KVVaultMailMacMail::Req_GETCHILDINFO(
    uint64_t, const I_KVDataInfo* folder, I_KVChildInfo** out, bool, bool)
{
    if (!out)
        return KVNET_BAD_PARAMETER;
    // As in a listing, a cancel from an earlier request must not cut this count short.
    C_KVDataMailCanceler::SetCancel(false);
    s_ChildSum sum;
    GetChildInfo(folder, sum);
    *out = new C_KVChildInfo(sum.count, sum.size);
    return KVNET_OK;
}
