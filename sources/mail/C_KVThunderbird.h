// Where the mail client keeps its data on this computer: its profile, the POP3 and local-folders
// accounts of "prefs.js", the folder list with each folder's mbox file, the cut and append of single
// messages in mbox files, mail dates and the address book. Callers make one on the stack per use and
// serialise their use of the shared folder list.
#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

class StringFile;

// One account of "prefs.js": its name and its mail directory with a final "/" ("" when none).
struct sThunderbirdBaseFolder {
    QString name;
    QString path;
};

class C_KVThunderbird
{
public:
    // The mail client's folder holding "profiles.ini", ending with "/": the Linux place (~/.thunderbird/)
    // first, then HOME/Library/Thunderbird/; "" when neither holds one.
    static QString ThunderbirdFolder();

    // The profile's "prefs.js" when it exists, else "".
    QString GetThunderbirdPrefsFile();
    // The profile's "abook.mab", existing or not; "" without a profile.
    QString GetThunderbirdAddressBook();

    // Writes the list of every account and folder to listPath (lines "id|name|parent|path"), or keeps
    // the list at that path when it was written less than 20 seconds ago. Reads the profile only: no
    // folder is created. False without a profile, its "prefs.js" or a list written whole.
    bool GetThunderbirdFolderList(const QString& listPath);
    // Adds the lines of the folders below directory (ending with "/"); id is the running line id.
    // False when a line could not be written.
    bool ScanThunderbirdFolder(const QString& directory, int& id, StringFile& list);
    // The four fields of a folder-list line (a name may hold "|"); false for a line that has fewer.
    static bool FolderLineFields(const QString& line, QStringList& fields);

    // The mbox file of a logical folder ("Account/Folder/Sub/"), or "". folder is rewritten in its
    // normal form (and, when creation runs, without a local-folders prefix). With create, missing
    // folders are made for a restore inside the account they belong to.
    QString ThunderbirdFolderToMBOXFile(QString& folder, bool create);
    // The normal form of a logical folder: "/" separators, no colons, a final "/" and no leading one.
    static void NormalFolder(QString& folder);

    // Copies exactly size bytes at offset of the mbox (fewer where it ends) into target.
    bool SaveThunderbirdMessage(const QString& mbox, const QString& target, qint64 offset, qint64 size);
    // Appends a saved message to the mbox of a logical folder, creating the folder when missing.
    bool RestoreThunderbirdMessage(QString& folder, const QString& savedMessage);

    // The local date-time of a mail date ("Wed, 01 Jan 2003 10:20:30 +0100"); invalid for an impossible
    // date. The text is consumed: it keeps what followed the time.
    static QDateTime InetTimeToStdTime(QString& date);
    // The same as a calendar date and a time of day read as local time; false for an impossible date.
    static bool InetTimeToDateAndTime(QString& date, QDate& day, QTime& time);

    // Whole-file copies of the address book.
    bool SaveThunderbirdAddressBook(const QString& target);
    bool RestoreThunderbirdAddressBook(const QString& source);

    // The folder list's reuse window.
    static constexpr int kListReuseSeconds = 20;

private:
    struct s_Account {
        QString key;
        bool pop3 = false;
        sThunderbirdBaseFolder folder;
        bool directoryExists = false;
    };

    QString ProfileFolder();
    // The accounts of prefs.js in the order of their type lines; false when it cannot be read.
    static bool ReadAccounts(const QString& prefsPath, QList<s_Account>& accounts);
    QString LookUpFolder(const QString& folder);
    QString CreateFolder(QString& folder, const QString& prefsPath);
    bool Walk(const QString& directory, int& id, StringFile& list, QSet<QString>& visited);
};
