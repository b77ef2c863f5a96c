// The folder side of the platform mail vault: the class-wide folder list of the store's POP accounts
// and "On my Mac" mailboxes, logical folder names to mailbox directories, and folder sizes.
#include "sources/mail/C_KVVaultMailMacMail.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDataWithName.h"
#include "foundation/KVReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>

#include <memory>

namespace {

// Visible subdirectories in the order the file system gives them.
QStringList SubDirectories(const QString& directory)
{
    // Links to directories come back too, since QDir::NoSymLinks is not set; ScanFolder deals with
    // them itself.
    return QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
}

} // namespace

QMutex C_KVVaultMailMacMail::m_locker;
// A parent's line stands before the lines of its children; FolderToPath builds full paths in one
// pass and needs that order.
QStringList C_KVVaultMailMacMail::m_folders;
QDateTime C_KVVaultMailMacMail::m_lastFolderIndexTime;

void C_KVVaultMailMacMail::ReportError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

// One pass is not enough, because replaced text is not searched again: "a///b" first becomes
// "a//b" and only the second pass gives "a/b". Each pass shortens the text, so the loop ends.
QString C_KVVaultMailMacMail::FoldSlashes(QString text)
{
    while (text.contains(QLatin1String("//")))
        text.replace(QLatin1String("//"), QLatin1String("/"));
    return text;
}

// The name is translated, so the logical paths that FolderToPath compares depend on the language
// in use when the list was built.
QString C_KVVaultMailMacMail::MacInboxName()
{
    return QCoreApplication::translate("QObject", "Mac Inbox");
}

QString C_KVVaultMailMacMail::OnMyMacName()
{
    return QCoreApplication::translate("QObject", "On my Mac");
}

QString C_KVVaultMailMacMail::MailStore()
{
    return QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/Library/Mail/");
}

QStringList C_KVVaultMailMacMail::FoldersList()
{
    return m_folders;
}

QDateTime C_KVVaultMailMacMail::LastFolderIndexTime()
{
    return m_lastFolderIndexTime;
}

void C_KVVaultMailMacMail::SetLastFolderIndexTime(const QDateTime& time)
{
    m_lastFolderIndexTime = time;
}

bool C_KVVaultMailMacMail::GetFoldersList()
{
    // Drops a cancel left over from earlier work; only one raised while the scan runs can cut the
    // list short.
    C_KVDataMailCanceler::SetCancel(false);
    if (!m_folders.isEmpty() && m_lastFolderIndexTime.isValid()
        && m_lastFolderIndexTime.secsTo(QDateTime::currentDateTime()) < kFolderListReuseSeconds)
        return true;
    m_folders.clear();
    const QString store = MailStore();
    // The inbox line stands for the store itself and is added before the store is tested, so after
    // a false return the list is not empty.
    m_folders << QStringLiteral("1|") + MacInboxName() + QStringLiteral("|0|") + store;
    if (!QFileInfo(store).isDir())
        return false;

    // Numbers run through the whole tree. If the first account takes 3 and holds two ".mbox"
    // directories, these take 4 and 5, and the increment after ScanFolder gives the next account
    // 6.
    int index = 3;
    bool cancelled = false;
    for (const QString& name : SubDirectories(store)) {
        // The platform's account folders are "POP-<account>" in any case.
        if (!name.startsWith(QLatin1String("POP-"), Qt::CaseInsensitive))
            continue;
        // The flag is tested between accounts only. A cancel skips the remaining accounts, but the
        // "On my Mac" part below is still scanned and the call still returns true.
        if (C_KVDataMailCanceler::IsCancel()) {
            cancelled = true;
            break;
        }
        QString account = name;
        account.remove(QStringLiteral("POP-"));
        const QString directory = store + name + QLatin1Char('/');
        // Parent 1 puts each account below the inbox line, as in "Mac Inbox/<account>/". "On my
        // Mac" gets parent 0, which no line carries, and so becomes a top-level name.
        m_folders << QString::number(index) + QLatin1Char('|') + account + QStringLiteral("|1|") + directory;
        ScanFolder(directory, index, m_folders);
        ++index;
    }
    const QString mailboxes = store + QStringLiteral("Mailboxes/");
    m_folders << QString::number(index) + QLatin1Char('|') + OnMyMacName() + QStringLiteral("|0|") + mailboxes;
    ScanFolder(mailboxes, index, m_folders);
    ++index;
    // A list cut by a cancel is rebuilt by the next call.
    if (!cancelled)
        m_lastFolderIndexTime = QDateTime::currentDateTime();
    return true;
}

