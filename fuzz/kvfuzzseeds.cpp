// Writes the first corpus of every harness with the project's own writers, and for the address books
// with what the real programs wrote (tests/data): kvfuzzseeds <folder> makes <folder>/<harness>/ with a
// few files each.
#include "fuzz/KVFuzzEnvironment.h"

#include "core/C_KVCoreOptionFile.h"
#include "core/C_KVJsonObject.h"
#include "core/ValueList.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVContactConfigThunderbird.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataQueue.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDisplayInfo.h"
#include "data/C_KVFiltreExcludeExtension.h"
#include "data/C_KVFiltreExtension.h"
#include "data/C_KVFiltreSize.h"
#include "data/C_KVMailConfigThunderbird.h"
#include "data/C_KVMultiSelection.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/C_KVVaultToRestore.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVHuffman.h"
#include "data/StringFile.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/C_KVToolGzip.h"
#include "foundation/KVCryptBuffer.h"
#include "foundation/KVPaths.h"
#include "service/C_KVDeepwynRequest.h"
#include "standin/C_KVStandinListingGate.h"
#include "standin/C_KVStandinProtocol.h"
#include "standin/C_KVStandinTree.h"
#include "standin/C_KVStandinUpdateGate.h"
#include "vault/C_KVDownloadResume.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

// Root folder of the corpus, from the first argument. main sets it before the first seeder runs,
// since Seed builds every target path from it.
QString g_out;
// Goes up only after a write has succeeded, so it counts finished writes, not attempts.
int g_written = 0;

// The other two overloads end here. A write that fails ends the whole program with status 1, so no
// seeder has to check a result, and a corpus that lacks a file because of a full disk cannot pass
// for a complete one.
void Seed(const QString& harness, const QString& name, const QByteArray& bytes)
{
    // mkpath also succeeds when the folder exists. Its result is not looked at, because a folder
    // that could not be made shows up as a failed write just below.
    QDir().mkpath(g_out + QLatin1Char('/') + harness);
    if (!KVFuzzWriteFile(g_out + QLatin1Char('/') + harness + QLatin1Char('/') + name, bytes)) {
        std::fprintf(stderr, "kvfuzzseeds: cannot write %s/%s\n", qPrintable(harness), qPrintable(name));
        std::exit(1);
    }
    ++g_written;
}

// Text is stored as UTF-8, so "ünï" takes five bytes in the seed, not three.
void Seed(const QString& harness, const QString& name, const QString& text)
{
    Seed(harness, name, text.toUtf8());
}

// Copies by length, so NUL bytes inside the string survive. Callers wrap their literals in
// std::string because a bare literal would convert equally well to more than one of the overloads.
void Seed(const QString& harness, const QString& name, const std::string& text)
{
    Seed(harness, name, QByteArray::fromStdString(text));
}

// Objects of every kind the factory rebuilds, with some fields set.
std::vector<std::unique_ptr<I_KVSerialize>> Records()
{
    // The vector owns the records and its order matters: FluSeeds takes the first one and
    // HuffmanSeeds the first three, so a new kind is best added at the end.
    std::vector<std::unique_ptr<I_KVSerialize>> records;
    // A plain pointer is kept beside the vector so that the setters of the concrete class can
    // still be called; the vector takes ownership a few lines down.
    auto* file = new C_KVDataFileInfo(QStringLiteral("/home/user/Documents/report.odt"), 2, QStringLiteral("app"));
    file->SetSize(12345);
    file->SetHashData(QStringLiteral("0123456789ABCDEF"));
    file->SetVersionInfo(new C_KVVersionInfo(3, 4096));
    records.emplace_back(file);
    records.emplace_back(new C_KVDataFolderInfo(QStringLiteral("/home/user/Pictures/"), 2, QString()));
    auto* mail = new C_KVDataMailInfo;
    // The subject holds a '|', the character that ends a field in texts such as "type=17|ver=3|",
    // so the seed shows how a value containing it is stored.
    mail->SetMailSubject(QStringLiteral("Quarterly figures | draft"));
    mail->SetSender(QStringLiteral("a@example.org"));
    mail->SetMessageID(QStringLiteral("<id@example.org>"));
    records.emplace_back(mail);
    records.emplace_back(new C_KVDataBookmarkInfo(
        QStringLiteral("News"), QStringLiteral("https://example.org/"), KVBOOKMARK_BROWSER_FIREFOX3));
    records.emplace_back(new C_KVDataContactsInfo);
    auto* remote = new C_KVDataRemoteFileInfo;
    remote->SetName(QStringLiteral("photo.jpg"));
    remote->SetServerDirectoryID(QStringLiteral("42"));
    remote->SetDigest(QStringLiteral("ABCDEF"));
    remote->SetDepositDate(QStringLiteral("2024-01-02 03:04:05"));
    records.emplace_back(remote);
    auto* login = new C_KVDataLoginInfo(QStringLiteral("user@example.org"), QStringLiteral("secret"));
    login->SetEmail(QStringLiteral("user@example.org"));
    records.emplace_back(login);
    records.emplace_back(new C_KVDataBackupInfo);
    records.emplace_back(new C_KVDisplayInfo(QStringLiteral("Caption"), KVICON_FILE));
    records.emplace_back(new C_KVVersionInfo(2, 100));
    records.emplace_back(new C_KVChildInfo(5, 1000));
    auto* extensions = new C_KVFiltreExtension;
    extensions->AddExtension(QStringList { QStringLiteral("doc"), QStringLiteral("odt") });
    records.emplace_back(extensions);
    records.emplace_back(new C_KVFiltreSize);
    records.emplace_back(new C_KVFiltreExcludeExtension);
    records.emplace_back(new C_KVVaultLocalConfig(QStringLiteral("/home/user/")));
    records.emplace_back(new C_KVVaultRemoteConfig(QStringLiteral("/Online/")));
    records.emplace_back(new C_KVMailConfigThunderbird(QStringLiteral("/home/user/.thunderbird/")));
    records.emplace_back(new C_KVContactConfigThunderbird(QStringLiteral("/home/user/.thunderbird/")));
    records.emplace_back(new C_KVMultiSelection);
    records.emplace_back(new C_KVBackupStrategy);
    records.emplace_back(new C_KVVaultToRestore);
    return records;
}

