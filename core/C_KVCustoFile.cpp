/*
 * Layers entry files into a map that owns its value nodes. LoadFile parses a file and hands the
 * tree to LoadJSon, which checks each entry before merging a copy of its value, so the tree can be
 * destroyed afterwards. Values follow the last file loaded, descriptions the first one that gives
 * a text, so the order of loading matters.
 */
#include "core/C_KVCustoFile.h"

#include "foundation/KVReport.h"

#include <QFile>
#include <QFileInfo>

C_KVCustoFile::~C_KVCustoFile()
{
    Empty();
}

void C_KVCustoFile::Empty()
{
    m_descriptions.clear();
    // The map holds bare pointers, so clear() alone would leak the nodes; it must follow at once,
    // since the pointers dangle after the deletion.
    qDeleteAll(*this);
    clear();
}

// Faults are collected rather than stopping at the first: an empty object gives " name is missing
// description is missing value is missing". A JSON null counts as a value, because it is a node
// too.
QString C_KVCustoFile::IsACustomObject(const C_KVJsonObject* entry)
{
    if (!entry)
        return QStringLiteral(" object is null");
    QString faults;
    const C_KVJsonObject* name = entry->GetObjectValue(QStringLiteral("name"));
    if (!name)
        faults += QLatin1String(" name is missing");
    else if (name->GetType() != KVJSON_STRING)
        faults += QLatin1String(" name is not a string");
    const C_KVJsonObject* description = entry->GetObjectValue(QStringLiteral("description"));
    if (!description)
        faults += QLatin1String(" description is missing");
    else if (description->GetType() != KVJSON_STRING)
        faults += QLatin1String(" description is not a string");
    if (!entry->GetObjectValue(QStringLiteral("value")))
        faults += QLatin1String(" value is missing");
    return faults;
}

QString C_KVCustoFile::LoadJSon(const C_KVJsonObject* root, bool log)
{
    // A text that did not parse arrives as a null node and gives the same fault.
    if (!root || root->GetType() != KVJSON_ARRAY)
        return m_filePath + QLatin1String(" is not a JSON array");
    const int count = root->GetArraySize();
    for (int i = 0; i < count; ++i) {
        const C_KVJsonObject* entry = root->GetArrayAt(i);
        // The index counts from 0, and each fault text starts with a space, so the third entry may
        // read "<path> : data 2 name is missing".
        const QString prefix = m_filePath + QLatin1String(" : data ") + QString::number(i);
        if (entry->GetType() != KVJSON_OBJECT)
            return prefix + QLatin1String(" is not an object");
        const QString faults = IsACustomObject(entry);
        if (!faults.isEmpty())
            return prefix + faults;

        const QString name = entry->GetObjectValue(QStringLiteral("name"))->GetString();
        const QString description = entry->GetObjectValue(QStringLiteral("description"))->GetString();
        // A deep copy is needed because LoadFile deletes the whole tree after the merge.
        auto* value = new C_KVJsonObject(entry->GetObjectValue(QStringLiteral("value")));
        auto existing = find(name);
        const bool updating = existing != end();
        if (updating) {
            delete existing.value();
            existing.value() = value;
        } else {
            insert(name, value);
        }
        // The first non-empty description of a name is kept.
        if (m_descriptions.value(name).isEmpty())
            m_descriptions.insert(name, description);
        if (log)
            KVReport(QLatin1String(
                         updating ? "C_KVCustoFile::LoadFile() Updating : " : "C_KVCustoFile::LoadFile() Adding : ")
                    + name,
                KVREPORT_PRIMARY, 1, 0);
    }
    return QString();
}

QString C_KVCustoFile::LoadFile(const QString& path, bool log)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return QLatin1String("cannot open ") + path;
    // Set before parsing, since LoadJSon builds its fault texts from it; a missing file leaves the
    // former path in place.
    m_filePath = path;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QLatin1String("cannot open ") + path;
    C_KVJsonObject* root
        = C_KVJsonObject::FromJsonBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    QString result = LoadJSon(root, log);
    delete root;
    return result;
}

QString C_KVCustoFile::GetDescription(const QString& name) const
{
    return m_descriptions.value(name);
}