// Walks depth first and adds each line before going below it. On return index holds the last
// number used, so the caller has to step it before numbering its next folder.
void C_KVVaultMailMacMail::ScanFolder(const QString& folder, int& index, QStringList& lines)
{
    const QString directory = FoldSlashes(folder);
    if (!QFileInfo(directory).isDir())
        return;
    // Kept aside because index moves on in the loop and in the recursion, while the children found
    // here all need the number of this folder.
    const int parent = index;
    for (const QString& name : SubDirectories(directory)) {
        // Every subdirectory uses up an index, also one that is skipped.
        ++index;
        // The whole subtree goes with a skipped directory, since the loop moves on before the
        // recursion.
        if (name.contains(QLatin1Char('(')) || name.contains(QLatin1Char(')')) || name.contains(QLatin1String("IMAP")))
            continue;
        const QString path = directory + name + QLatin1Char('/');
        // A ".mbox" directory is a leaf and is not walked. When "Work" and "Work.mbox" lie side by
        // side, both lines give the same logical path, and FolderToPath takes whichever comes
        // first.
        if (name.endsWith(QLatin1String(".mbox"))) {
            QString mailbox = name;
            mailbox.remove(QStringLiteral(".mbox"));
            lines << QString::number(index) + QLatin1Char('|') + mailbox + QLatin1Char('|') + QString::number(parent)
                    + QLatin1Char('|') + path;
            continue;
        }
        lines << QString::number(index) + QLatin1Char('|') + name + QLatin1Char('|') + QString::number(parent)
                + QLatin1Char('|') + path;
        // A link may lead back up the tree: it is listed, never walked.
        if (!QFileInfo(directory + name).isSymLink())
            ScanFolder(path, index, lines);
    }
}