// Makes a listing entry from fixed values, so a repeated run gives the same seed. Only the id, the
// size and the meta text depend on the kind: a folder gets 7, 0 and an empty text, a file 8, 2048
// and a short record.
C_KVStandinTree::s_Entry Entry(bool folder, const std::string& path, const std::string& name)
{
    C_KVStandinTree::s_Entry entry;
    entry.id = folder ? 7 : 8;
    entry.folder = folder;
    entry.path = path;
    entry.name = name;
    entry.size = folder ? 0 : 2048;
    entry.modified = "2024-01-02 03:04:05";
    entry.deposited = "2024-01-03 04:05:06";
    entry.meta = folder ? "" : "type=0|ver=1|";
    entry.sha1 = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
    entry.crypto = "1";
    entry.versions = 2;
    entry.versionsSize = 4096;
    return entry;
}

// Gives the parser three shapes of input: a request with a single and a list parameter, a reply of
// several records, and one serialized object. It needs at least one record, as front() on an empty
// vector is undefined.
void FluSeeds(const std::vector<std::unique_ptr<I_KVSerialize>>& records)
{
    C_KVFLU request;
    request.SetCommand(QStringLiteral("LOGIN"));
    request.AddParam(QStringLiteral("login"), QStringLiteral("user@example.org"));
    // One list value contains the separator '|' and the other is not ASCII, so both cases are in
    // the corpus from the start.
    request.AddParam(QStringLiteral("values"), QStringList { QStringLiteral("a|b"), QStringLiteral("ünï") });
    Seed(QStringLiteral("fuzz_flu"), QStringLiteral("request"), request.GetFLUString());
    using P = C_KVStandinProtocol;
    // Three records stand back to back in one input, so a reader has to find where each one ends.
    // Their parameters carry one value as well as three.
    Seed(QStringLiteral("fuzz_flu"), QStringLiteral("reply"),
        P::ReplyRecord("META", { { "backup_name", { "Main" } }, { "list", { "1", "two", "3" } } })
            + P::ReplyRecord("READ", { { "a", { "b" } } }) + P::ErrorRecord(0));
    Seed(QStringLiteral("fuzz_flu"), QStringLiteral("record"), records.front()->Serialize());
}

// Writes one seed for each record and names it after its type number. Two records of the same type
// would share a name, so Records should hold each type once.
void RecordSeeds(const std::vector<std::unique_ptr<I_KVSerialize>>& records)
{
    for (const auto& record : records)
        Seed(QStringLiteral("fuzz_records"), QStringLiteral("type%1").arg(record->GetType()), record->Serialize());
}

void ListingSeeds()
{
    using L = C_KVStandinListingGate;
    // The '|' in the file name is deliberate: the name reaches the gate both inside the entry and
    // in the relative path passed next to it.
    const auto file = Entry(false, "/docs/", "report|final.odt");
    const auto folder = Entry(true, "/docs/", "photos");
    // A file line and a folder line go into one seed, and the newline after each is added here.
    Seed(QStringLiteral("fuzz_listing"), QStringLiteral("listing"),
        L::FileLine(file, "docs/report|final.odt") + "\n" + L::FolderLine(folder, "docs/photos/") + "\n");
}

