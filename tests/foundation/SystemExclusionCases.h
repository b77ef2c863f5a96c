// The paths of the system-exclusion tests with the answers of the string tests and of the
// automaton, shared by the test programs.
#pragma once

#include "tests/foundation/KVFakeFolders.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

// The application centre's folders with the user data folder of an application of the client
// whose own data folder is given: the rules take its parent.
class C_KVOwnFolder
{
public:
    explicit C_KVOwnFolder(const QString& ownFolder)
        : m_folders(QString(), QString())
    {
        Set(ownFolder);
    }
    void Set(const QString& ownFolder)
    {
        m_folders.SetUserPath(ownFolder.isEmpty() ? QString() : ownFolder + "KVBackup/");
    }

private:
    C_KVFakeFolders m_folders;
};

// The HOME of the cases lies under /tmp, as a test's temporary HOME does.
inline const QString kCaseHome = QStringLiteral("/tmp/kvcases/home");

class C_KVCaseHome
{
public:
    explicit C_KVCaseHome(const QString& home = kCaseHome)
        : m_old(qgetenv("HOME"))
    {
        qputenv("HOME", home.toUtf8());
    }
    ~C_KVCaseHome() { qputenv("HOME", m_old); }
    C_KVCaseHome(const C_KVCaseHome&) = delete;
    C_KVCaseHome& operator=(const C_KVCaseHome&) = delete;

private:
    QByteArray m_old;
};

// Not hidden, with letters outside ASCII whose upper case differs ("ß" becomes "SS").
inline const QString kOwnFolder = QString::fromUtf8("/Users/Strauß/Données KV/");
inline const QString kOwn = QString::fromUtf8("/Users/Strauß/Données KV");

struct s_Case {
    QString path;
    bool hidden;
    bool system;
    bool byStrings;
    bool byAutomaton;
};

inline std::vector<s_Case> Cases()
{
    const QString longName(1500, 'a');
    return {
        { "/System/Library/x", false, false, true, true },
        { "/System/Library/x", false, true, false, false },
        { "/Users/u/.profile", false, false, true, true },
        { "/Users/u/.profile", true, false, false, false },
        { "/Users/u/a.b/c", false, false, false, false },
        { "/Users/u/.x/y", false, false, false, false },
        { "/Users/u/x/", false, false, false, false },
        { "/usr2/x", false, false, false, false },
        { "/Systemx", false, false, false, false },
        { "/usr", false, false, true, true },
        { "/usr/", false, false, true, true },
        { "/usr/" + longName, false, false, true, true },
        { "/Users/u/" + longName + "/.x", false, false, true, true },
        { "/", false, false, false, false },
        { "", false, false, false, false },
        { QString::fromUtf8("/Users/u/Café/.été"), false, false, true, true },
        { QString::fromUtf8("/Users/u/Café/.été"), true, false, false, false },
        { QString::fromUtf8("/Users/u/Café/été.txt"), false, false, false, false },
        { QString::fromUtf8("/usr/Été"), false, false, true, true },
        { QString::fromUtf8("/usr/Été"), false, true, false, false },
        // A sibling whose name continues the own folder's name is not inside it.
        { kOwn + "X/y", true, true, false, false },
        { kOwn + " 2", true, true, false, false },
        // Where the two ways differ: the system rule wins over the hidden rule in the automaton,
        // and the automaton ignores letter case for the system folders.
        { "/usr/.x", false, true, true, false },
        { "/system/x", false, false, false, true },
        { "/Var/log", false, false, false, true },
        { "/TMP/x", false, false, false, true },
        { "/tmp/.X11-unix", false, true, true, false },
        // This platform's system folders, in the same rule.
        { "/dev", false, false, true, true },
        { "/dev/", false, false, true, true },
        { "/tmp/shot.png", false, false, true, true },
        { "/tmp/shot.png", false, true, false, false },
        { "/proc/1/status", false, false, true, true },
        { "/sys/kernel", false, false, true, true },
        { "/dev/null", false, false, true, true },
        { "/run/user/0", false, false, true, true },
        { "/boot/vmlinuz", false, false, true, true },
        { "/lib/x.so", false, false, true, true },
        { "/lib32/x.so", false, false, true, true },
        { "/lib64/ld.so", false, false, true, true },
        { "/libx32/x.so", false, false, true, true },
        { "/opt/app/doc.txt", false, false, true, true },
        { "/snap/bin", false, false, true, true },
        { "/srv/www/a.pdf", false, false, true, true },
        { "/lost+found", false, false, true, true },
        { "/lost+found/#12", false, false, true, true },
        { "/lost+found/#12", true, true, false, false },
        { "/lib2/x", false, false, false, false },
        { "/optx", false, false, false, false },
        { "/tmpfile", false, false, false, false },
        { "/lost+foundx", false, false, false, false },
        { "/lostfound", false, false, false, false },
        { "/data/u/tmp/a.txt", false, false, false, false },
        // Another user's HOME, whatever the flags; the folder of the HOMEs itself is passed through.
        { "/home/u/tmp/a.txt", false, false, true, true },
        { "/home/u", true, true, true, true },
        { "/home/u/", true, true, true, true },
        { "/home", false, false, false, false },
        { "/home/", false, false, false, false },
        { "/root/.ssh/id", true, true, true, true },
        { "/root", true, true, true, true },
        { "/rootfs/a.txt", false, false, false, false },
        { "/homes/u/a.txt", false, false, false, false },
        // The HOME and what lies in it are the user's, under /tmp too; the folders above it are passed
        // through, and the rest of what they hold stays the system's.
        { kCaseHome, false, false, false, false },
        { kCaseHome + "/", false, false, false, false },
        { kCaseHome + "/doc.txt", false, false, false, false },
        { kCaseHome + "/a/tmp/b.txt", false, false, false, false },
        { kCaseHome + "/.bashrc", false, false, true, true },
        { kCaseHome + "/.bashrc", true, false, false, false },
        { kCaseHome + "/a/.b/c", false, false, false, false },
        { kCaseHome + "/a/.b/.c", false, true, true, true },
        { "/tmp", false, false, false, false },
        { "/tmp/kvcases", false, false, false, false },
        { "/tmp/kvcases/", false, false, false, false },
        { "/tmp/kvcases/other.txt", false, false, true, true },
        { "/tmp/kvcases/home2/x", false, false, true, true },
        { "/tmp/kvcases/hom", false, false, true, true },
        { "/tmp/kvcases/other.txt", false, true, false, false },
    };
}

// Inside the own data folder whatever the flags and the letter case.
inline std::vector<QString> OwnPaths()
{
    return { kOwn, kOwn + "/", kOwn + "/x", kOwn + "/sub/.hidden", kOwn + "/" + QString(1200, 'z'),
        QString::fromUtf8("/USERS/STRAUß/DONNÉES KV/a"), QString::fromUtf8("/users/strauß/données kv") };
}
