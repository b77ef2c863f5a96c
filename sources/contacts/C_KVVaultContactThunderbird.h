// The vault of the mail client's personal address book (configuration type 112, vault 110200):
// "abook.sqlite" since Thunderbird 78, "abook.mab" in older profiles. Lists every card as a contact
// record from a class-wide card cache, finds a card again, fetches a card as a one-line contact file
// and restores such a file as a new card: new rows of "abook.sqlite", or one Mork group appended to
// "abook.mab".
#pragma once

#include "vault/C_KVSourceVault.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class C_KVDataContactsInfo;
class C_KVMorkParser;
class QDomElement;
class QFile;
class QMutex;

// One card: its text of every entry of the column-name table, the whole card as the vCard that
// "abook.sqlite" keeps ("" for a card of "abook.mab"), and the contact record built from it. A mailing
// list of "abook.sqlite" is one too: its name, nickname and description in the list columns, and its
// members by card UID and by primary address.
struct st_contactThunderbird {
    QStringList values;
    QString vCard;
    std::unique_ptr<C_KVDataContactsInfo> info;
    QString uid;
    bool isList = false;
    QStringList memberUids;
    QStringList memberMails;
};

class C_KVVaultContactThunderbird : public C_KVSourceVault
{
public:
    static constexpr int kConfigType = 112;
    static constexpr int32_t kVaultID = 110200;
    // Every card is listed with this size, whatever it holds.
    static constexpr uint64_t kContactSize = 10240;
    // How long a refreshed cache serves the listing, the existence test and the fetch.
    static constexpr int kCacheLifeSeconds = 60;

    // The entries of the column-name table that have a role of their own.
    enum e_Column {
        COL_SCOPE_CARD = 0,
        COL_KIND_PAB = 3,
        COL_KIND_DELETED = 4,
        COL_FIRST_NAME = 5,
        COL_LAST_NAME = 6,
        COL_DISPLAY_NAME = 9,
        COL_NICK_NAME = 10,
        COL_PRIMARY_EMAIL = 11,
        COL_HOME_PHONE = 18,
        COL_COMPANY = 41,
        COL_NOTES = 59,
        COL_LAST_MODIFIED = 60,
        COL_RECORD_KEY = 61,
        COL_LAST_RECORD_KEY = 63,
        COL_LIST_NAME = 64,
        COL_LIST_NICK_NAME = 65,
        COL_LIST_DESCRIPTION = 66,
        COL_COUNT = 72,
    };
    // The card columns a contact file carries and a restore writes.
    static constexpr int kFirstCardColumn = COL_FIRST_NAME;
    static constexpr int kLastCardColumn = COL_LAST_MODIFIED;

    C_KVVaultContactThunderbird();
    ~C_KVVaultContactThunderbird() override;
    C_KVVaultContactThunderbird(const C_KVVaultContactThunderbird&) = delete;
    C_KVVaultContactThunderbird& operator=(const C_KVVaultContactThunderbird&) = delete;

    e_KVType GetType() const override { return KVTYPE_VAULT_CONTACT_THUNDERBIRD; }
    bool Init(const I_KVVaultInfo* config) override;
    bool Shut() override;
    bool GetVaultCapability(e_KVVaultCap cap) override;

    e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override;
    // Appends the card of the contact file to the address book; 1 while the mail client runs.
    e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto) override;
    e_KVNetResult Req_GET(
        uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role) override;
    // Answers 0 also when no card matches; out then stays null.
    e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) override;

    // Whether Thunderbird runs on the profile: its profile lock is held (a clean exit leaves the lock
    // files behind); false without a profile.
    static bool IsThunderBirdLocked();
    // Asked by the restore before it writes cards: the same answer.
    static bool IsThunderBirdOpened() { return IsThunderBirdLocked(); }
    // Frees every cached card.
    static void CleanCache();

    // The Mork address book's path when the file exists, else "".
    static QString GetThunderBirdMABPath();
    // "abook.sqlite" of the profile when it exists, else "": the book Thunderbird reads since version
    // 78, which then leaves "abook.mab" unread.
    static QString GetThunderBirdSQLitePath();
    // The 72 names of the column-name table, in order.
    static const QStringList& ColumnNames();
    // A text as Mork value text: ")", "$" and "\" escaped, every byte that is not printable ASCII (and
    // "^") as "$XX", so that any value reads back whole.
    static QString MorkValueText(const QString& text);

private:
    using t_Cards = std::vector<std::unique_ptr<st_contactThunderbird>>;

    // Rebuilds the cache from the address book; false when it cannot be read.
    bool UpdateContactList();
    bool ReadSQLiteBook(const QString& path);
    void AddToCache(std::unique_ptr<st_contactThunderbird> card);
    // Refreshes the cache unless it holds cards refreshed within the cache's life.
    bool ApplyCacheAgeRule();
    void GetContactsItems();
    t_Cards GetContactsFromMorkTable(int tableScope, int tableId, int rowScope);
    void FillRecord(st_contactThunderbird& card) const;
    // The index of the card of that ID, or where a card of that ID keeps the cache sorted.
    static int SearchContact(const QString& id, bool& found);
    static int GetMaxRecordKey();
    static void FreeCache();

    static bool WriteContactFile(QFile& file, const st_contactThunderbird& card);
    // The 72 texts of a contact file's root; false (with its error line) for a file that holds none.
    static bool ReadContactFile(const QDomElement& root, const QString& provider, QStringList& values, QString& vCard);
    static e_KVNetResult PutSQLite(const QStringList& values, const QString& vCard);
    // A mailing list's contact file into "abook.sqlite"; false when the file holds no list.
    static bool ReadListFile(const QDomElement& root, st_contactThunderbird& list);
    static e_KVNetResult PutSQLiteList(const st_contactThunderbird& list);
    bool ReadSQLiteLists(const QString& path);
    e_KVNetResult PutMork(const QStringList& values);
    // Whether the address book with the group appended still reads, every card of it and the new one.
    bool StaysReadable(const QByteArray& book, const QByteArray& group, int recordKey) const;
    // The refusal text when the address book lacks a column the restore group must name, else "".
    QString MissingGroupColumn() const;
    void BuildContactStrings(int recordKey, const QStringList& values);
    QByteArray RestoreGroup(int recordKey) const;
    static bool AppendGroup(const QString& path, const QByteArray& group);

    std::unique_ptr<C_KVMorkParser> m_morkParser;
    QDateTime m_lastUpdate;
    QString m_creationTime;
    QVector<int> m_columnIds;
    int m_maxRowId = 0;
    // The last refresh read "abook.sqlite".
    bool m_sqlite = false;
    QString m_dictText;
    QString m_cellText;

    // The card cache, ascending by record ID, and the one lock of the working requests.
    static t_Cards m_contactList;
    static QMutex m_locker;
};