void AccountSeeds(const std::vector<std::unique_ptr<I_KVSerialize>>& records)
{
    for (const auto& record : records) {
        // Of the shared records only the login and the backup information concern this harness;
        // the rest are left out.
        if (record->GetType() == KVTYPE_LOGIN || record->GetType() == KVTYPE_BACKUP_INFO)
            Seed(QStringLiteral("fuzz_account"), QStringLiteral("type%1").arg(record->GetType()), record->Serialize());
    }
    // The numbers are passed as text, since a reply record takes strings for its values.
    Seed(QStringLiteral("fuzz_account"), QStringLiteral("reply"),
        C_KVStandinProtocol::ReplyRecord("META",
            { { "backup_name", { "Main" } }, { "workstation_id", { "12" } }, { "nb_files", { "42" } },
                { "user_space_quota", { "1073741824" } }, { "backup_unlimited", { "0" } } }));
}

// Builds an array of three options with the project's own JSON class and stores it plain and
// scrambled. The shipped option file is added when its path was given and the file has content.
void JsonSeeds(const QString& coreOptions)
{
    std::unique_ptr<C_KVJsonObject> entries(C_KVJsonObject::NewArray());
    for (int i = 0; i < 3; ++i) {
        auto* entry = C_KVJsonObject::NewObject();
        entry->AddToObject(QStringLiteral("name"), QStringLiteral("OPTION_%1").arg(i));
        // Quotes and a line break must be escaped in a JSON string, so this description makes the
        // writer produce both escapes.
        entry->AddToObject(QStringLiteral("description"), QStringLiteral("An option \"quoted\"\n"));
        // Each pass gives "value" another JSON type: 42 for OPTION_0, 2.5 for OPTION_1 and a text
        // that is not ASCII for OPTION_2. The LL suffix makes the first one a 64-bit integer.
        if (i == 0)
            entry->AddToObject(QStringLiteral("value"), 42LL);
        else if (i == 1)
            entry->AddToObject(QStringLiteral("value"), 2.5);
        else
            entry->AddToObject(QStringLiteral("value"), QStringLiteral("text ünï"));
        entries->AppendToArray(entry);
    }
    // Both seeds come from this one body, so the scrambled file decodes to the same text as the
    // plain one.
    const QByteArray body = entries->ToJsonString().toUtf8();
    Seed(QStringLiteral("fuzz_json"), QStringLiteral("entries"), body);
    Seed(QStringLiteral("fuzz_json"), QStringLiteral("entries.scrambled"), C_KVCoreOptionFile::Encode(body, true));
    const QByteArray shipped = KVFuzzReadFile(coreOptions);
    // main passes an empty path when the argument is missing; an empty read then simply adds no
    // seed.
    if (!shipped.isEmpty())
        Seed(QStringLiteral("fuzz_json"), QStringLiteral("CoreConf.ini"), shipped);
}

// Saves the same three entries twice through ValueList, first plain and then crypted, and takes
// the bytes from the scratch file.
void ValueListSeeds()
{
    const QString path = KVFuzzScratch(QStringLiteral("seed.cfg"));
    for (const bool crypted : { false, true }) {
        // Both passes use the same path. Without this the second list would be opened on the file
        // the first pass left behind.
        QFile::remove(path);
        ValueList list(path);
        list[QStringLiteral("LoginInfo")] = QStringLiteral("type=17|ver=3|");
        // The key contains '=' and the value a line break, the two characters that structure a
        // "key=value" line, so the saved file has to represent them some other way.
        list[QStringLiteral("key=with=equals")] = QStringLiteral("line\nbreak");
        // An empty value under a key that is not ASCII.
        list[QStringLiteral("ünïcode")] = QString();
        list.Save(crypted);
        Seed(QStringLiteral("fuzz_valuelist"), crypted ? QStringLiteral("crypted") : QStringLiteral("plain"),
            KVFuzzReadFile(path));
    }
}

// Encrypts one text with each of the versions 1, 2 and 3 and names the seeds v1 to v3, so every
// version the loop lists has a starting point.
void CryptSeeds()
{
    const QByteArray text = QByteArrayLiteral("LoginInfo=type=17|ver=3|\nSession=abc\n");
    for (const int version : { 1, 2, 3 }) {
        unsigned char* out = nullptr;
        uint32_t length = 0;
        CryptBuffer(reinterpret_cast<const unsigned char*>(text.constData()), static_cast<uint32_t>(text.size()), &out,
            &length, version);
        // The output pointer starts as null and is the sign of success: if it is still null there
        // is nothing to store, and the delete[] below does nothing.
        if (out)
            Seed(QStringLiteral("fuzz_cryptbuffer"), QStringLiteral("v%1").arg(version),
                QByteArray(reinterpret_cast<const char*>(out), static_cast<int>(length)));
        delete[] out;
    }
}

// Encodes the first three records, which are the file, the folder and the mail, as record0 to
// record2. The second condition of the loop keeps a shorter vector from being read past its end.
void HuffmanSeeds(const std::vector<std::unique_ptr<I_KVSerialize>>& records)
{
    for (size_t i = 0; i < 3 && i < records.size(); ++i) {
        const QByteArray text = records[i]->Serialize().toUtf8();
        unsigned char* out = nullptr;
        int length = 0;
        if (Huf_Encode(reinterpret_cast<const unsigned char*>(text.constData()), text.size(), &out, &length))
            Seed(QStringLiteral("fuzz_huffman"), QStringLiteral("record%1").arg(i),
                QByteArray(reinterpret_cast<const char*>(out), length));
        // The buffer belongs to the caller whatever the encoder returned, so it is freed outside
        // the condition; a null pointer is harmless here.
        delete[] out;
    }
}

