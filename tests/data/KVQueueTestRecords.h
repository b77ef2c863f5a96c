// Records for the queue tests: real folder records, and a small mail-like record that carries the
// mail-client code as the mail record's text does.
#pragma once

#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVItemMetaData.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"

#include <QList>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline std::unique_ptr<I_KVDataInfo> Folder(const QString& absoluteName, uint64_t size = 0, int32_t vault = 100)
{
    auto record = std::make_unique<C_KVDataFolderInfo>(absoluteName, vault, QStringLiteral("-"));
    record->SetSize(size);
    return record;
}

// The names of the records, freeing them.
inline QStringList TakeNames(QList<I_KVDataInfo*> records)
{
    QStringList names;
    for (I_KVDataInfo* record : records) {
        names << (record ? record->GetID() : QStringLiteral("<null>"));
        delete record;
    }
    return names;
}

inline QString TakeName(I_KVDataInfo* record)
{
    return TakeNames({ record }).value(0);
}

class C_TestMailRecord : public C_KVDataInfo
{
public:
    explicit C_TestMailRecord(int mailer = 8)
        : m_mailer(mailer)
    {
    }
    C_TestMailRecord(const C_TestMailRecord& other)
        : C_KVDataInfo(other)
        , m_mailer(other.m_mailer)
    {
    }

    e_KVType GetType() const override { return KVTYPE_MAIL; }
    bool GetCapability(e_KVDataCap) const override { return false; }
    I_KVDataInfo* Clone() const override { return new C_TestMailRecord(*this); }

    QString ChildClassSerialize() const override
    {
        C_KVFLU fields;
        fields.AddParam(QStringLiteral("mailer"), IntToStr(static_cast<unsigned long long>(int64_t(m_mailer))));
        return fields.GetFLUString();
    }

    bool ChildClassDeSerialize(QString& text, int version) override
    {
        if (version != 1)
            return false;
        C_KVFLU fields;
        fields.SetFLUString(text);
        m_mailer = static_cast<int>(KVStrToInt(fields.GetParam(QStringLiteral("mailer"))));
        return true;
    }

    QString BuildMetaData() const override { return QString(); }
    bool RestoreFromMetaData(const QString&) override { return false; }

    int m_mailer;

    static I_KVSerialize* Build(QString& text)
    {
        auto* record = new C_TestMailRecord;
        if (record->DeSerialize(text))
            return record;
        delete record;
        return nullptr;
    }
};

inline std::unique_ptr<I_KVDataInfo> Mail(const QString& id, int mailer)
{
    auto record = std::make_unique<C_TestMailRecord>(mailer);
    record->SetID(id);
    record->SetAbsolutePath(QStringLiteral("/mail/"));
    return record;
}

inline void RegisterQueueTestTypes()
{
    RegisterDataTypes();
    C_KVSerialize::RegisterBuilder(KVTYPE_MAIL, &C_TestMailRecord::Build);
}
