// The mail client's address book in both of its forms, "abook.mab" (Mork) and "abook.sqlite" (cards
// as rows, each with its vCard), through the address-book vault: any book lists without fault, every
// card fetches as a contact file, and a restore never makes a readable book unreadable.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/I_KVDataContainer.h"
#include "sources/contacts/C_KVVaultContactThunderbird.h"
#include "sources/mail/C_KVMorkParser.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <sqlite3.h>

namespace {

QString g_profile;

// The number of cards a listing gives, -1 when the book cannot be read.
int Listed(C_KVVaultContactThunderbird& vault, std::unique_ptr<I_KVDataContainer>* records = nullptr)
{
    // Every listing reads the book again.
    C_KVVaultContactThunderbird::CleanCache();
    const C_KVDataFolderInfo root(QStringLiteral("/"), 110200, QStringLiteral("-"));
    I_KVDataContainer* out = nullptr;
    if (vault.Req_LIST(1, &root, out, s_KVLISTOptions()) != KVNET_OK) {
        KV_FUZZ_CHECK(!out, "a failed listing hands out nothing");
        return -1;
    }
    KV_FUZZ_CHECK(out, "a listing hands out its records");
    const int count = int(out->Count());
    if (records)
        records->reset(out);
    else
        delete out;
    return count;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A book in Thunderbird's schema whose rows come from the input: card, name and value, each ended by
// a NUL byte.
bool WriteSQLiteBook(const QString& path, const QByteArray& rows)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db,
               "CREATE TABLE properties (card TEXT, name TEXT, value TEXT);"
               "CREATE TABLE lists (uid TEXT PRIMARY KEY, name TEXT, nickName TEXT, description TEXT);"
               "CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card));"
               "CREATE INDEX properties_card ON properties(card);"
               "CREATE INDEX properties_name ON properties(name);"
               "PRAGMA user_version = 4;",
               nullptr, nullptr, nullptr)
            == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO properties VALUES (?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    const QList<QByteArray> parts = rows.split('\0');
    for (int i = 0; ok && i + 2 < parts.size(); i += 3) {
        for (int field = 0; field < 3; ++field)
            sqlite3_bind_text(
                insert, field + 1, parts.at(i + field).constData(), parts.at(i + field).size(), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

const QByteArray kRestored = "<contact><sourceprovider>thunderbird</sourceprovider><common></common><datathunderbird>"
                             "<FirstName>46757A7A</FirstName><LastName>426F6F6B</LastName>"
                             "<Notes>29245C5E</Notes></datathunderbird></contact>";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    const QString base = QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/.thunderbird/");
    g_profile = base + QStringLiteral("fuzz.default/");
    QDir().mkpath(g_profile);
    KVFuzzWriteFile(base + QStringLiteral("profiles.ini"),
        QByteArray("[Profile0]\nName=default\nIsRelative=1\nPath=fuzz.default\n"));
    return 0;
}

// The input: one byte choosing the form (its lowest bit: "abook.sqlite"; the next: the Mork header
// goes first), then the Mork file or the rows of the database.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool sqlite = data[0] & 1;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const QString mork = g_profile + QStringLiteral("abook.mab");
    const QString book = g_profile + QStringLiteral("abook.sqlite");
    QFile::remove(mork);
    QFile::remove(book);
    if (sqlite) {
        KV_FUZZ_CHECK(WriteSQLiteBook(book, rest), "the database is written");
    } else {
        const QByteArray text = (data[0] & 2 ? C_KVMorkParser::m_morkMagicHeader + '\n' : QByteArray()) + rest;
        KV_FUZZ_CHECK(KVFuzzWriteFile(mork, text), "the file is written");
    }

    C_KVVaultContactThunderbird vault;
    vault.Init(nullptr);
    std::unique_ptr<I_KVDataContainer> records;
    const int before = Listed(vault, &records);
    if (before < 0)
        return 0;
    for (int i = 0; i < before && i < 8; ++i) {
        std::unique_ptr<I_KVDataInfo> record(records->Extract(unsigned(i)));
        KV_FUZZ_CHECK(dynamic_cast<C_KVDataContactsInfo*>(record.get()), "a listing holds contact records");
        QString file = KVFuzzScratch(QStringLiteral("card.xml"));
        KV_FUZZ_CHECK(vault.Req_GET(1, record.get(), file, KVGETROLE_FETCH) == KVNET_OK, "a listed card fetches");
    }

    const QString source = KVFuzzScratch(QStringLiteral("restore.xml"));
    // A card of this book if it has one, so that its own values and vCard go back in too.
    if (before == 0 || !QFile::exists(KVFuzzScratch(QStringLiteral("card.xml"))) || (data[0] & 4))
        KV_FUZZ_CHECK(KVFuzzWriteFile(source, kRestored), "the contact file is written");
    else
        QFile::rename(KVFuzzScratch(QStringLiteral("card.xml")), source);
    const QByteArray unchanged = ReadFile(sqlite ? book : mork);
    const bool stored = vault.Req_PUT(1, source, nullptr, false, e_KVCrypto()) == KVNET_OK;
    QFile::remove(source);
    QFile::remove(KVFuzzScratch(QStringLiteral("card.xml")));
    const int after = Listed(vault);
    KV_FUZZ_CHECK(after >= 0, "a restore never makes a readable book unreadable");
    if (!stored && !sqlite)
        KV_FUZZ_CHECK(ReadFile(mork) == unchanged, "a restore that fails leaves the book as it was");
    KV_FUZZ_CHECK(after == before + (stored ? 1 : 0) || (stored && after == before),
        "a restored card is listed, unless it is one already listed");
    return 0;
}
