// The records that have a leaf name below their absolute path (local files and folders, stored files):
// their ID is always path + name, and their hash is their modification date.
#pragma once

#include "data/C_KVDataInfo.h"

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
    C_KVDataWithName(const C_KVDataWithName& other);

private:
    void UpdateID();

    QString m_name;
};
