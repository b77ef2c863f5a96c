#include "foundation/KVPaths.h"
#include "foundation/KVSystemExclusion.h"
#include "tests/foundation/SystemExclusionCases.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace {

void ExpectCases(bool automaton)
{
    for (const s_Case& c : Cases()) {
        const bool expected = automaton ? c.byAutomaton : c.byStrings;
        EXPECT_EQ(IsSystemExclusion(c.path, c.hidden, c.system), expected)
            << c.path.left(80).toStdString() << " hidden " << c.hidden << " system " << c.system
            << (automaton ? " (automaton)" : " (strings)");
        EXPECT_EQ(IsSystemExclusion_Old(c.path, c.hidden, c.system), c.byStrings) << c.path.left(80).toStdString();
    }
    for (const QString& path : OwnPaths()) {
        for (int flags = 0; flags < 4; ++flags) {
            EXPECT_TRUE(IsSystemExclusion(path, flags & 1, flags & 2)) << path.left(80).toStdString();
            EXPECT_TRUE(IsSystemExclusion_Old(path, flags & 1, flags & 2)) << path.left(80).toStdString();
        }
    }
}

} // namespace

// Declared first: it needs a process in which the automaton has not been built yet.
TEST(SystemExclusion, StringTestsAnswerUntilTheAutomatonIsBuilt)
{
    C_KVCaseHome home;
    C_KVOwnFolder folders(kOwnFolder);
    ExpectCases(false);
    CreateSystemExclusionAutomat(false);
    ExpectCases(true);
}

// A HOME at the root or none at all would make every path the user's.
TEST(SystemExclusion, WithoutAHomeTheSystemFoldersStayTheSystems)
{
    C_KVOwnFolder folders(kOwnFolder);
    for (const QString& home : { QString("/"), QString(), QString("relative/home") }) {
        C_KVCaseHome at(home);
        EXPECT_TRUE(IsSystemExclusion_Old("/tmp/x", true, false)) << home.toStdString();
        CreateSystemExclusionAutomat(false);
        EXPECT_TRUE(IsSystemExclusion("/tmp/x", true, false)) << home.toStdString();
        EXPECT_TRUE(IsSystemExclusion("/usr", true, false)) << home.toStdString();
        EXPECT_FALSE(IsSystemExclusion("/home/u/x", true, false)) << home.toStdString();
    }
}

TEST(SystemExclusion, OwnFolderRuleWaitsForTheFolder)
{
    C_KVOwnFolder folders { QString() };
    EXPECT_FALSE(IsSystemExclusion_Old("/Users/u/x", true, true));
    CreateSystemExclusionAutomat(false);
    EXPECT_FALSE(IsSystemExclusion("/Users/u/x", true, true));
    EXPECT_TRUE(IsSystemExclusion("/usr/x", false, false));
    EXPECT_TRUE(IsSystemExclusion("/Users/u/.x", false, true));
}