// Covers both of the project's gzip writers, the file tool and the in-memory one of the update
// gate, and adds a file that is not compressed.
void GzipSeeds()
{
    const QString plain = KVFuzzScratch(QStringLiteral("plain.txt"));
    const QString packed = KVFuzzScratch(QStringLiteral("plain.txt.gz"));
    // The sentence appears twice so that the compressed stream contains a back reference and not
    // just literal bytes.
    KVFuzzWriteFile(plain, QByteArrayLiteral("An update file, written twice. An update file, written twice.\n"));
    C_KVToolGzip zip;
    if (zip.gzip(plain, packed, false, false))
        Seed(QStringLiteral("fuzz_gunzip"), QStringLiteral("packed.gz"), KVFuzzReadFile(packed));
    std::string compressed;
    if (C_KVStandinUpdateGate::Gzip("served by the update gate", compressed))
        Seed(QStringLiteral("fuzz_gunzip"), QStringLiteral("served.gz"), compressed);
    // Plain text has no gzip header, so this seed leads the harness down the path for input that
    // is not an archive.
    Seed(QStringLiteral("fuzz_gunzip"), QStringLiteral("plain"), KVFuzzReadFile(plain));
}

// The harness's layout: an action byte, the index length (two bytes, little-endian), the index,
// the data.
void StringFileSeeds()
{
    const QString name = KVFuzzScratch(QStringLiteral("strings"));
    {
        // The inner block ends the list's life before its files are read, so whatever its
        // destructor still writes is in the seed.
        StringFile list(name, true, false, true);
        for (const QString& s : { QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("ünï"), QString() })
            list.Add(s);
    }
    const QByteArray index = KVFuzzReadFile(name + QStringLiteral(".idx"));
    const QByteArray data = KVFuzzReadFile(name);
    // The same index and data are stored four times, differing only in the action byte 0 to 3, so
    // each action starts from a well-formed list.
    for (char action = 0; action < 4; ++action) {
        QByteArray seed;
        seed.append(action);
        // The low byte goes first: an index of 300 bytes gives 0x2C, then 0x01. Two bytes reach up
        // to 65535, far more than four short strings need.
        seed.append(static_cast<char>(index.size() & 0xFF));
        seed.append(static_cast<char>((index.size() >> 8) & 0xFF));
        Seed(QStringLiteral("fuzz_stringfile"), QStringLiteral("list%1").arg(int(action)), seed + index + data);
    }
}

// The harness's layout: a byte choosing the queue, then its files (the ring's recovery file first).
void QueueSeeds(const std::vector<std::unique_ptr<I_KVSerialize>>& records)
{
    // Borrowed pointers into the records, which must outlive them. The cast drops the records that
    // are not data items, such as filters and settings.
    std::vector<const I_KVDataInfo*> items;
    for (const auto& record : records) {
        if (const auto* item = dynamic_cast<const I_KVDataInfo*>(record.get()))
            items.push_back(item);
    }
    const QString ring = KVFuzzScratch(QStringLiteral("ring"));
    {
        // Kept in a block of its own so that the queue is closed before its two files are read.
        C_KVDataQueue queue(ring, C_KVDataQueue::kMinCapacity, KVQUEUE_PERSISTENT | KVQUEUE_ON_DISK);
        for (const I_KVDataInfo* item : items)
            queue.Enqueue(item);
        // Leaves a ring that has been read from as well as written to. The item taken out belongs
        // to the caller, hence the delete.
        delete queue.Dequeue();
    }
    // The leading 0 selects the ring. It is built with a count because a literal "\0" would
    // convert to an empty array.
    Seed(QStringLiteral("fuzz_queues"), QStringLiteral("ring"),
        QByteArray(1, '\0') + KVFuzzReadFile(ring + QStringLiteral(".idx")) + KVFuzzReadFile(ring));
    const QString saved = KVFuzzScratch(QStringLiteral("priority"));
    {
        C_KVDataPriorityQueue queue(saved, nullptr, 64, false, true);
        for (const I_KVDataInfo* item : items)
            queue.Enqueue(item);
    }
    // The leading 1 selects the priority queue, which keeps its content in a single file.
    Seed(QStringLiteral("fuzz_queues"), QStringLiteral("priority"), QByteArray(1, '\1') + KVFuzzReadFile(saved));
}