// Looks the name up in the folder list and, with create, falls back to making a mailbox. Without
// create, directory is left untouched on false; GetMessagesList relies on this when it tests for
// an empty path.
bool C_KVVaultMailMacMail::FolderToPath(const QString& folder, QString& directory, bool create)
{
    if (!GetFoldersList()) {
        ReportError(QStringLiteral("C_KVVaultMailMacMail::FolderToPath : couldn't retrieve Mac Mail folders"));
        return false;
    }
    QString name = folder.isEmpty() ? QStringLiteral("/") : folder;
    if (!name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    name = FoldSlashes(name);

    // Maps each number to its full path. With "1|Mac Inbox|0|..." and "3|joe|1|..." the second
    // line becomes "Mac Inbox/joe/", which matches a request with or without a leading slash.
    QHash<int, QString> logical;
    QString found;
    bool matched = false;
    for (const QString& line : m_folders) {
        const QStringList fields = line.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        // A name that itself holds "|" splits into more than four fields, and its line is passed
        // over.
        if (fields.size() != 4)
            continue;
        // A parent without a line gives a top-level path.
        const QString path = logical.value(fields.at(2).toInt()) + fields.at(1) + QLatin1Char('/');
        logical.insert(fields.at(0).toInt(), path);
        if (path == name || QLatin1Char('/') + path == name) {
            found = fields.at(3);
            matched = true;
            break;
        }
    }
    // The list may be some seconds old, so the directory is checked on disk before it is handed
    // out.
    if (matched && QFileInfo(found).isDir()) {
        directory = found;
        return true;
    }
    if (!create)
        return false;

    QString stripped = name;
    while (stripped.startsWith(QLatin1Char('/')))
        stripped.remove(0, 1);
    while (stripped.endsWith(QLatin1Char('/')))
        stripped.chop(1);
    const QStringList parts = stripped.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    // A restored record names its folder: no component may step out of the store or name nothing.
    const QStringList used = parts.size() == 1 ? parts : QStringList(parts.mid(1));
    for (const QString& part : used) {
        // The root "/" also ends here, as stripping its slashes leaves one empty component.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            ReportError(QStringLiteral("C_KVVaultMailMacMail::FolderToPath can't create Path for Folder ") + stripped);
            return false;
        }
    }
    const QString mailboxes = MailStore() + QStringLiteral("Mailboxes/");
    QString base = mailboxes;
    for (int i = 1; i + 1 < parts.size(); ++i) {
        base += parts.at(i) + QLatin1Char('/');
        if (!QDir().mkpath(base)) {
            ReportError(QStringLiteral("C_KVVaultMailMacMail::FolderToPath can't create Path for Folder ") + stripped);
            return false;
        }
    }
    base += parts.last() + QStringLiteral(".mbox/");
    // The slash added to the prefix makes the comparison end at a whole directory name, so a
    // sibling such as "Mailboxes2" would not pass.
    if (!QDir::cleanPath(base).startsWith(QDir::cleanPath(mailboxes) + QLatin1Char('/'))) {
        ReportError(QStringLiteral("C_KVVaultMailMacMail::FolderToPath can't create Path for Folder ") + stripped);
        return false;
    }
    // The folder list does not learn of the new mailbox here. Until it is rebuilt, another create
    // call for the same name comes this way again, and mkpath accepts a directory that exists.
    QDir().mkpath(base);
    directory = base;
    return QFileInfo(base).isDir();
}

// Takes the sizes from the directory entries without opening a file; a missing "Messages"
// directory gives zero for both. The count can exceed the message list, which leaves out linked
// files and messages with flag 0x2.
C_KVChildInfo C_KVVaultMailMacMail::GetFolderSize(const QString& directory)
{
    uint32_t count = 0;
    uint64_t size = 0;
    const QFileInfoList files
        = QDir(directory + QStringLiteral("Messages/"))
              .entryInfoList(QStringList { QStringLiteral("*.emlx") }, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        ++count;
        size += static_cast<uint64_t>(file.size());
    }
    return C_KVChildInfo(count, size);
}

void C_KVVaultMailMacMail::GetChildInfo(const I_KVDataInfo* folder, s_ChildSum& sum)
{
    if (!folder)
        return;
    {
        // The lock covers only this folder's own sum. It must be released before Req_LIST, which
        // takes the same non-recursive mutex and would otherwise wait for itself.
        QMutexLocker lock(&m_locker);
        const auto* named = dynamic_cast<const C_KVDataWithName*>(folder);
        QString directory;
        // A folder without a directory, such as the root, adds nothing itself, but its children
        // are still visited.
        if (named && FolderToPath(named->GetAbsoluteName(), directory, false)) {
            const C_KVChildInfo own = GetFolderSize(directory);
            sum.count += own.Count();
            sum.size += own.GetSize();
        }
    }
    s_KVLISTOptions options;
    options.foldersOnly = true;
    I_KVDataContainer* children = nullptr;
    Req_LIST(0, folder, children, options);
    std::unique_ptr<I_KVDataContainer> owned(children);
    if (!owned)
        return;
    const unsigned long count = owned->Count();
    for (unsigned long i = 0; i < count; ++i) {
        // Each extracted child is owned here and freed after its subtree is summed. The count is
        // read once, so extracting one child must not move the others.
        std::unique_ptr<I_KVDataInfo> child(owned->Extract(i));
        GetChildInfo(child.get(), sum);
    }
}
