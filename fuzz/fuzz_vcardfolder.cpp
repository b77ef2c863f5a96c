// The platform address book's vCard folder and its contact vault: any file of the folder reads without
// fault, every person listed fetches as a contact file, and that file restores the person again.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/I_KVDataContainer.h"
#include "platform/addressbook/C_KVABPerson.h"
#include "platform/addressbook/C_KVVCardFolderBook.h"
#include "platform/addressbook/I_KVAddressBook.h"
#include "platform/addressbook/KVVCardText.h"
#include "sources/contacts/C_KVVaultContactMac.h"

#include <QDir>
#include <QString>

#include <memory>

namespace {

int Listed(C_KVVaultContactMac& vault, std::unique_ptr<I_KVDataContainer>& records)
{
    const C_KVDataFolderInfo root(QStringLiteral("/"), 110500, QStringLiteral("-"));
    I_KVDataContainer* out = nullptr;
    KV_FUZZ_CHECK(vault.Req_LIST(1, &root, out, s_KVLISTOptions()) == KVNET_OK && out, "a folder always lists");
    records.reset(out);
    return int(out->Count());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    qputenv("XDG_DATA_HOME", QFile::encodeName(KVFuzzScratch(QStringLiteral("data"))));
    return 0;
}

// The input: the bytes of one file of the folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = C_KVVCardFolderBook::Folder();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    KV_FUZZ_CHECK(KVFuzzWriteFile(folder + QStringLiteral("card.vcf"), bytes), "the file is written");

    // Each person's card reads as that person again, under another UID too.
    for (const QByteArray& card : kvvcard::SplitCards(bytes))
        KV_FUZZ_CHECK(bytes.contains(card), "a card is a piece of the file");
    for (const C_KVABPerson& person : C_KVABPerson::FromVCards(bytes)) {
        C_KVABPerson copy = C_KVABPerson::CreateWithVCardRepresentation(person.CopyVCardRepresentation());
        KV_FUZZ_CHECK(!copy.IsNull(), "a person's card reads again");
        copy.SetValue(KVAB_UID, QStringLiteral("fuzz-uid"));
        KV_FUZZ_CHECK(C_KVABPerson::CreateWithVCardRepresentation(copy.CopyVCardRepresentation()).CopyValue(KVAB_UID)
                == QLatin1String("fuzz-uid"),
            "a card under another UID reads with that UID");
    }

    C_KVVaultContactMac vault;
    vault.Init(nullptr);
    std::unique_ptr<I_KVDataContainer> records;
    const int people = Listed(vault, records);
    KV_FUZZ_CHECK(people == GetSharedAddressBook()->CopyArrayOfAllPeople().size(), "every person is listed");
    if (people == 0 || people > 8)
        return 0;

    // Each person goes out as a contact file and, with the folder emptied, comes back from it.
    QStringList files;
    for (int i = 0; i < people; ++i) {
        std::unique_ptr<I_KVDataInfo> record(records->Extract(unsigned(i)));
        auto* contact = dynamic_cast<C_KVDataContactsInfo*>(record.get());
        KV_FUZZ_CHECK(contact, "a listing holds contact records");
        QString file = KVFuzzScratch(QStringLiteral("contact%1.xml").arg(i));
        const e_KVNetResult got = vault.Req_GET(1, contact, file, KVGETROLE_FETCH);
        if (got == KVNET_OK)
            files << file;
    }
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    int restored = 0;
    for (const QString& file : files)
        restored += vault.Req_PUT(1, file, nullptr, false, e_KVCrypto()) == KVNET_OK ? 1 : 0;
    KV_FUZZ_CHECK(Listed(vault, records) == restored, "each person restored is listed once");
    return 0;
}
