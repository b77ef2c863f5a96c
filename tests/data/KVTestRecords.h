// Small record kinds for the tests of the common record part: a named file-like record laid out as
// the file record's text, and an unnamed item record whose ID is generated on first read.
#pragma once

#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataWithName.h"
#include "data/C_KVItemMetaData.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class C_TestFileRecord : public C_KVDataWithName
{
public:
    C_TestFileRecord() { GetDisplayInfo()->SetIcon(KVICON_FILE); }
    explicit C_TestFileRecord(const QString& absoluteName)
        : C_KVDataWithName(absoluteName)
    {
        GetDisplayInfo()->SetIcon(KVICON_FILE);
    }
    C_TestFileRecord(const C_TestFileRecord& other)
        : C_KVDataWithName(other)
        , m_permissions(other.m_permissions)
    {
    }

    e_KVType GetType() const override { return KVTYPE_FILE; }
    bool GetCapability(e_KVDataCap cap) const override { return cap == KVDATACAP_PATH || cap == KVDATACAP_FILE; }
    I_KVDataInfo* Clone() const override { return new C_TestFileRecord(*this); }

    QString ChildClassSerialize() const override
    {
        C_KVFLU fields;
        fields.AddParam("name", GetName());
        fields.AddParam("permissions", QString::number(m_permissions));
        return fields.GetFLUString();
    }

    // Version 0 reads the absolute name and the attributes of the old "|" layout.
    bool ChildClassDeSerialize(QString& text, int version) override
    {
        if (version == 0) {
            const QStringList fields = Split(text, '|');
            if (fields.size() < 4)
                return false;
            SetAbsoluteName(fields.at(0));
            SetAllAttributes(static_cast<uint64_t>(KVStrToInt(fields.at(3))));
            return !GetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY);
        }
        if (version != 1)
            return false;
        C_KVFLU fields;
        fields.SetFLUString(text);
        SetName(fields.GetParam("name"));
        m_permissions = static_cast<int>(KVStrToInt(fields.GetParam("permissions")));
        return true;
    }

    QString BuildMetaData() const override
    {
        return C_KVItemMetaData::Build(KVTYPE_FILE,
            { { "hidden", BoolToStr(GetAttribute(KVATTRIBUTE_HIDDEN)) },
                { "system", BoolToStr(GetAttribute(KVATTRIBUTE_SYSTEM)) },
                { "readonly", BoolToStr(GetAttribute(KVATTRIBUTE_READONLY)) },
                { "permissions", QString::number(m_permissions) } });
    }

    // Restores the flags and permissions of a version 2 text and, as a file, always answers false.
    bool RestoreFromMetaData(const QString& meta) override
    {
        const C_KVItemMetaData data(meta);
        if (data.Type() != KVTYPE_FILE || !data.HasVersion() || data.Version() != C_KVItemMetaData::kVersion2)
            return false;
        for (const auto& entry : data.Entries()) {
            if (entry.first == "hidden")
                SetAttribute(KVATTRIBUTE_HIDDEN, StrToBool(entry.second));
            else if (entry.first == "readonly")
                SetAttribute(KVATTRIBUTE_READONLY, StrToBool(entry.second));
            else if (entry.first == "permissions")
                m_permissions = static_cast<int>(KVStrToInt(entry.second));
        }
        return false;
    }

    int m_permissions = 0;
};

class C_TestItemRecord : public C_KVDataInfo
{
public:
    C_TestItemRecord() = default;
    C_TestItemRecord(const C_TestItemRecord& other)
        : C_KVDataInfo(other)
        , m_subject(other.m_subject)
    {
    }

    e_KVType GetType() const override { return KVTYPE_MAIL; }
    bool GetCapability(e_KVDataCap) const override { return false; }
    I_KVDataInfo* Clone() const override { return new C_TestItemRecord(*this); }

    const QString& GetID() const override
    {
        if (C_KVDataInfo::GetID().isEmpty())
            StoreGeneratedID("gen:" + m_subject);
        return C_KVDataInfo::GetID();
    }

    QString ChildClassSerialize() const override
    {
        C_KVFLU fields;
        fields.AddParam("subject", m_subject);
        return fields.GetFLUString();
    }

    bool ChildClassDeSerialize(QString& text, int version) override
    {
        if (version != 1)
            return false;
        C_KVFLU fields;
        fields.SetFLUString(text);
        m_subject = fields.GetParam("subject");
        return true;
    }

    QString BuildMetaData() const override
    {
        return C_KVItemMetaData::Build(KVTYPE_MAIL, { { "subject", m_subject } });
    }

    // Answers true, as a kind that needs nothing more of its source, only for its own meta data.
    bool RestoreFromMetaData(const QString& meta) override
    {
        const C_KVItemMetaData data(meta);
        if (data.Type() != KVTYPE_MAIL)
            return false;
        m_subject = data.Value("subject");
        return true;
    }

    QString m_subject;
};

template <typename T> I_KVSerialize* BuildTestRecord(QString& text)
{
    auto* record = new T;
    if (record->DeSerialize(text))
        return record;
    // As the factory does with old texts of a folder written as a file.
    I_KVSerialize* folder = nullptr;
    if (auto* named = dynamic_cast<C_KVDataWithName*>(record))
        folder = named->ToFolder_OldCompatibility();
    delete record;
    return folder;
}
