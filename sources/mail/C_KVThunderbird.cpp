/*
 * Locates the mail client's profile through profiles.ini, reads its POP3 and local-folders
 * accounts out of prefs.js, and turns their mbox files into a numbered folder list on disk. A
 * folder given as a logical path is resolved by rebuilding such paths from that list; when it is
 * missing and creation is asked for, the mbox is made under the matching account. Messages are
 * then copied out of an mbox by offset and size, or appended to one with a roll back on failure.
 * Folder lists are reused for a limited time, tracked per path in a table shared under a mutex.
 * Mail date parsing and copying of the address book stand beside this.
 */
#include "sources/mail/C_KVThunderbird.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/StringFile.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "platform/C_KVIniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

// Copies go through memory in pieces of 1 MiB, so a large message or address book is not loaded
// whole.
constexpr qint64 kCopyChunk = 1 << 20;

// These 11 characters are cut off the front of a preference line to reach its key.
const char* const kPrefLineStart = "user_pref(\"";

// When each folder list was last written whole, per list path: a list at another path is never
// taken for fresh.
QMutex g_listTimesMutex;
// The times live in memory only, so the first request after a program start walks the profile
// again even if a list is already on disk.
QHash<QString, QElapsedTimer> g_listTimes;

void ReportError(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

// Cleaning the path lets spellings such as "a//b" and "a/b" share one entry; links are not
// resolved.
QString ListKey(const QString& listPath)
{
    return QDir::cleanPath(listPath);
}

bool ListIsFresh(const QString& listPath)
{
    QMutexLocker lock(&g_listTimesMutex);
    const auto found = g_listTimes.constFind(ListKey(listPath));
    // The cast comes before the multiplication so that the milliseconds are computed in 64 bits.
    return found != g_listTimes.constEnd() && !found->hasExpired(qint64(C_KVThunderbird::kListReuseSeconds) * 1000);
}

// Passing false forgets the list, which makes the next GetThunderbirdFolderList write it again.
void MarkListFresh(const QString& listPath, bool fresh)
{
    QMutexLocker lock(&g_listTimesMutex);
    if (!fresh) {
        g_listTimes.remove(ListKey(listPath));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    g_listTimes.insert(ListKey(listPath), timer);
}

// The result ends with a slash, so names can be appended directly. An unset HOME would give "/",
// which is why ThunderbirdFolder tests the variable before calling this.
QString Home()
{
    QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    home.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home;
}

// The text between the third and the fourth double quote of a line holding exactly four.
bool QuotedValue(const QString& line, QString& value)
{
    // A value that itself holds a quote raises the count above four, and the line is refused
    // instead of being cut in the wrong place.
    if (line.count(QLatin1Char('"')) != 4)
        return false;
    // For user_pref("mail.server.server1.name", "Work"); the loop stops on the quote that opens
    // the value, and the cut up to the next quote gives Work.
    int quote = -1;
    for (int i = 0; i < 3; ++i)
        quote = line.indexOf(QLatin1Char('"'), quote + 1);
    value = line.mid(quote + 1, line.indexOf(QLatin1Char('"'), quote + 1) - quote - 1);
    return true;
}

// Line ends are stripped in both the LF and the CR LF form, because ReadAccounts compares the very
// end of a line with its type patterns.
QList<QByteArray> ReadLines(QFile& file)
{
    QList<QByteArray> lines;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

} // namespace

// The first of the two places that holds a profiles.ini wins. The path keeps its trailing slash,
// which ProfileFolder relies on when it appends file names and relative profile paths.
QString C_KVThunderbird::ThunderbirdFolder()
{
    if (qgetenv("HOME").isEmpty())
        return QString();
    const QString home = Home();
    for (const QString& base :
        { home + QStringLiteral(".thunderbird/"), home + QStringLiteral("Library/Thunderbird/") })
        if (FileExists(base + QStringLiteral("profiles.ini")))
            return base;
    return QString();
}

QString C_KVThunderbird::ProfileFolder()
{
    const QString base = ThunderbirdFolder();
    C_KVIniFile ini;
    if (base.isEmpty() || !ini.Load(base + QStringLiteral("profiles.ini")))
        return QString();
    // The client of this platform names the profile it runs on in its installation's section; older
    // files have only the profile sections.
    for (const QString& section : ini.Sections()) {
        if (!section.startsWith(QLatin1String("Install")))
            continue;
        const QString path = ini.Value(section, QStringLiteral("Default"));
        // No relative flag is read from this section, so a leading slash alone tells an absolute
        // path from one below the base folder.
        if (!path.isEmpty())
            return path.startsWith(QLatin1Char('/')) ? path : base + path;
    }
    // With IsRelative=1 and Path=Profiles/abc the result is the base folder followed by
    // "Profiles/abc"; with another flag value Path is returned as written.
    const QString path = ini.Value(QStringLiteral("Profile0"), QStringLiteral("Path"));
    const long long relative = KVStrToInt(ini.Value(QStringLiteral("Profile0"), QStringLiteral("IsRelative")));
    return relative == 1 ? base + path : path;
}

QString C_KVThunderbird::GetThunderbirdPrefsFile()
{
    const QString profile = ProfileFolder();
    if (profile.isEmpty())
        return QString();
    const QString prefs = profile + QStringLiteral("/prefs.js");
    return FileExists(prefs) ? QDir::cleanPath(prefs) : QString();
}

// Unlike the prefs file, the book is not tested for existence here; SaveThunderbirdAddressBook
// does that itself before copying.
QString C_KVThunderbird::GetThunderbirdAddressBook()
{
    const QString profile = ProfileFolder();
    return profile.isEmpty() ? QString() : QDir::cleanPath(profile + QStringLiteral("/abook.mab"));
}

// Works in two passes over the lines: the first collects account keys from the type lines, the
// second looks up name and directory for each key. False means only that the file could not be
// opened; a file without matching accounts gives true and an empty list.
bool C_KVThunderbird::ReadAccounts(const QString& prefsPath, QList<s_Account>& accounts)
{
    accounts.clear();
    QFile file(prefsPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = ReadLines(file);
    const QString profile = ExtractPath(prefsPath);

    // Type pass: the POP3 and local-folders accounts share the order of their type lines.
    static const QString pop3End = QStringLiteral(".type\", \"pop3\");");
    // Both endings are 16 characters long, so the key can be cut with the length of either one.
    // They must stay equal in length if one is changed.
    static const QString noneEnd = QStringLiteral(".type\", \"none\");");
    const QString start = QString::fromLatin1(kPrefLineStart);
    for (const QByteArray& bytes : lines) {
        const QString line = QString::fromLatin1(bytes);
        if (!line.startsWith(start))
            continue;
        const bool pop3 = line.endsWith(pop3End);
        if (!pop3 && !line.endsWith(noneEnd))
            continue;
        // For user_pref("mail.server.server2.type", "pop3"); the line has 46 characters; less 11
        // at the front and 16 at the end, the 19 of mail.server.server2 remain.
        const QString key = line.mid(start.size(), line.size() - start.size() - pop3End.size());
        if (key.isEmpty())
            continue;
        s_Account account;
        account.key = key;
        account.pop3 = pop3;
        accounts.append(account);
    }

    for (s_Account& account : accounts) {
        // The closing quote and comma are part of the pattern, so a longer preference name that
        // merely begins the same way does not match.
        const QString nameKey = account.key + QStringLiteral(".name\",");
        for (const QByteArray& bytes : lines) {
            const QString line = QString::fromLatin1(bytes);
            if (line.startsWith(start) && line.contains(nameKey) && QuotedValue(line, account.folder.name))
                break;
        }
        // Paths are read as the UTF-8 that the mail client writes, by every reader alike, so that the
        // folder list and the creation of folders for a restore agree on them.
        const QString directoryKey = account.key + QStringLiteral(".directory-rel\",");
        // The search goes on past directories that do not exist and stops at the first that does.
        // If none exists, the last one read stays in the path with directoryExists false.
        for (const QByteArray& bytes : lines) {
            const QString line = QString::fromUtf8(bytes);
            QString directory;
            if (!line.startsWith(start) || !line.contains(directoryKey) || !QuotedValue(line, directory))
                continue;
            // The preference file writes a backslash as two, and each such pair becomes one slash.
            // This is done before the profile path is put in, so that path is not altered by it.
            directory.replace(QStringLiteral("\\\\"), QStringLiteral("/"));
            directory += QLatin1Char('/');
            directory.replace(QStringLiteral("[ProfD]"), profile);
            account.folder.path = directory;
            account.directoryExists = DirExists(directory);
            if (account.directoryExists)
                break;
        }
    }
    return true;
}

// Each line written has the form id|name|parent|path, and an account has parent 0. True also
// covers a reused list and a walk cut short by a cancel, so callers cannot take it as proof of a
// complete list.
bool C_KVThunderbird::GetThunderbirdFolderList(const QString& listPath)
{
    C_KVDataMailCanceler::SetCancel(false);
    if (FileExists(listPath) && FileExists(listPath + QStringLiteral(".idx")) && ListIsFresh(listPath))
        return true;

    const QString prefs = GetThunderbirdPrefsFile();
    if (prefs.isEmpty())
        return false;
    QList<s_Account> accounts;
    if (!ReadAccounts(prefs, accounts)) {
        ReportError(QStringLiteral("Can't open Thunderbird prefs.js"));
        return false;
    }

    // The list is written beside its place and put there whole.
    const QString partial = listPath + QStringLiteral(".part");
    bool written = true;
    bool cancelled = false;
    {
        // The enclosing block destroys this object before the renames below, so it no longer works
        // on the partial files when they are moved.
        StringFile list(partial, true, false, true);
        if (!list.IsOpen()) {
            ReportError(
                QStringLiteral("C_KVThunderbird::GetThunderbirdFolderList -> couldn't create folders list StringFile"));
            return false;
        }
        // The scan advances this number by reference and leaves it at the last id given out. If
        // account 1 holds Inbox and Sent, they get 2 and 3, and the increment below makes the next
        // account 4.
        int id = 1;
        for (const s_Account& account : accounts) {
            if (C_KVDataMailCanceler::IsCancel()) {
                cancelled = true;
                break;
            }
            written = list.Add(QString::number(id) + QLatin1Char('|') + account.folder.name + QStringLiteral("|0|")
                + account.folder.path);
            // An account without a directory has nothing to walk, and never the current folder.
            if (written && !account.folder.path.isEmpty())
                written = ScanThunderbirdFolder(account.folder.path, id, list);
            if (!written)
                break;
            ++id;
        }
    }
    const QString partialIndex = partial + QStringLiteral(".idx");
    // The tests run in order, so a failed write renames nothing and the earlier list stays where
    // it was.
    if (!written || !C_KVDurableFile::Rename(partial, listPath)
        || !C_KVDurableFile::Rename(partialIndex, listPath + QStringLiteral(".idx"))) {
        ReportError(
            QStringLiteral("C_KVThunderbird::GetThunderbirdFolderList -> couldn't write folders list ") + listPath);
        QFile::remove(partial);
        QFile::remove(partialIndex);
        // The mark is dropped here because the list and its index may no longer belong together
        // after a failed rename; the next call then rebuilds both.
        MarkListFresh(listPath, false);
        return false;
    }
    // A walk stopped by a cancel leaves a partial list that the next call writes again.
    MarkListFresh(listPath, !cancelled && !C_KVDataMailCanceler::IsCancel());
    return true;
}

// On entry the id is that of the account, which becomes the parent of its top folders. The set of
// visited directories is new for each call, so a directory shared by two accounts is listed under
// both.
bool C_KVThunderbird::ScanThunderbirdFolder(const QString& directory, int& id, StringFile& list)
{
    QSet<QString> visited;
    return Walk(directory, id, list, visited);
}

// Goes depth first and writes a folder before its subfolders, an order LookUpFolder depends on.
// The directory must end with a slash since names are appended to it directly. False means a line
// could not be added; a directory that is missing or already visited counts as done.
bool C_KVThunderbird::Walk(const QString& directory, int& id, StringFile& list, QSet<QString>& visited)
{
    C_KVDataMailCanceler::SetCancel(false);
    // A linked ".sbd" folder leading back up would otherwise be walked without end.
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return true;
    visited.insert(canonical);

    // The id moves on with each folder found, so the starting value is kept as the parent for this
    // whole level.
    const int parent = id;
    // Every mbox file is a folder; its subfolders sit in the ".sbd" folder beside it. Nothing is
    // created here: the listing only reads the profile.
    const QStringList files = QDir(directory).entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (C_KVDataMailCanceler::IsCancel())
            break;
        // A dot marks files that are not listed as folders, such as the "Inbox.msf" summary beside
        // "Inbox".
        if (name.contains(QLatin1Char('.')))
            continue;
        ++id;
        if (!list.Add(QString::number(id) + QLatin1Char('|') + name + QLatin1Char('|') + QString::number(parent)
                + QLatin1Char('|') + directory + name))
            return false;
        const QString sub = directory + name + QStringLiteral(".sbd");
        // At this point the id is still that of the folder just written, so its subfolders take it
        // as their parent.
        if (DirExists(sub) && !Walk(sub + QLatin1Char('/'), id, list, visited))
            return false;
    }
    return true;
}

// Splits id, name, parent and path. Four plain fields are accepted as they are; with more, the
// pattern lets the name grow until a number and an absolute path follow. "7|a|b|3|/m/a|b" thus
// gives 7, "a|b", 3 and "/m/a|b".
bool C_KVThunderbird::FolderLineFields(const QString& line, QStringList& fields)
{
    fields = line.split(QLatin1Char('|'));
    if (fields.size() < 4)
        return false;
    if (fields.size() == 4)
        return true;
    // A name holding "|" gives more than four fields; ids and parents are numbers and paths absolute.
    static const QRegularExpression parts(QStringLiteral("^(\\d+)\\|(.*?)\\|(\\d+)\\|(/.*)$"));
    const QRegularExpressionMatch match = parts.match(line);
    if (!match.hasMatch())
        return false;
    fields = QStringList { match.captured(1), match.captured(2), match.captured(3), match.captured(4) };
    return true;
}

// Expects the form NormalFolder produces, with a trailing slash and no leading one. The comparison
// is exact and case sensitive, and an empty result stands for both an unknown folder and a list
// that could not be made.
QString C_KVThunderbird::LookUpFolder(const QString& folder)
{
    const QString listPath = userpath() + QStringLiteral("MailsData/tfl");
    if (!GetThunderbirdFolderList(listPath) || !FileExists(listPath + QStringLiteral(".idx")))
        return QString();
    StringFile list(listPath, false, false, true);
    QMap<long long, QString> logical;
    for (unsigned i = 0; i < list.count(); ++i) {
        const QString line = list.Get(i);
        QStringList parts;
        if (!FolderLineFields(line, parts)) {
            if (line.count(QLatin1Char('|')) < 3)
                ReportError(
                    QStringLiteral("C_KVThunderbird::ThunderbirdFolderToMBOXFile() bad line in loc_THFolderList"));
            continue;
        }
        // Parents come earlier in the list, so their path is already known; parent 0 is not in the
        // map and gives an empty prefix. "1|Mail|0|..." yields "Mail/", and "2|Inbox|1|..." then
        // yields "Mail/Inbox/".
        const QString parentPath = logical.value(KVStrToInt(parts.at(2)));
        const QString path = parentPath + parts.at(1) + QLatin1Char('/');
        logical.insert(KVStrToInt(parts.at(0)), path);
        // The list may be a reused one, so the file is checked again in case it has gone since the
        // walk.
        if (path == folder)
            return QFileInfo::exists(parts.at(3)) ? parts.at(3) : QString();
    }
    return QString();
}

// Turns "\Mail\Inbox" into "Mail/Inbox/". The trailing slash is added before the leading one is
// removed, so an empty text ends up empty again and not as "/".
void C_KVThunderbird::NormalFolder(QString& folder)
{
    folder.remove(QLatin1Char(':'));
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
}

// The caller's text is changed: it comes back normalised, and CreateFolder may also take a
// local-folders prefix off it. With create false a missing folder simply gives an empty result.
QString C_KVThunderbird::ThunderbirdFolderToMBOXFile(QString& folder, bool create)
{
    NormalFolder(folder);

    QString found = LookUpFolder(folder);
    if (!found.isEmpty() || !create)
        return found;

    const QString prefs = GetThunderbirdPrefsFile();
    if (prefs.isEmpty()) {
        ReportError(
            QStringLiteral("Impossible de creer un dossier Thunderbird, Thunderbird ne semble pas etre installe"));
        return QString();
    }
    return CreateFolder(folder, prefs);
}

QString C_KVThunderbird::CreateFolder(QString& folder, const QString& prefsPath)
{
    // Taken before the prefix is removed, because the search for a local-folders account below
    // still needs this name.
    const QString account = folder.left(folder.indexOf(QLatin1Char('/')));
    bool stripped = false;
    for (const QString& prefix : { QStringLiteral("Local folders/"), QStringLiteral("Dossiers locaux/") }) {
        if (folder.startsWith(prefix)) {
            folder.remove(prefix);
            stripped = true;
            break;
        }
    }
    // The trailing slash leaves an empty last part, which is dropped: "Inbox/Work/" becomes Inbox
    // and Work. A text that was only the prefix leaves no parts at all, hence the emptiness test
    // before the first part is used.
    QStringList parts = folder.split(QLatin1Char('/'));
    parts.removeLast();
    // A restored record names folders inside one account; a part that is empty or steps out of its
    // folder names none.
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QChar(0)))
            return QString();

    QList<s_Account> accounts;
    if (!ReadAccounts(prefsPath, accounts)) {
        ReportError(QStringLiteral("Can't open Thunderbird prefs.js"));
        return QString();
    }
    QString root;
    int first = 0;
    for (const s_Account& candidate : accounts) {
        // A POP3 account must match the first part exactly, and that part is then skipped as it
        // names the account and no folder.
        if (candidate.pop3 && !parts.isEmpty() && candidate.folder.name == parts.first()) {
            root = candidate.folder.path;
            first = 1;
            break;
        }
    }
    if (root.isEmpty()) {
        for (const s_Account& candidate : accounts) {
            // Reached only when no POP3 account gave a root. A partial name match is enough here,
            // and as the loop runs on, the last matching account is the one used.
            if (!candidate.pop3 && candidate.directoryExists && candidate.folder.name.contains(account)) {
                root = candidate.folder.path;
                // The account's own name is no folder of it, whether a prefix took it off or not.
                first = stripped ? 0 : 1;
            }
        }
    }
    // Without an account to hold them, folders are never made anywhere else.
    if (root.isEmpty() || first >= parts.size())
        return QString();

    // The trailing slash makes the prefix test below stop at a folder boundary: with the root
    // "/p/Mail/", a path under "/p/Mail2" does not pass.
    const QString accountRoot = QDir::cleanPath(root) + QLatin1Char('/');
    QString candidate;
    // Each part gets a ".sbd" directory and an empty mbox, the last part included. Inbox/Work
    // makes Inbox.sbd, Inbox, Inbox.sbd/Work.sbd and Inbox.sbd/Work, and the last of these is
    // returned. What was made before a failure is left in place.
    for (int i = first; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        candidate = root + part;
        if (!QDir::cleanPath(candidate).startsWith(accountRoot))
            return QString();
        const QString sub = candidate + QStringLiteral(".sbd");
        if (!QFileInfo::exists(sub) && !QDir().mkpath(sub))
            return QString();
        if (!QFileInfo::exists(candidate)) {
            // NewOnly: an mbox that appeared meanwhile is never opened for writing here.
            QFile mbox(candidate);
            // A failed open is accepted when the file exists by now, since another program may
            // have created it between the two calls.
            if (!mbox.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFileInfo::exists(candidate))
                return QString();
        }
        root = sub + QLatin1Char('/');
    }
    return FileExists(candidate) ? candidate : QString();
}

