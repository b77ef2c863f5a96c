#include "foundation/KVSystemExclusion.h"

#include "foundation/DFA.h"
#include "foundation/FSA.h"
#include "foundation/FSADeterminize.h"
#include "foundation/FSALex.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"

#include <QAtomicPointer>
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QVector>

#include <cstdlib>
#include <cstring>

namespace {

// The folder itself or what lies below it; a sibling whose name merely continues the folder's
// name is not part of it.
const char* const kOwnFolderRule = "USER_PATH | USER_PATH /[^]*";
const char* const kHiddenRule = "[^]*/.[^/]*";
// The system folders of the other platform the client was made for, then those of this one.
const char* const kSystemFolders[]
    = { "/System", "/Network", "/bin", "/etc", "/private", "/sbin", "/usr", "/var", "/tmp", "/proc", "/sys", "/dev",
          "/run", "/boot", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/snap", "/srv", "/lost+found" };
// The user's HOME is never a system folder, wherever it is; the folders above it are passed through
// on the way to it, while the rest of what they hold stays the system's.
const char* const kHomeHiddenRule = "HOME_PATH /.[^/]* | HOME_PATH /[^]*/.[^/]*";
const char* const kHomeRule = "HOME_PATH | HOME_PATH /[^]*";

// The smallest code wins where rules overlap: a hidden name in the HOME is judged as hidden, the
// rest of the HOME comes before the system folders it may lie in.
enum e_Rule : int {
    RULE_OWN_FOLDER = 1,
    RULE_HOME_HIDDEN = 2,
    RULE_HOME = 3,
    RULE_SYSTEM = 4,
    RULE_HIDDEN = 5,
};

// Paths whose letters are plain or Latin ones are upper-cased a character at a time (at most 3
// UTF-8 bytes each once upper-cased); others take the full conversion.
const ushort kLastLatin = 0x24F;

QBasicMutex s_buildMutex;
// The automaton with the HOME it was built for: a process whose HOME changed since (a test giving
// each case its own) is answered by the string tests until the automaton is built again.
struct s_Published {
    DFA* automaton;
    QByteArray home;
    // Where the other users' HOMEs lie, taken with the automaton.
    QString homeText;
    QString top;
};
QAtomicPointer<s_Published> s_published;

// Automata replaced by a later build: readers may still hold them, so they stay allocated (and
// reachable) until the process ends.
QVector<s_Published*>& Retired()
{
    static QVector<s_Published*>* retired = new QVector<s_Published*>();
    return *retired;
}

QString OwnFolderWithoutSlash()
{
    QString folder = ExtractPath(userpath());
    while (folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

// The client's folder at the same place in the cache and state folders, where its caches, temporary
// files and logs lie when its own folder is in the data folder; none otherwise.
QStringList CompanionFoldersWithoutSlash(const QString& ownFolder)
{
    const QString data = GetAllUserAppDataPath();
    if (ownFolder.isEmpty() || !(ownFolder + '/').startsWith(data) || ownFolder.size() < data.size())
        return {};
    const QString relative = ownFolder.mid(data.size());
    return { GetLocalAppCachePath() + relative, GetLocalAppStatePath() + relative };
}

// Each of the client's folders itself and what lies below it.
QByteArray OwnFolderRule(int companions)
{
    QByteArray rule = kOwnFolderRule;
    for (int i = 0; i < companions; ++i) {
        const QByteArray alias = "USER_COMPANION_" + QByteArray::number(i);
        rule += " | " + alias + " | " + alias + " /[^]*";
    }
    return rule;
}

// Empty when HOME is unset, relative or the root, where the HOME's rule would take in every path.
QString HomeWithoutSlash()
{
    const QString home = QDir::cleanPath(qEnvironmentVariable("HOME"));
    return home.startsWith('/') && home != QLatin1String("/") ? home : QString();
}

// "/a" and "/a/b" for the HOME "/a/b/c".
QStringList HomeAncestors(const QString& home)
{
    QStringList ancestors;
    for (int slash = home.indexOf('/', 1); slash > 0; slash = home.indexOf('/', slash + 1))
        ancestors << home.left(slash);
    return ancestors;
}

// The top of the whole computer ending with "/": "/", or the folder the core option "COMPUTER_ROOT"
// names (a test's own world, which then has its "home" and "root" folders).
QString ComputerTop()
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    const QString folder
        = centre ? QDir::cleanPath(centre->GetCoreOptionText(QStringLiteral("COMPUTER_ROOT"))) : QString();
    if (!folder.startsWith('/') || folder == QLatin1String("/"))
        return QStringLiteral("/");
    return folder + '/';
}

bool InOrAt(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + '/');
}

// Another user's HOME: a folder of "home" but the one the user's HOME lies in, and "root" when the
// user's HOME is not in it; what they hold too. Systems may leave them open to all, and the walk of
// the whole computer and the change notices must leave them out alike. Without a HOME of its own
// the client cannot tell whose a HOME is, and keeps out none.
bool InAnotherUsersHome(const QString& path, const QString& home, const QString& top)
{
    if (home.isEmpty())
        return false;
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    if (InOrAt(trimmed, home))
        return false;
    const QString root = top + QStringLiteral("root");
    if (InOrAt(trimmed, root))
        return !InOrAt(home, root);
    const QString homes = top + QStringLiteral("home/");
    if (!trimmed.startsWith(homes) || trimmed.size() == homes.size())
        return false;
    const int end = trimmed.indexOf('/', homes.size());
    const QString owner = end < 0 ? trimmed : trimmed.left(end);
    return !InOrAt(home, owner);
}

bool InHomeLine(const QString& path, const QString& home)
{
    if (home.isEmpty())
        return false;
    if (path == home || path.startsWith(home + '/'))
        return true;
    QString trimmed = path;
    if (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    return home.startsWith(trimmed + '/') && trimmed.size() > 1;
}

// Each system folder itself and everything below it, in the pattern compiler's syntax.
QByteArray SystemRule()
{
    QByteArray rule;
    for (const char* folder : kSystemFolders) {
        QByteArray literal;
        for (const char* c = folder; *c; ++c) {
            if (std::strchr("()[]*+?|\\ \t", *c))
                literal += '\\';
            literal += *c;
        }
        literal = literal.toUpper();
        rule += (rule.isEmpty() ? "" : "|") + literal + '|' + literal + "/[^]*";
    }
    return rule;
}

// The folders above the HOME, themselves only, with or without their final "/".
QByteArray HomeAncestorRule(int count)
{
    QByteArray rule;
    for (int i = 0; i < count; ++i) {
        const QByteArray alias = "HOME_UP_" + QByteArray::number(i);
        rule += (rule.isEmpty() ? "" : " | ") + alias + " | " + alias + " /";
    }
    return rule;
}

// Alias values are upper-cased like the paths and lose their last character (the final "/").
QByteArray AliasValue(const QString& folder)
{
    QString value = folder.toUpper();
    value.chop(1);
    return value.toUtf8();
}

FSA* Compile(const QByteArray& pattern, const PArray* aliases)
{
    FSA* fsa = FSA_Create_From_Lex(pattern.constData(), pattern.size(), aliases);
    if (!fsa)
        KVReport(QString(KVREPORT_ERROR_PREFIX)
                + "CreateSystemExclusionAutomat() > motif refusé : " + QString::fromUtf8(pattern),
            KVREPORT_ERROR, 2048);
    return fsa;
}

FSA* Combine(FSA* first, FSA* second)
{
    FSA* combined = FSA_Create_From_Two_FSA(first, second, FSA_OP_OR);
    FSA_Destroy(first);
    FSA_Destroy(second);
    return combined;
}

// Writes the UTF-8 form of the character's upper case; false when only the full conversion of
// QString::toUpper gives it (a letter whose upper case is several characters, like "ß", or a
// character past the Latin blocks).
bool AppendUpper(ushort c, char*& out)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
        return true;
    }
    if (c > kLastLatin)
        return false;
    const uint upper = QChar::toUpper(static_cast<uint>(c));
    if (upper == c) {
        const QChar::Category category = QChar::category(static_cast<uint>(c));
        if (category == QChar::Letter_Lowercase || category == QChar::Letter_Titlecase)
            return false;
    }
    if (upper < 0x80) {
        *out++ = static_cast<char>(upper);
    } else if (upper < 0x800) {
        *out++ = static_cast<char>(0xC0 | (upper >> 6));
        *out++ = static_cast<char>(0x80 | (upper & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (upper >> 12));
        *out++ = static_cast<char>(0x80 | ((upper >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (upper & 0x3F));
    }
    return true;
}

// Upper-cases the path while the automaton reads it: no copy, and a path the rules cannot match
// stops at its first byte that leaves them.
int Classify(const DFA* automaton, const QString& path)
{
    if (automaton->stateCount <= 0)
        return -1;
    const QChar* chars = path.constData();
    const int length = path.size();
    int offset = 0;
    for (int i = 0; i < length; ++i) {
        const ushort c = chars[i].unicode();
        if (c < 0x80) {
            offset
                = DFA_Step(automaton, offset, static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c));
            if (offset < 0)
                return -1;
            continue;
        }
        char upper[3];
        char* out = upper;
        if (!AppendUpper(c, out)) {
            const QByteArray bytes = path.toUpper().toUtf8();
            return DFA_Recognize(automaton, bytes.constData(), bytes.size());
        }
        for (const char* byte = upper; byte < out; ++byte) {
            offset = DFA_Step(automaton, offset, static_cast<unsigned char>(*byte));
            if (offset < 0)
                return -1;
        }
    }
    return DFA_EndValue(automaton, offset);
}

} // namespace

void CreateSystemExclusionAutomat(bool pause, const std::atomic<bool>* stop)
{
    if (!s_buildMutex.tryLock())
        return;

    const QString ownFolder = OwnFolderWithoutSlash();
    const QString home = HomeWithoutSlash();
    const QStringList ancestors = HomeAncestors(home);
    QList<QPair<QByteArray, QString>> folders = {
        { "USER_PATH", ownFolder + '/' },
        { "INTERNET_TEMP_PATH", GetInternetTempPath() },
        { "SYSTEM_TEMP_PATH", GetSystemTempPath() },
        { "WINDOWS_PATH", GetWindowsPath() },
        { "LOCAL_APP_DATA_PATH", GetLocalAppDataPath() },
        { "PROGRAM_FILES_PATH", GetProgramFiles() },
        { "HOME_PATH", home + '/' },
    };
    for (int i = 0; i < ancestors.size(); ++i)
        folders.append({ "HOME_UP_" + QByteArray::number(i), ancestors[i] + '/' });
    const QStringList companions = CompanionFoldersWithoutSlash(ownFolder);
    for (int i = 0; i < companions.size(); ++i)
        folders.append({ "USER_COMPANION_" + QByteArray::number(i), companions[i] + '/' });
    PArray* aliases = PArray_Create();
    for (const auto& alias : folders) {
        const QByteArray value = AliasValue(alias.second);
        Add_Alias(aliases, alias.first.size(), alias.first.constData(), value.size(), value.constData());
    }
    // Without a user data folder the own-folder rule would take in every path, and so would the
    // HOME's rules without a HOME.
    QList<QPair<QByteArray, int>> patterns;
    if (!ownFolder.isEmpty())
        patterns.append({ OwnFolderRule(companions.size()), RULE_OWN_FOLDER });
    if (!home.isEmpty()) {
        patterns.append({ kHomeHiddenRule, RULE_HOME_HIDDEN });
        QByteArray homeRule = kHomeRule;
        if (!ancestors.isEmpty())
            homeRule += " | " + HomeAncestorRule(ancestors.size());
        patterns.append({ homeRule, RULE_HOME });
    }
    patterns.append({ SystemRule(), RULE_SYSTEM });
    patterns.append({ kHiddenRule, RULE_HIDDEN });
    QVector<FSA*> compiled;
    for (const auto& pattern : patterns) {
        FSA* fsa = Compile(pattern.first, aliases);
        if (fsa)
            FSA_Set_Return_Value(fsa, pattern.second);
        compiled.append(fsa);
    }
    Destroy_Alias(aliases);

    if (compiled.contains(nullptr)) {
        for (FSA* fsa : compiled)
            FSA_Destroy(fsa);
        s_buildMutex.unlock();
        return;
    }
    FSA* rules = compiled.first();
    for (int i = 1; i < compiled.size(); ++i)
        rules = Combine(rules, compiled[i]);

    if (!FSA_Determinize(rules, true, nullptr, pause, stop)) {
        FSA_Destroy(rules);
        s_buildMutex.unlock();
        return;
    }
    FSA_Minimalize(rules);
    int* table = nullptr;
    int stateCount = 0;
    FSA_Create_Matrix(rules, &table, &stateCount);
    FSA_Destroy(rules);
    auto* published = new s_Published { DFA_Create(stateCount, table), qgetenv("HOME"), home, ComputerTop() };
    s_Published* replaced = s_published.fetchAndStoreOrdered(published);
    if (replaced)
        Retired().append(replaced);
    s_buildMutex.unlock();
}

bool IsSystemExclusion(const QString& path, bool hidden, bool system)
{
    // Readers never touch the build mutex: the builder only tries it, so a reader holding it for an
    // instant would make the one build give up for good. The answer is the same without it.
    const s_Published* published = s_published.loadAcquire();
    if (!published || qstrcmp(published->home, ::getenv("HOME")) != 0)
        return IsSystemExclusion_Old(path, hidden, system);
    if (InAnotherUsersHome(path, published->homeText, published->top))
        return true;
    switch (Classify(published->automaton, path)) {
    case RULE_OWN_FOLDER:
        return true;
    case RULE_SYSTEM:
        return !system;
    case RULE_HOME_HIDDEN:
    case RULE_HIDDEN:
        return !hidden;
    default:
        return false;
    }
}

bool IsSystemExclusion_Old(const QString& path, bool hidden, bool system)
{
    const QString ownFolder = OwnFolderWithoutSlash();
    if (!ownFolder.isEmpty() && (path + '/').startsWith(ownFolder + '/', Qt::CaseInsensitive))
        return true;
    for (const QString& companion : CompanionFoldersWithoutSlash(ownFolder)) {
        if ((path + '/').startsWith(companion + '/', Qt::CaseInsensitive))
            return true;
    }
    if (InAnotherUsersHome(path, HomeWithoutSlash(), ComputerTop()))
        return true;
    if (!hidden) {
        QString trimmed = path;
        while (trimmed.endsWith('/'))
            trimmed.chop(1);
        if (trimmed.mid(trimmed.lastIndexOf('/') + 1).startsWith('.'))
            return true;
    }
    if (system || InHomeLine(path, HomeWithoutSlash()))
        return false;
    for (const char* folder : kSystemFolders) {
        const QString name = QString::fromLatin1(folder);
        if (path == name || path.startsWith(name + '/'))
            return true;
    }
    return false;
}
