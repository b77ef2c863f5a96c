// A small unnamed record kind for the tests of the common record part: its ID is generated on first
// read from its one field, and it has a type number of its own, which no library builds.
#pragma once

#include "KVQStringPrint.h"

#include "data/C_KVDataInfo.h"
#include "data/C_KVItemMetaData.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

class C_TestItemRecord : public C_KVDataInfo
{
public:
    C_TestItemRecord() = default;
    C_TestItemRecord(const C_TestItemRecord& other)
        : C_KVDataInfo(other)
        , m_subject(other.m_subject)
    {
    }

    static constexpr e_KVType kType = static_cast<e_KVType>(250);

    e_KVType GetType() const override { return kType; }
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

    QString BuildMetaData() const override { return C_KVItemMetaData::Build(kType, { { "subject", m_subject } }); }

    // Answers true, as a kind that needs nothing more of its source, only for its own meta data.
    bool RestoreFromMetaData(const QString& meta) override
    {
        const C_KVItemMetaData data(meta);
        if (data.Type() != kType)
            return false;
        m_subject = data.Value("subject");
        return true;
    }

    QString m_subject;
};

inline I_KVSerialize* BuildTestItemRecord(QString& text)
{
    auto* record = new C_TestItemRecord;
    if (record->DeSerialize(text))
        return record;
    delete record;
    return nullptr;
}
