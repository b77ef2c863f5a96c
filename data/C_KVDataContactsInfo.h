// One address-book card, as the contact vaults list it: stored on the service as "<ID>.xml", its ID
// a checksum of its path, address and names.
#pragma once

#include "data/C_KVDataInfo.h"

class C_KVDataFolderInfo;

// The address book a contact comes from; follows the contact root vault the record belongs to.
enum e_KVContactsSourceProvider : int32_t {
    KVCONTACTS_PROVIDER_NONE = 0,
    KVCONTACTS_PROVIDER_OUTLOOK = 1,
    KVCONTACTS_PROVIDER_WINCONTACT = 2,
    KVCONTACTS_PROVIDER_THUNDERBIRD = 3,
    KVCONTACTS_PROVIDER_OE = 4,
    KVCONTACTS_PROVIDER_MAC = 5,
};

class C_KVDataContactsInfo : public C_KVDataInfo
{
public:
    C_KVDataContactsInfo();
    C_KVDataContactsInfo(const C_KVDataContactsInfo& other);
    ~C_KVDataContactsInfo() override;

    e_KVType GetType() const override { return KVTYPE_CONTACT; }
    bool GetCapability(e_KVDataCap) const override { return false; }
    I_KVDataInfo* Clone() const override;
    // Generated from the fields on the first read that finds it empty.
    const QString& GetID() const override;
    // A contact root vault also names the provider.
    void SetVaultID(int32_t vaultID) override;

    // The common conversion; a source carrying contact meta data gives the contact icon. Otherwise
    // only a contact source is taken, field by field.
    bool BuildFrom(const C_KVDataInfo* source, int32_t vaultID) override;

    QString ChildClassSerialize() const override;
    bool ChildClassDeSerialize(QString& text, int version) override;
    QString BuildMetaData() const override;
    bool RestoreFromMetaData(const QString& meta) override;

    void GenerateID();
    // Empties every field, with no vault and the path "/", before an old text is read.
    void Reset();
    // What old texts wrote as a contact with the legacy directory bit is a folder named by the path
    // and the short name; a new record owned by the caller, null for any other record.
    C_KVDataFolderInfo* ToFolder_OldCompatibility() const;

    const QString& GetMail() const { return m_mail; }
    void SetMail(const QString& mail) { m_mail = mail; }
    const QString& GetShortName() const { return m_shortName; }
    void SetShortName(const QString& name) { m_shortName = name; }
    const QString& GetFirstName() const { return m_firstName; }
    void SetFirstName(const QString& name) { m_firstName = name; }
    const QString& GetLastName() const { return m_lastName; }
    void SetLastName(const QString& name) { m_lastName = name; }
    const QString& GetPhone() const { return m_phone; }
    void SetPhone(const QString& phone) { m_phone = phone; }
    const QString& GetSourceID() const { return m_sourceID; }
    void SetSourceID(const QString& id) { m_sourceID = id; }
    e_KVContactsSourceProvider GetProvider() const { return m_provider; }
    void SetProvider(e_KVContactsSourceProvider provider) { m_provider = provider; }

private:
    QString MakeID() const;
    bool ReadLegacy(const QString& text);

    QString m_mail;
    QString m_shortName;
    QString m_firstName;
    QString m_lastName;
    QString m_phone;
    QString m_sourceID;
    e_KVContactsSourceProvider m_provider;
};