// Collects the answers the client has to tell apart: error lines, records, the older record form
// written out by hand, the short replies of the update gate, and a full update announcement.
void ReplySeeds()
{
    using P = C_KVStandinProtocol;
    Seed(QStringLiteral("fuzz_replies"), QStringLiteral("error-line"), P::ErrorLine(3, "no such account"));
    Seed(QStringLiteral("fuzz_replies"), QStringLiteral("records"),
        P::ReplyRecord("META", { { "id", { "1" } } }) + P::ReplyRecord("READ", { { "v", { "a", "b" } } })
            + P::ErrorRecord(2));
    Seed(QStringLiteral("fuzz_replies"), QStringLiteral("legacy"), std::string("ERROR_CODE=1|0|#ERROR_CODE=1|5|#"));
    Seed(QStringLiteral("fuzz_replies"), QStringLiteral("gate-current"), std::string("CUR"));
    Seed(QStringLiteral("fuzz_replies"), QStringLiteral("gate-message"), std::string("MSG|https://example.org/news|"));
    Seed(QStringLiteral("fuzz_replies"), QStringLiteral("gate-forbidden"), std::string("FOR|http://example.org/get|"));
    const QString data = KVFuzzScratch(QStringLiteral("standin"));
    // Creates the update folder and its parent along the way, so the three writes below find their
    // folders. They must come before the announcement, which is built from this folder.
    QDir().mkpath(data + QStringLiteral("/update/Installer"));
    // The second setting has a '=' inside its value, so it can only be split correctly at the
    // first one.
    KVFuzzWriteFile(data + QStringLiteral("/update-settings.txt"), QByteArrayLiteral("UPDATE_FREQ=60\nNAME=a=b\n"));
    KVFuzzWriteFile(data + QStringLiteral("/update/KVBackup"), QByteArrayLiteral("program"));
    KVFuzzWriteFile(data + QStringLiteral("/update/Installer/KVInstaller"), QByteArrayLiteral("installer"));
    Seed(QStringLiteral("fuzz_replies"), QStringLiteral("update"),
        C_KVStandinUpdateGate::Announcement(data.toStdString(), "http://127.0.0.1:8711"));
}

// Writes one event per line with its fields joined by the separator. The events follow one file
// through its life: a.txt is created, changed and renamed to b.txt, then b.txt is deleted. RENAME
// is the one event with two paths.
void WatcherSeeds()
{
    const QString sep = QStringLiteral("#$KVFSESEP%#");
    Seed(QStringLiteral("fuzz_watcher"), QStringLiteral("events"),
        QStringLiteral("CREATE FILE") + sep + QStringLiteral("/home/user/a.txt\n") + QStringLiteral("CONTENT MODIFIED")
            + sep + QStringLiteral("/home/user/a.txt\n") + QStringLiteral("RENAME") + sep
            + QStringLiteral("/home/user/a.txt") + sep + QStringLiteral("/home/user/b.txt\n") + QStringLiteral("DELETE")
            + sep + QStringLiteral("/home/user/b.txt\n") + QStringLiteral("CREATE DIR") + sep
            + QStringLiteral("/home/user/dir\n"));
}

// The Mork texts are written by hand. Between them they hold cells with a literal value and cells
// that refer to the dictionary, as in (^87^83), which takes its value 3E8 from entry 83, and
// change groups that alter rows after the main body.
void MorkSeeds()
{
    // The first byte asks the harness to put the header first.
    Seed(QStringLiteral("fuzz_mork"), QStringLiteral("summary"),
        QByteArray("\x01< <(a=c)> // (f=iso-8859-1)\n  (80=ns:msg:db:row:scope:msgs:all)(87=size)(A1=numMsgs)>\n"
                   "<(80=0)(81=Hello \\) world)(83=3E8)(84=caf$C3$A9)>\n"
                   "{1:^80 {(k^96:c)(s=9)}\n  [0(^81^81)(^87=1F4)]\n  [1F4(^81=Second)(^87^83)]}\n"
                   "[1:^9F(^A1=2)]\n@$${2{@\n{1:^80 -[5(^83=x)] [-1F4(^87=200)] 7}\n@$$}2}@\n"));
    // Today's summaries: rows keyed by message key with the offset in "storeToken", thread tables
    // counting down from 0xFFFFFFFF; an older row keyed by an offset beyond 2 GiB.
    Seed(QStringLiteral("fuzz_mork"), QStringLiteral("summary-storetoken"),
        QByteArray("\x01< <(a=c)> (80=ns:msg:db:row:scope:msgs:all)(87=size)(B2=storeToken)>\n<(90=453)>\n"
                   "{1:^80 {(k^96:c)(s=9)}\n  [1(^B2=0)(^87=1a2)][2(^B2^90)(^87=1bb)][80000010(^87=5)]}\n"
                   "{FFFFFFFE:^80 {(k^97:c)(s=9)1:m } 1 }\n[2:^80]\n"));
    // Has one table of the address book kind and one of the deleted kind, a value continued on the
    // next line after a backslash, and a change group that adds row 4 after both tables.
    Seed(QStringLiteral("fuzz_mork"), QStringLiteral("addressbook"),
        QByteArray("\x01< <(a=c)>\n  (83=FirstName)(9A=ns:addrbk:db:table:kind:pab)"
                   "(9B=ns:addrbk:db:table:kind:deleted)>\n<(90=Jean)>\n"
                   "{1:^80 {(k^9A:c)(s=9)} [1(^83^90)]}\n{2:^80 {(k^9B:c)(s=9)} [3(^83=Gone\\\n d)]}\n"
                   "@$${3{@\n<(93=Paul)>[4(^83^93)]\n@$$}3}@\n"));
}

