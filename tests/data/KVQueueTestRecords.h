// Records for the queue tests: real folder and mail records.
#pragma once

#include "KVQStringPrint.h"

#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/KVDataTypes.h"

#include <QList>

#include <memory>

inline std::unique_ptr<I_KVDataInfo> Folder(const QString& absoluteName, uint64_t size = 0, int32_t vault = 100)
{
    auto record = std::make_unique<C_KVDataFolderInfo>(absoluteName, vault, QStringLiteral("-"));
    record->SetSize(size);
    return record;
}

// A file record as the walk makes it: its date, size and permissions read.
inline std::unique_ptr<I_KVDataInfo> File(const QString& absoluteName, uint64_t size = 0, int32_t vault = 100)
{
    auto record = std::make_unique<C_KVDataFileInfo>(absoluteName, vault, QString());
    record->SetSize(size);
    record->SetDateLastModif(QStringLiteral("2026-12-17 12:10:00"));
    record->SetPermissions(QFile::ReadOwner | QFile::WriteOwner);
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

inline std::unique_ptr<I_KVDataInfo> Mail(const QString& id, int mailer)
{
    auto record = std::make_unique<C_KVDataMailInfo>();
    record->SetMailer(static_cast<e_KVType>(mailer));
    record->SetID(id);
    record->SetAbsolutePath(QStringLiteral("/mail/"));
    return record;
}

inline void RegisterQueueTestTypes()
{
    RegisterDataTypes();
}