// The client's caches, temporary files and logs lie at the same place in the cache and state folders:
// they are its own too, wherever XDG puts those folders.
TEST(SystemExclusion, TheOwnFolderInTheCacheAndStateFoldersIsOwnToo)
{
    const char* const names[] = { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" };
    const char* const values[] = { "/data/share", "/data/cache", "/data/state" };
    QByteArray old[3];
    for (int i = 0; i < 3; ++i) {
        old[i] = qgetenv(names[i]);
        qputenv(names[i], values[i]);
    }
    {
        C_KVOwnFolder folders("/data/share/KVClient/");
        const struct {
            const char* path;
            bool own;
        } cases[] = {
            { "/data/share/KVClient/KVBackup/LocalConfig.cfg", true },
            { "/data/cache/KVClient", true },
            { "/data/cache/KVClient/KVBackup/Tmp/KVBackup/0", true },
            { "/data/state/KVClient/KVBackup/Log/KVBackup.log", true },
            { "/data/cache/KVClientele/x", false },
            { "/data/cache/other/x", false },
            { "/data/state/other/x", false },
        };
        for (const auto& row : cases)
            EXPECT_EQ(IsSystemExclusion_Old(row.path, true, true), row.own) << row.path;
        CreateSystemExclusionAutomat(false);
        for (const auto& row : cases)
            EXPECT_EQ(IsSystemExclusion(row.path, true, true), row.own) << row.path;
    }
    for (int i = 0; i < 3; ++i) {
        if (old[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], old[i]);
    }
}

TEST(SystemExclusion, ANewBuildFollowsTheOwnFolder)
{
    C_KVOwnFolder folders("/data/first/");
    CreateSystemExclusionAutomat(false);
    EXPECT_TRUE(IsSystemExclusion("/data/first/x", true, true));
    EXPECT_FALSE(IsSystemExclusion("/data/second/x", true, true));

    folders.Set("/data/second/");
    CreateSystemExclusionAutomat(false);
    EXPECT_FALSE(IsSystemExclusion("/data/first/x", true, true));
    EXPECT_TRUE(IsSystemExclusion("/data/second/x", true, true));
    // The other folders named in the rules' aliases do not take part in them.
    EXPECT_FALSE(IsSystemExclusion(GetSystemTempPath() + "x", true, true));
    EXPECT_FALSE(IsSystemExclusion(GetProgramFiles() + "x", true, true));
}

TEST(SystemExclusion, PathsAreUpperCasedLikeQStringDoes)
{
    // Every character up to the end of the Latin blocks, in folders of a few dozen: those
    // upper-cased one by one, those left to the full conversion (upper case of several
    // characters, or none for a lower-case letter), then letters of other scripts.
    QStringList folders;
    QString special = "/Special/";
    for (ushort c = 0x80; c <= 0x24F; ++c) {
        const QChar::Category category = QChar::category(static_cast<uint>(c));
        const bool byItself = QChar::toUpper(static_cast<uint>(c)) == c
            && (category == QChar::Letter_Lowercase || category == QChar::Letter_Titlecase);
        if (byItself) {
            special += QChar(c);
            continue;
        }
        if (folders.isEmpty() || folders.last().size() >= 120)
            folders.append("/Latin/");
        folders.last() += QChar(c);
    }
    EXPECT_TRUE(special.contains(QChar(0xDF)));
    folders << special << QString::fromUtf8("/Autres/ᾈ ΐ Дом Ωμέγα ﬁ 家");
    for (const QString& folder : folders) {
        C_KVOwnFolder own(folder + "/");
        CreateSystemExclusionAutomat(false);
        EXPECT_TRUE(IsSystemExclusion(folder + "/x", true, true)) << folder.toStdString();
        EXPECT_TRUE(IsSystemExclusion(folder.toUpper() + "/x", true, true)) << folder.toStdString();
        EXPECT_FALSE(IsSystemExclusion(folder + "x", true, true)) << folder.toStdString();
    }
}

// The other users' HOMEs beside the user's, and root's, are left out whatever the flags; the user's
// own HOME stays the user's, wherever it lies.
TEST(SystemExclusion, AnotherUsersHomeIsLeftOutWhateverTheFlags)
{
    C_KVOwnFolder folders(kOwnFolder);
    const struct {
        const char* home;
        const char* path;
        bool excluded;
    } cases[] = {
        { "/home/alice", "/home/alice/doc.txt", false },
        { "/home/alice", "/home/alice", false },
        { "/home/alice", "/home", false },
        { "/home/alice", "/home/bob/doc.txt", true },
        { "/home/alice", "/home/bob", true },
        { "/home/alice", "/home/alice2/doc.txt", true },
        { "/home/alice", "/home/Alice/doc.txt", true },
        { "/home/alice", "/root/doc.txt", true },
        { "/home/alice", "/work/project/doc.txt", false },
        { "/home/alice/sub", "/home/alice/other/doc.txt", false },
        { "/root", "/root/doc.txt", false },
        { "/root", "/home/alice/doc.txt", true },
    };
    for (const auto& c : cases) {
        C_KVCaseHome home(QString::fromLatin1(c.home));
        for (int built = 0; built < 2; ++built) {
            if (built)
                CreateSystemExclusionAutomat(false);
            EXPECT_EQ(IsSystemExclusion(c.path, true, true), c.excluded)
                << c.home << " " << c.path << (built ? " (automaton)" : " (strings)");
            EXPECT_EQ(IsSystemExclusion_Old(c.path, true, true), c.excluded) << c.home << " " << c.path;
        }
    }
}
