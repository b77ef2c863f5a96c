// The interface's view of one item record, worked out once and kept: its type (from the meta data
// when it has any), caption, last-modified date and number of stored versions.
#pragma once

#include <QDateTime>
#include <QString>

class I_KVDataInfo;

class C_KVPrivateData
{
public:
    // The record is only borrowed and must outlive the adapter.
    explicit C_KVPrivateData(const I_KVDataInfo* record);
    virtual ~C_KVPrivateData();
    C_KVPrivateData(const C_KVPrivateData&) = delete;
    C_KVPrivateData& operator=(const C_KVPrivateData&) = delete;

    virtual int GetType();
    virtual int32_t GetRoot() const;
    virtual QString GetPath() const;
    // Empty, and asked again next time, when it cannot be worked out.
    virtual QString GetCaption();
    // Invalid, and asked again next time, when the record's text does not parse.
    virtual QDateTime GetDateLastModif();
    virtual int32_t GetNbVersions() const;

private:
    const I_KVDataInfo* m_record;
    int m_type = 0;
    bool m_typeKnown = false;
    QString m_caption;
    QDateTime m_lastModified;
};