void PlacesSeeds()
{
    // Folder titles with "/", an untitled folder inside "/X", a NUL, a loop of parents, addresses
    // ending in "/".
    static const char rows[] = "F\x01Work/Projects\nB\x03Spec\thttps://work.example/spec/\nF\x01/X\nF\x05\n"
                               "B\x06Inside\thttps://empty.example/\nF\x01"
                               "A\x00"
                               "B\nB\x07In NUL\thttp://nul.example\n"
                               "L\x14Loop\nB\x02Toolbar \xc3\xa9t\xc3\xa9\thttps://example.org/caf%C3%A9?q='1'\n"
                               "B\x00%25 literal\thttps://example.com/a/b/\n";
    // The size is passed because the rows contain NUL bytes, at which a plain conversion would
    // stop; the 1 taken off is the literal's own terminator. The literal is split after "\x01" and
    // "\x00" because a following A or B would be read as another hex digit of the escape.
    Seed(QStringLiteral("fuzz_places"), QStringLiteral("folders"), QByteArray(rows, sizeof(rows) - 1));
}

void StandinSeeds()
{
    C_KVDeepwynRequest request;
    request.SetCommand(QStringLiteral("LIST"));
    request.AddParam(QStringLiteral("path"), QStringLiteral("/docs/"));
    request.AddParam(QStringLiteral("ids"), QStringList { QStringLiteral("1"), QStringLiteral("2") });
    request.AddOption(QStringLiteral("depth"), QStringLiteral("1"));
    Seed(QStringLiteral("fuzz_standin"), QStringLiteral("request"), request.GetZORMITString());
    // An empty field and fields with '|' at the edges and in the middle are the cases where
    // joining and splitting could disagree.
    Seed(QStringLiteral("fuzz_standin"), QStringLiteral("joined"),
        C_KVStandinProtocol::JoinFields({ "a|b", "", "|c|", "d" }));
    // Both ends of an HTTP byte range are included, so this asks for 100 bytes.
    Seed(QStringLiteral("fuzz_standin"), QStringLiteral("range"), std::string("bytes=0-99"));
}

void DecryptSeeds()
{
    // The text is 65 bytes long, eight full DES blocks of 8 bytes and one byte over, so the last
    // block is only partly filled.
    const QString plain = KVFuzzScratch(QStringLiteral("restore-plain.txt"));
    KVFuzzWriteFile(plain, QByteArrayLiteral("A stored document, long enough for two cipher blocks and a tail.\n"));
    // Odd parity in every byte, as the cipher asks of a key.
    unsigned char key[16]
        = { 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10 };
    for (const e_KVCrypto mode : { KV3DES2, KV3DESCBC }) {
        // Both modes share this scratch file, so each result is stored as a seed before the next
        // pass encrypts into it.
        const QString crypted = KVFuzzScratch(QStringLiteral("restore.enc"));
        C_KVToolCrypt tool;
        if (tool.cryptFile(plain, crypted, key, sizeof key, mode, false, false))
            Seed(QStringLiteral("fuzz_decrypt"), QStringLiteral("mode%1").arg(static_cast<int>(mode)),
                KVFuzzReadFile(crypted));
    }
}

// A store of each browser's current schema with one cookie of the service; the first byte chooses
// the browser as the harness reads it.
void CookieSeeds()
{
    // The two Chromium rows are opposites: the first has an empty value and a filled
    // encrypted_value, the second a plain value and an empty blob. Their hosts also differ in the
    // leading dot.
    const struct {
        const char* name;
        char browser;
        const char* sql;
    } stores[] = {
        { "firefox", 0,
            "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '',"
            " name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER,"
            " creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0,"
            " sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0);"
            "INSERT INTO moz_cookies (name, value, host, path) VALUES ('VEXGARTICKET', 'abc123', '.example.org', "
            "'/');" },
        { "chromium", 1,
            "CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, top_frame_site_key TEXT"
            " NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, encrypted_value BLOB NOT NULL, path TEXT NOT NULL,"
            " expires_utc INTEGER NOT NULL, is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL);"
            "INSERT INTO cookies VALUES (1, '.example.org', '', 'VEXGARTICKET', '', x'7631305f', '/', 0, 1, 1);"
            "INSERT INTO cookies VALUES (2, 'example.org', '', 'VEXGARTICKET', 'plain', x'', '/', 0, 1, 1);" },
    };
    for (const auto& store : stores) {
        const QString path = KVFuzzScratch(QStringLiteral("cookies-%1.sqlite").arg(QLatin1String(store.name)));
        // With a store left from an earlier run, CREATE TABLE would fail and sqlite3_exec would
        // stop there, before the INSERT.
        QFile::remove(path);
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK)
            sqlite3_exec(db, store.sql, nullptr, nullptr, nullptr);
        // Closing comes before the read so that the file is complete. It is also needed after a
        // failed open, which usually still hands out a connection.
        sqlite3_close(db);
        Seed(QStringLiteral("fuzz_cookies"), QLatin1String(store.name),
            QByteArray(1, store.browser) + KVFuzzReadFile(path));
    }
}

