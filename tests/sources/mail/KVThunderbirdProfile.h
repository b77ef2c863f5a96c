// A mail client's profile written by the tests under a temporary HOME, in the Linux layout
// (~/.thunderbird/, as Debian's package writes profiles.ini) or under HOME/Library/Thunderbird/.
#pragma once

#include "tests/support/KVTempHome.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The four fields are pasted unescaped between quotes into prefs.js, so none may hold a quote or a
// backslash. The key is the whole preference prefix, such as "mail.server.server2", to which
// WritePrefs adds ".type" or ".name".
struct s_TestAccount {
    QString key;
    QString type;
    QString name;
    QString directoryRel;
};

// The constructor writes the profile to disk; the object itself keeps just the two paths, and
// nothing here removes the files again.
class C_ThunderbirdProfile
{
public:
    enum e_Layout { LINUX, LIBRARY };

    explicit C_ThunderbirdProfile(const C_KVTempHome& home, e_Layout layout = LINUX)
        : m_base(home.Sub(layout == LINUX ? QStringLiteral(".thunderbird/") : QStringLiteral("Library/Thunderbird/")))
        , m_profile(
              m_base + (layout == LINUX ? QStringLiteral("abcd.default-esr/") : QStringLiteral("Profiles/k2.default/")))
    {
        QDir().mkpath(m_profile);
        // The two Linux profiles disagree on purpose: the install section names abcd.default-esr,
        // the one that is created, while Default=1 marks wxyz.default, which has no folder. A
        // reader that trusts Default=1 therefore finds no mail.
        if (layout == LINUX)
            Write(m_base + "profiles.ini",
                "[Install6F193CCC56814779]\nDefault=abcd.default-esr\nLocked=1\n\n"
                "[Profile1]\nName=default\nIsRelative=1\nPath=wxyz.default\nDefault=1\n\n"
                "[Profile0]\nName=default-esr\nIsRelative=1\nPath=abcd.default-esr\n\n"
                "[General]\nStartWithLastProfile=1\nVersion=2\n");
        else
            Write(m_base + "profiles.ini",
                "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/"
                "k2.default\n");
        // The preferences name an IMAP directory as well, but just the local and POP folders are
        // created below.
        WritePrefs(DefaultAccounts());
        QDir().mkpath(LocalDir());
        QDir().mkpath(PopDir());
    }

    static QList<s_TestAccount> DefaultAccounts()
    {
        return {
            { "mail.server.server1", "none", "Local Folders", "[ProfD]Mail/Local Folders" },
            { "mail.server.server2", "pop3", "alice@example.org", "[ProfD]Mail/pop.example.org" },
            { "mail.server.server3", "imap", "bob@example.org", "[ProfD]ImapMail/imap.example.org" },
        };
    }

    // Replaces the whole prefs.js, so a test can call it again with its own accounts after
    // construction.
    void WritePrefs(const QList<s_TestAccount>& accounts) const
    {
        // This first preference ends in CRLF and the others in LF, so a reader has to cope with
        // both in one file.
        QByteArray prefs
            = "// Mozilla User Preferences\n\nuser_pref(\"mail.account.account1.server\", \"server1\");\r\n";
        for (const s_TestAccount& account : accounts) {
            const QByteArray key = account.key.toUtf8();
            // The absolute path leads nowhere; a reader finds the mail through directory-rel
            // alone.
            prefs += "user_pref(\"" + key + ".directory\", \"/nowhere/old\");\n";
            prefs += "user_pref(\"" + key + ".directory-rel\", \"" + account.directoryRel.toUtf8() + "\");\n";
            prefs += "user_pref(\"" + key + ".hostname\", \"host\");\n";
            prefs += "user_pref(\"" + key + ".name\", \"" + account.name.toUtf8() + "\");\n";
        }
        // The type lines give the accounts' order.
        for (const s_TestAccount& account : accounts)
            prefs += "user_pref(\"" + account.key.toUtf8() + ".type\", \"" + account.type.toUtf8() + "\");\n";
        Write(m_profile + "prefs.js", prefs);
    }

    QString Base() const { return m_base; }
    QString Profile() const { return m_profile; }
    QString LocalDir() const { return m_profile + QStringLiteral("Mail/Local Folders/"); }
    QString PopDir() const { return m_profile + QStringLiteral("Mail/pop.example.org/"); }

    // Returns void because the ASSERT macros need it. A failed assertion leaves this function
    // only, and the caller carries on.
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        // The marker keeps a missing file apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Every entry below a folder with its kind and size, to show that nothing was written.
    static QStringList Tree(const QString& folder)
    {
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries << it.filePath()
                    + (it.fileInfo().isDir() ? QStringLiteral("/")
                                             : QStringLiteral(" ") + QString::number(it.fileInfo().size()));
        }
        // The iterator promises no order, so two trees can be compared only once sorted. A change
        // that keeps a file's size does not show.
        entries.sort();
        return entries;
    }

private:
    // Must stay declared before m_profile, whose initializer reads it. Both end in a slash, as
    // file names are appended directly.
    QString m_base;
    QString m_profile;
};