bool C_KVThunderbird::SaveThunderbirdMessage(const QString& mbox, const QString& target, qint64 offset, qint64 size)
{
    if (!FileExists(mbox) || offset < 0 || size < 0)
        return false;
    QFile in(mbox);
    if (!in.open(QIODevice::ReadOnly)) {
        ReportError(QStringLiteral("Impossible de sauver le message Thunderbird, impossible d'ouvrir ") + mbox
            + QStringLiteral(" en lecture seule"));
        return false;
    }
    C_KVDurableFile out(target);
    // The saved message is a scratch copy on its way to the service.
    out.SetSynced(false);
    if (!out.Open()) {
        ReportError(QStringLiteral("Impossible de sauver le message Thunderbird, impossible d'ouvrir ") + target
            + QStringLiteral(" en ecriture"));
        return false;
    }
    if (offset < in.size() && !in.seek(offset))
        return false;
    // An offset at or past the end copies nothing and still succeeds with an empty target. A size
    // reaching past the end is cut short: from an mbox of 1000 bytes, offset 900 and size 300 give
    // 100 bytes.
    qint64 left = offset < in.size() ? size : 0;
    while (left > 0) {
        const QByteArray chunk = in.read(qMin(left, kCopyChunk));
        if (chunk.isEmpty())
            break;
        if (!out.Write(chunk))
            return false;
        left -= chunk.size();
    }
    // The target is committed only here, so the earlier returns leave without completing it.
    return out.Commit();
}