void TransportSeeds()
{
    // A complete response with two cookies. Content-Length is 9 because the body "RESULT=0" has
    // eight characters and a newline.
    Seed(QStringLiteral("fuzz_transport"), QStringLiteral("signin"),
        std::string("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nMorvex-status: 2\r\n"
                    "Set-Cookie: VEXGARTICKET=0123456789abcdef; path=/; HttpOnly\r\n"
                    "Set-Cookie: other=1; Max-Age=10\r\nContent-Length: 9\r\n\r\nRESULT=0\n"));
    // A refusal without a body, whose useful content is the waiting time in Retry-After.
    Seed(QStringLiteral("fuzz_transport"), QStringLiteral("busy"),
        std::string("HTTP/1.1 503 Service Unavailable\r\nRetry-After: 120\r\nContent-Length: 0\r\n\r\n"));
    // An interim 100 response precedes the real one, and the body comes in chunks: size 4 carries
    // "OK=1" and size 0 ends it. The cookie value is in quotes.
    Seed(QStringLiteral("fuzz_transport"), QStringLiteral("chunked"),
        std::string("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                    "Set-Cookie: VEXGARTICKET=\"quoted\"; Domain=127.0.0.1\r\n\r\n4\r\nOK=1\r\n0\r\n\r\n"));
}

void CustoSeeds()
{
    // A 1x1 PNG.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/kNQ8GgAAAABJRU5ErkJggg==");
    // Three JSON lists, the last two empty, are divided by "==" lines. The picture comes last, as
    // its binary bytes follow no line structure.
    Seed(QStringLiteral("fuzz_custo"), QStringLiteral("folder"),
        QByteArray("[\n {\"name\": \"IDRSC_Logo\", \"description\": \"Logo\", \"value\": \"img.png\"},\n"
                   " {\"name\": \"IDRSC_WGT_ImageCheckBox\", \"description\": \"Box\", \"value\": \"img.png\"}\n]\n"
                   "==\n[]\n==\n[]\n==\n")
            + png);
}

void StateFileSeeds()
{
    C_KVDownloadResume resume(QStringLiteral("item-7"));
    // The seed is written only if both steps succeed; otherwise there is no valid state file to
    // copy.
    if (resume.Start(QStringLiteral("part.tmp")) && resume.SaveOffset(0))
        Seed(QStringLiteral("fuzz_statefiles"), QStringLiteral("resume"),
            QByteArray(1, 0) + KVFuzzReadFile(resume.StateFile()));
    // Comes after the read, because the state file is still needed until then, and runs whether or
    // not a seed was written.
    resume.Discard();
    // The lead bytes stand in a literal of their own, since the b of "bandwidth" would otherwise
    // be read as a hex digit of the escape. The last date is unreadable on purpose.
    Seed(QStringLiteral("fuzz_statefiles"), QStringLiteral("statelog"),
        QByteArray("\x01\x01"
                   "bandwidth=120\nserver_url=https://example.org/gate/\nlast_connexion=2026-12-01 10:11:12\n"
                   "last_backup=2026-12-01 10:12:00\nlast_restore=bad date\n"));
    // Split for the same reason: the f of "fr.lproj" is a hex digit too.
    Seed(QStringLiteral("fuzz_statefiles"), QStringLiteral("receipt"),
        QByteArray("\x03"
                   "fr.lproj\nen.lproj\nxx.lproj\n"));
    // A listing cache of one folder and its file, as the cache itself stores them.
    {
        C_KVDataInfoCachePhysical cache(9);
        const C_KVDataFolderInfo folder(QStringLiteral("/docs/"), 9, QString());
        // The folder has to be added first: its id files the entry below, marks the folder as
        // listed and names the subfolder that is read back.
        const unsigned long id = cache.AddFolder(&folder);
        C_KVDataRemoteFileInfo file;
        file.SetAbsoluteName(QStringLiteral("/docs/a.txt"));
        cache.AddData(id, &file);
        cache.DirHasBeenInit(id);
        const QString dir = cachepath() + QStringLiteral("#9/");
        // Joins the folder list, the folder's data list and the cache settings in this order,
        // divided by "@@" lines. With id 1 the second one is #9/#1/data.list. They are read while
        // the cache object is still alive.
        Seed(QStringLiteral("fuzz_statefiles"), QStringLiteral("cache"),
            QByteArray(1, 2) + KVFuzzReadFile(dir + QStringLiteral("dir.list")) + "\n@@\n"
                + KVFuzzReadFile(dir + QStringLiteral("#%1/data.list").arg(id)) + "\n@@\n"
                + KVFuzzReadFile(dir + QStringLiteral("cache.cfg")));
    }
}

