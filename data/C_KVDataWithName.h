// The records that have a leaf name below their absolute path (local files and folders, stored files):
// their ID is always path + name, and their hash is their modification date.
#pragma once

#include "data/C_KVDataInfo.h"

#include <QStringList>

class C_KVDataWithName : public C_KVDataInfo
{
public:
    ~C_KVDataWithName() override;

    // Appends a missing "/" but keeps any "//" as given; the ID follows.
    void SetAbsolutePath(const QString& path) override;
    // The date is also the hash that IsSameData compares.
    void SetDateLastModif(const QString& date) override;

    virtual const QString& GetName() const { return m_name; }
    virtual QString GetAbsoluteName() const;
    // The name also becomes the caption while the record has none.
    virtual void SetName(const QString& name);
    // Splits a full name into path and name; a bare name lands under "/".
    virtual void SetAbsoluteName(const QString& full);

    // What old record texts wrote as a file with the legacy directory bit is a folder: a new folder
    // record of the same absolute name, vault, application data and attributes, owned by the caller;
    // null for any other record.
    C_KVDataFolderInfo* ToFolder_OldCompatibility() const;

protected:
    C_KVDataWithName();
    explicit C_KVDataWithName(const QString& absoluteName);
    // The same as folder + name given whole.
    C_KVDataWithName(const QString& folder, const QString& name);
    C_KVDataWithName(const C_KVDataWithName& other);

    // What stored files and folders read alike from a line of a service listing: its fields, once it
    // has at least minFields of them, is of this kind ("F" or "D") and names a path inside its root;
    // the record then stands in the vault under rootPath with the line's name. A line of the other
    // kind is refused after the error "<who>::Import() > <otherKindText>".
    bool ImportListingHead(const QString& line, int minFields, const QString& kind, const QString& otherKind,
        const QString& who, const QString& otherKindText, const QString& rootPath, int vaultID,
        const QString& applicationData, QStringList& fields);

private:
    void UpdateID();

    QString m_name;
};