// Appends the saved message to the mbox of the folder, creating missing folders on the way. The
// folder text is changed as in ThunderbirdFolderToMBOXFile.
bool C_KVThunderbird::RestoreThunderbirdMessage(QString& folder, const QString& savedMessage)
{
    if (!FileExists(savedMessage))
        return false;
    if (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    const QString mboxPath = ThunderbirdFolderToMBOXFile(folder, true);
    if (mboxPath.isEmpty() || !FileExists(mboxPath)) {
        ReportError(
            QStringLiteral("Impossible de restaurer le message Thunderbird, le dossier de destination n'existe pas"));
        return false;
    }
    QFile saved(savedMessage);
    QFile mbox(mboxPath);
    if (!mbox.open(QIODevice::ReadWrite)) {
        ReportError(QStringLiteral("Impossible de restaurer le message Thunderbird, impossible d'ouvrir ") + mboxPath
            + QStringLiteral(" en lecture/ecriture"));
        return false;
    }
    if (!saved.open(QIODevice::ReadOnly))
        return false;
    // The old length is both the place to append at and the length to cut back to if anything
    // below fails.
    const qint64 end = mbox.size();
    QByteArray head;
    // Peeking leaves the read position at the start, so the copy loop still gets these bytes; five
    // are enough for "From ".
    const QByteArray first = saved.peek(5);
    // An empty saved message holds nothing to restore; framing it would make an empty message.
    if (first.isEmpty())
        return true;
    if (end > 0) {
        mbox.seek(end - 1);
        char last = 0;
        // The previous message must end its last line, or the new separator would join it.
        if (!mbox.getChar(&last))
            return false;
        if (last != '\n')
            head += '\n';
    }
    // A separator line of any sender already frames the message; anything else gets one.
    if (!first.startsWith("From "))
        head += "From - Wed Jan 01 00:00:00 1970\nX-Mozilla-Status: 0000\nX-Mozilla-Status2: 00000000\n";

    // An empty head is fine here: zero bytes written equals its size, and the message follows
    // directly.
    bool ok = mbox.seek(end) && mbox.write(head) == head.size();
    while (ok && !saved.atEnd()) {
        const QByteArray chunk = saved.read(kCopyChunk);
        // An empty chunk before the end of the file means that reading failed, so it ends the loop
        // as an error instead of repeating it.
        ok = !chunk.isEmpty() && mbox.write(chunk) == chunk.size();
    }
    // The flush must come first, because syncing through the handle does not reach bytes still in
    // the buffer of the QFile.
    ok = ok && mbox.flush() && C_KVDurableFile::SyncData(mbox.handle());
    if (!ok) {
        // The mbox keeps the messages it had, without a torn last one.
        if (mbox.resize(end))
            C_KVDurableFile::SyncData(mbox.handle());
        ReportError(
            QStringLiteral("Impossible de restaurer le message Thunderbird, impossible d'ecrire dans ") + mboxPath);
    }
    return ok;
}

// The clock time is taken as local time, and a zone after it is not interpreted. A date that
// cannot be read gives an invalid QDateTime.
QDateTime C_KVThunderbird::InetTimeToStdTime(QString& date)
{
    QDate day;
    QTime time;
    return InetTimeToDateAndTime(date, day, time) ? QDateTime(day, time, Qt::LocalTime) : QDateTime();
}

// Eats the text from the front, so the caller's string is consumed. "Wed, 05 Mar 2014 10:20:30
// +0100" gives day 05, month MAR, year 2014 and time 10:20:30, and leaves "+0100". Both results
// are assigned even when false is returned.
bool C_KVThunderbird::InetTimeToDateAndTime(QString& date, QDate& calendarDate, QTime& timeOfDay)
{
    const int comma = date.indexOf(QLatin1Char(','));
    if (comma >= 0)
        date = date.mid(comma + 1).trimmed();
    // The last word is returned without being removed. For "5 Mar 2014" the year is therefore read
    // again as the time, and being shorter than eight characters it becomes midnight.
    auto cut = [&date]() {
        const int space = date.indexOf(QLatin1Char(' '));
        if (space < 0)
            return date;
        QString word = date.left(space);
        date = date.mid(space + 1);
        return word;
    };
    const QString dayWord = cut();
    const QString monthWord = cut().toUpper();
    const QString yearWord = cut();
    QString time = cut();

    static const char* const months[]
        = { "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC" };
    // A month word that matches no name leaves January.
    int month = 1;
    for (int i = 0; i < 12; ++i) {
        if (monthWord == QLatin1String(months[i])) {
            month = i + 1;
            break;
        }
    }
    // Numbers beyond any calendar read as an impossible day or year.
    auto number = [](const QString& word, long long fallback) {
        // A word that is no integer takes the fallback, which is day 1 or year 1970.
        if (!IsInt(word))
            return fallback;
        const long long value = KVStrToInt(word);
        return value > 100000 || value < -100000 ? 0 : value;
    };
    const long long day = number(dayWord, 1);
    long long year = number(yearWord, 1970);
    // Two-digit years are completed, so 99 becomes 1999 and 14 becomes 2014; four-digit years stay
    // as they are.
    if (year >= 81 && year <= 99)
        year += 1900;
    else if (year < 80)
        year += 2000;

    // The cuts at positions 0, 3 and 6 below need the eight characters of HH:MM:SS; a shorter or
    // missing time counts as midnight.
    if (time.size() <= 7)
        time = QStringLiteral("00:00:00");
    while (time.endsWith(QLatin1Char(',')))
        time.chop(1);
    const long long hours = KVStrToInt(time.mid(0, 2));
    const long long minutes = KVStrToInt(time.mid(3, 2));
    const long long seconds = KVStrToInt(time.mid(6, 2));

    // The casts lose nothing for day and year, because larger numbers were already replaced by 0.
    // Qt checks the combination, so 31 February makes the result false.
    calendarDate = QDate(static_cast<int>(year), month, static_cast<int>(day));
    timeOfDay = QTime(static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds));
    return calendarDate.isValid() && timeOfDay.isValid();
}

bool C_KVThunderbird::SaveThunderbirdAddressBook(const QString& target)
{
    const QString book = GetThunderbirdAddressBook();
    return !book.isEmpty() && FileExists(book) && FileCopy(book, target);
}

bool C_KVThunderbird::RestoreThunderbirdAddressBook(const QString& source)
{
    const QString book = GetThunderbirdAddressBook();
    QFile in(source);
    bool ok = !book.isEmpty() && FileExists(source) && in.open(QIODevice::ReadOnly);
    // Replaced whole: a failed copy leaves the old address book in place.
    if (ok) {
        C_KVDurableFile out(book);
        ok = out.Open();
        // A failed read or write ends the loop with ok false, and the commit after it is then
        // skipped.
        while (ok && !in.atEnd()) {
            const QByteArray chunk = in.read(kCopyChunk);
            ok = !chunk.isEmpty() && out.Write(chunk);
        }
        ok = ok && out.Commit();
    }
    // One message serves a missing profile, an unreadable source and a failed write alike.
    if (!ok)
        ReportError(QStringLiteral("Impossible d'ecraser l'ancien carnet d'adresses Thunderbird, quitter Thunderbird "
                                   "pendant la restauration peut resoudre le probleme"));
    return ok;
}
