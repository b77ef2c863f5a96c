#include "data/KVDataTypes.h"

#include "data/C_KVChildInfo.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDisplayInfo.h"
#include "data/C_KVVersionInfo.h"
#include "foundation/C_KVSerialize.h"

namespace {
template <typename T> I_KVSerialize* Build(QString& text)
{
    auto* object = new T;
    if (object->DeSerialize(text))
        return object;
    delete object;
    return nullptr;
}
} // namespace

void RegisterDataTypes()
{
    C_KVSerialize::RegisterBuilder(KVTYPE_FOLDER, &Build<C_KVDataFolderInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_LOGIN, &Build<C_KVDataLoginInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_DISPLAY_INFO, &Build<C_KVDisplayInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_VERSION_INFO, &Build<C_KVVersionInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_BACKUP_INFO, &Build<C_KVDataBackupInfo>);
    C_KVSerialize::RegisterBuilder(KVTYPE_CHILD_INFO, &Build<C_KVChildInfo>);
}
