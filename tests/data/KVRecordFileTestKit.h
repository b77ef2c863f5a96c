// What the record file, container and builder tests share: a temporary HOME with a machine key, the
// record kinds registered with the factory, and short-hands for file and folder records.
#pragma once

#include "core/ValueList.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoFile.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVPaths.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

namespace kvrecords {

inline QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

inline std::unique_ptr<C_KVDataFileInfo> File(const QString& absoluteName, uint64_t size = 0)
{
    std::unique_ptr<C_KVDataFileInfo> record(new C_KVDataFileInfo(absoluteName, 5, QStringLiteral("-")));
    record->SetSize(size);
    return record;
}

// A folder's identifier is its absolute name: path + name.
inline std::unique_ptr<C_KVDataFolderInfo> Folder(const QString& absoluteName)
{
    return std::unique_ptr<C_KVDataFolderInfo>(new C_KVDataFolderInfo(absoluteName, 5, QStringLiteral("-")));
}

inline QStringList IDs(C_KVDataInfoFile& file)
{
    QStringList ids;
    for (const I_KVDataInfo* record : file.GetAll(false)) {
        ids << record->GetID();
        delete record;
    }
    return ids;
}

inline qint64 SizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

class C_RecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMachineKeySource(&TestMachineKey);
        RegisterDataTypes();
    }
    void TearDown() override { SetMachineKeySource(nullptr); }

    // The counts a count file holds, read as the next opening reads them.
    static QStringList CountFile(const QString& name)
    {
        ValueList counts(name + QStringLiteral(".count"));
        if (!counts.Load(true, false))
            return {};
        return { counts.GetKeys().join(QLatin1Char(',')), counts["count"], counts["fcount"], counts["size"] };
    }

    C_KVTempHome m_home;
    C_KVReportCapture m_log;
};

} // namespace kvrecords
