// The read-only container over an indexed remote listing: one record is built per line when asked
// for, so a folder of any size is handed on without turning it into records at once.
#pragma once

#include "data/I_KVDataContainer.h"

#include <QString>

#include <cstdint>
#include <memory>

class C_KVDataFolderInfo;
class StringFile;

class C_KVDataVaultContainer : public I_KVDataContainer
{
public:
    // Takes the listing; the folder is the one that was listed (borrowed for the call).
    C_KVDataVaultContainer(StringFile* listing, const C_KVDataFolderInfo* folder);
    ~C_KVDataVaultContainer() override;
    C_KVDataVaultContainer(const C_KVDataVaultContainer&) = delete;
    C_KVDataVaultContainer& operator=(const C_KVDataVaultContainer&) = delete;

    e_KVType GetType() const override { return KVTYPE_VAULT_CONTAINER; }
    // Handed on by pointer only: it has no text.
    QString Serialize() const override { return QString(); }
    bool DeSerialize(QString&) override { return false; }
    // Read-only: nothing is stored.
    bool Add(I_KVDataInfo*) override { return false; }
    // A remote file record for a line starting with "F", a folder record otherwise; null past the end
    // and for a line that does not import.
    I_KVDataInfo* Extract(unsigned long index) override;
    unsigned long Count() override;
    // Deletes the listing file and its index; the container is empty afterwards.
    void DeleteContainerFile() override;

private:
    std::unique_ptr<StringFile> m_listing;
    QString m_parentPath;
    int32_t m_vaultID;
    QString m_applicationData;
};
