// A file of the computer: what the local vault lists and what a restore writes back, with the flags
// and permissions that travel beside its upload as its meta data.
#pragma once

#include "data/C_KVDataWithName.h"

#include <QFile>

class C_KVDataFileInfo : public C_KVDataWithName
{
public:
    C_KVDataFileInfo();
    C_KVDataFileInfo(const QString& absoluteName, int32_t vaultID, const QString& applicationData);
    // The same as folder + name given whole.
    C_KVDataFileInfo(const QString& folder, const QString& name, int32_t vaultID, const QString& applicationData);
    C_KVDataFileInfo(const C_KVDataFileInfo& other);
    ~C_KVDataFileInfo() override;

    e_KVType GetType() const override { return KVTYPE_FILE; }
    bool GetCapability(e_KVDataCap cap) const override;
    I_KVDataInfo* Clone() const override;

    // The common conversion, then the name by the source's kind: a mail becomes "<caption>.eml", a
    // contact or bookmark "<caption>.xml" (both made safe as file names), a stored or local file
    // keeps its name. False for a source of any other kind.
    bool BuildFrom(const C_KVDataInfo* source, int32_t vaultID) override;

    QString ChildClassSerialize() const override;
    // Version 0 is the old "|" layout, which marked folders with the legacy directory bit: such a
    // text is refused so that the factory makes a folder of it.
    bool ChildClassDeSerialize(QString& text, int version) override;
    QString BuildMetaData() const override;
    // Restores the hidden, system and read-only bits and the permissions. Always false: a file still
    // takes its name from the record it is built from.
    bool RestoreFromMetaData(const QString& meta) override;

    virtual void SetPermissions(QFile::Permissions permissions)
    {
        m_permissions = permissions;
        m_hasPermissions = true;
    }
    virtual QFile::Permissions GetPermissions() const { return m_permissions; }
    // False while nobody read them: no permissions are no mode 000, which is a mode like any other.
    bool HasPermissions() const { return m_hasPermissions; }

    uint32_t GetSize32Low() const { return static_cast<uint32_t>(GetSize()); }
    uint32_t GetSize32High() const { return static_cast<uint32_t>(GetSize() >> 32); }

private:
    bool ReadLegacy(const QString& text);

    // The text of the permissions: empty while they are not known.
    QString PermissionsText() const;
    // "permissions" and whether its mark says nobody read the mode.
    void ReadPermissions(const QString& text, bool unknown = false);

    QFile::Permissions m_permissions;
    bool m_hasPermissions = false;
};
