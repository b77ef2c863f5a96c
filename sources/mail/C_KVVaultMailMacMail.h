// The platform mail application's store (HOME/Library/Mail) as a vault: its POP accounts and "On my
// Mac" mailboxes listed as folders, their ".emlx" files as messages, fetched for backup as copies and
// restored as new ".emlx" files.
#pragma once

#include "vault/C_KVSourceVault.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

class C_KVChildInfo;
class C_KVDataMailInfo;

class C_KVVaultMailMacMail : public C_KVSourceVault
{
public:
    C_KVVaultMailMacMail();
    ~C_KVVaultMailMacMail() override;
    C_KVVaultMailMacMail(const C_KVVaultMailMacMail&) = delete;
    C_KVVaultMailMacMail& operator=(const C_KVVaultMailMacMail&) = delete;

    static constexpr int kConfigType = 109;
    static constexpr int32_t kVaultID = 101600;
    // The meta vault's maker of the configuration type.
    static I_KVVault* Make() { return new C_KVVaultMailMacMail; }

    e_KVType GetType() const override { return static_cast<e_KVType>(kConfigType); }
    // Takes any configuration: the store is found from HOME.
    bool Init(const I_KVVaultInfo* config) override;
    bool Shut() override;
    bool GetVaultCapability(e_KVVaultCap cap) override;

    // Of the options only filesOnly, foldersOnly, firstOnly (one folder and one message at most) and
    // slowDown are read.
    e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override;
    // Writes the saved message as a new "restaure_<n>.emlx" of the target's mailbox, made when missing;
    // refused (1) while the mail application runs.
    e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto) override;
    // Copies the message's ".emlx" file to localPath; an existing file there is never overwritten.
    e_KVNetResult Req_GET(
        uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role) override;
    // A message is found again by its record ID, which does not depend on its file name.
    e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) override;
    e_KVNetResult Req_GETCHILDINFO(uint64_t transaction, const I_KVDataInfo* folder, I_KVChildInfo** out,
        bool withHidden, bool withSystem) override;

    // A process named "Mail" runs: the store must not be written.
    static bool IsMacMailOpened();

    // The folder list and the message lists below are shared by every instance. The vault's requests
    // use them under the class-wide lock; other callers must be alone in the process.

    // Rebuilds the folder list when it is empty or older than 20 seconds. False without a mail store.
    static bool GetFoldersList();
    // The folder list's lines "index|name|parent|directory/".
    static QStringList FoldersList();
    // The time of the last complete rebuild, null until one; setting it moves the reuse window.
    static QDateTime LastFolderIndexTime();
    static void SetLastFolderIndexTime(const QDateTime& time);
    // The directory of a logical folder ("On my Mac/Work/"); with create a missing mailbox is made
    // under the store's "Mailboxes" folder, never outside it.
    static bool FolderToPath(const QString& folder, QString& directory, bool create);
    // Count and size of the ".emlx" files in directory + "Messages/".
    static C_KVChildInfo GetFolderSize(const QString& directory);
    // Makes sure the folder's message list (one line per message, read from its ".emlx" files) is at
    // most 119 seconds old and gives its data file. False without a mailbox or when cancelled.
    static bool GetMessagesList(const QString& folder, QString& listFile);
    // The data file of a folder's message list.
    static QString MessagesListFile(const QString& folder);

    static QString MacInboxName();
    static QString OnMyMacName();
    // HOME + "/Library/Mail/".
    static QString MailStore();

    static constexpr int kFolderListReuseSeconds = 20;
    static constexpr int kMessageListReuseSeconds = 119;

private:
    struct s_ChildSum {
        uint32_t count = 0;
        uint64_t size = 0;
    };

    static void ReportError(const QString& text);
    // Folds every "//" to "/", also in runs of more.
    static QString FoldSlashes(QString text);
    static void ScanFolder(const QString& directory, int& index, QStringList& lines);
    // Adds the messages of the folder and of every folder below it.
    void GetChildInfo(const I_KVDataInfo* folder, s_ChildSum& sum);
    // The directory a mailbox's messages live in: a plain folder keeps them in its ".mbox" sibling.
    static QString MailboxDirectory(const QString& directory);
    static bool WriteMessagesList(const QString& mailbox, const QString& listFile);
    // The record of one message-list line: folder path, mailer, date, subject, sender, size; with
    // six or more fields also the attachment flag and the file.
    static C_KVDataMailInfo* MessageRecord(
        const QStringList& fields, const I_KVDataInfo* listed, const QString& folder);
    e_KVNetResult ListLocked(const I_KVDataInfo* item, I_KVDataContainer*& out, const s_KVLISTOptions& options);
    e_KVNetResult ExistLocked(const I_KVDataInfo* item, I_KVDataInfo** out);
    e_KVNetResult PutLocked(const QString& localPath, const I_KVDataInfo* target);
    static void LockWithNotice(const char* request);

    static QMutex m_locker;
    static QStringList m_folders;
    static QDateTime m_lastFolderIndexTime;
};
