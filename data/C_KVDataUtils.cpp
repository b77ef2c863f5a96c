#include "data/C_KVDataUtils.h"

#include "data/C_KVItemMetaData.h"

QString C_KVDataUtils::TypeToMetaData(e_KVType type)
{
    return QString::number(static_cast<int>(type));
}

int C_KVDataUtils::MetaDataToType(const QString& meta)
{
    return C_KVItemMetaData(meta).Type();
}