// The address books the real programs wrote (tests/data): the vCard folder's files as they are, the
// Mork book of the vault's tests, and Thunderbird's abook.sqlite as its rows.
void AddressBookSeeds(const QString& fixtures)
{
    // The fixtures are optional; without them both address book harnesses get no seeds from here.
    if (fixtures.isEmpty())
        return;
    const QString folder = fixtures + QStringLiteral("/vcard-folder/contacts/");
    // A missing folder gives an empty list, so the loop then adds nothing.
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        Seed(QStringLiteral("fuzz_vcardfolder"), name, KVFuzzReadFile(folder + name));
    // Two cards with the record keys 1 and 2, matching the LastRecordKey of 2. The second uses
    // both ways of escaping, $C3$A9 for an é in UTF-8 and a backslash before the closing bracket.
    Seed(QStringLiteral("fuzz_thunderbirdbook"), QStringLiteral("mork"),
        QByteArray("\x02< <(a=c)> // (f=iso-8859-1)\n  (80=ns:addrbk:db:row:scope:card:all)(83=FirstName)"
                   "(84=LastName)(87=PrimaryEmail)(89=Notes)(8C=RecordKey)(8D=LastRecordKey)"
                   "(8E=ns:addrbk:db:table:kind:pab)(8F=ns:addrbk:db:table:kind:deleted)>\n"
                   "<(90=Jean)(91=Dupont)>\n{1:^80 {(k^8E:c)(s=9)}\n  [1:^82(^8D=2)]\n"
                   "  [1(^83^90)(^84^91)(^87=jean@example.org)(^8C=1)]\n  [2(^83=Zo$C3$A9)(^89=a\\)b)(^8C=2)]}\n"));
    const QString profile = fixtures + QStringLiteral("/thunderbird-abook/profile/");
    for (const QString& name : QDir(profile).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        sqlite3* db = nullptr;
        sqlite3_stmt* rows = nullptr;
        QByteArray seed(1, '\x01');
        // Opened read-only, so a missing book is not created and a fixture is not changed. The
        // statement is prepared only on an open database. Each row becomes card, name and value,
        // each ended by a NUL, so an empty value still leaves its NUL.
        if (sqlite3_open_v2(QFile::encodeName(profile + name + QStringLiteral("/abook.sqlite")).constData(), &db,
                SQLITE_OPEN_READONLY, nullptr)
                == SQLITE_OK
            && sqlite3_prepare_v2(db, "SELECT card, name, value FROM properties", -1, &rows, nullptr) == SQLITE_OK)
            while (sqlite3_step(rows) == SQLITE_ROW)
                for (int field = 0; field < 3; ++field)
                    seed += QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(rows, field)),
                                sqlite3_column_bytes(rows, field))
                        + '\0';
        // The statement must go before the connection, because sqlite3_close refuses to close
        // while one is unfinished. Both calls accept null, which covers a failed open or prepare.
        sqlite3_finalize(rows);
        sqlite3_close(db);
        Seed(QStringLiteral("fuzz_thunderbirdbook"), QStringLiteral("sqlite"), seed);
    }
}

} // namespace

// Takes the target folder and two optional paths. They are positional, so the fixtures can only be
// given together with an option file. Wrong usage returns 2, a failed write 1.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvfuzzseeds FOLDER [CoreConf.ini [FIXTURES]]\n");
        return 2;
    }
    KVFuzzSetUp();
    g_out = QString::fromLocal8Bit(argv[1]);
    // Built once and shared by five seeders, so it has to live until the last of them, QueueSeeds,
    // is done.
    const auto records = Records();
    FluSeeds(records);
    RecordSeeds(records);
    ListingSeeds();
    AccountSeeds(records);
    JsonSeeds(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    ValueListSeeds();
    CryptSeeds();
    HuffmanSeeds(records);
    GzipSeeds();
    StringFileSeeds();
    QueueSeeds(records);
    ReplySeeds();
    WatcherSeeds();
    StandinSeeds();
    MorkSeeds();
    DecryptSeeds();
    CookieSeeds();
    TransportSeeds();
    CustoSeeds();
    StateFileSeeds();
    PlacesSeeds();
    AddressBookSeeds(argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    // Reached only if no write failed. Seeds that were skipped because an encoder or an input gave
    // nothing lower this number but not the exit status.
    std::printf("kvfuzzseeds: %d seeds in %s\n", g_written, argv[1]);
    return 0;
}
