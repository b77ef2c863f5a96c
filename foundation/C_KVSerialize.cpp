#include "foundation/C_KVSerialize.h"

#include <QHash>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace {
struct BuilderTable {
    QReadWriteLock lock;
    QHash<int, C_KVSerialize::Builder> builders;
};

BuilderTable& Table()
{
    static BuilderTable table;
    return table;
}
}

void C_KVSerialize::RegisterBuilder(int type, Builder builder)
{
    QWriteLocker locker(&Table().lock);
    Table().builders.insert(type, builder);
}

void C_KVSerialize::UnregisterBuilder(int type)
{
    QWriteLocker locker(&Table().lock);
    Table().builders.remove(type);
}

bool C_KVSerialize::BuildOject(QString& text, I_KVSerialize** object)
{
    if (!object)
        return false;
    *object = nullptr;
    QString copy = text;
    const int type = ExtractType(copy);
    Builder builder = nullptr;
    {
        QReadLocker locker(&Table().lock);
        builder = Table().builders.value(type, nullptr);
    }
    if (!builder)
        return false;
    *object = builder(copy);
    return *object != nullptr;
}
