// Static helpers around the record model: the record type that an item's meta data names.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <QString>

class C_KVDataUtils
{
public:
    C_KVDataUtils() = delete;

    // What the meta data of each uploaded item holds in its "type" entry.
    static QString TypeToMetaData(e_KVType type);
    // The type named by a meta-data text, kNoType when it names none.
    static int MetaDataToType(const QString& meta);

    static constexpr int kNoType = -2;
};
