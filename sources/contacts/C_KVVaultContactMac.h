// The vault of the platform's address book (configuration type 114, vault 110500): lists every
// person as a contact record, finds a person again from a record, fetches a person as a one-line
// contact file and restores such a file as a new person. Every other request is refused.
#pragma once

#include "vault/C_KVSourceVault.h"

#include <QString>

#include <atomic>

class C_KVABMultiValue;
class C_KVABPerson;
class C_KVDataContactsInfo;
class QDomElement;
class QFile;
class QMutex;

class C_KVVaultContactMac : public C_KVSourceVault
{
public:
    C_KVVaultContactMac();
    ~C_KVVaultContactMac() override;
    C_KVVaultContactMac(const C_KVVaultContactMac&) = delete;
    C_KVVaultContactMac& operator=(const C_KVVaultContactMac&) = delete;

    e_KVType GetType() const override { return KVTYPE_VAULT_CONTACT_MAC; }
    bool Init(const I_KVVaultInfo* config) override;
    bool Shut() override;
    bool GetVaultCapability(e_KVVaultCap cap) override;

    e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override;
    // Adds the person of the contact file as a new person; 1 unless one was made, added and saved.
    e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto) override;
    e_KVNetResult Req_GET(
        uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role) override;
    // Answers 0 also when no person matches; out then stays null.
    e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) override;

    // The index of the first value whose label equals the label exactly.
    static bool FindFirstMatch(const C_KVABMultiValue& values, const QString& label, int& index);

private:
    // Takes the class lock, saying so first when another request holds it.
    static void Lock(const char* request);
    static void Unlock();

    static void FillRecord(const C_KVABPerson& person, C_KVDataContactsInfo& record);
    // The person's home e-mail, else its work e-mail, else "".
    static QString MailOf(const C_KVABPerson& person);
    static bool MatchesOthers(const C_KVABPerson& person, const C_KVDataContactsInfo& record, bool byFirstName);

    static bool WriteContact(QFile& file, const C_KVABPerson& person);
    static bool WritePicture(QFile& file, const C_KVABPerson& person);
    static bool WriteVCard(QFile& file, const C_KVABPerson& person);

    static e_KVNetResult PutMac(const QDomElement& root);
    static e_KVNetResult PutFields(const QDomElement& root);

    // One lock for every instance: the working files in the temporary folder have fixed names.
    static QMutex m_locker;
};
