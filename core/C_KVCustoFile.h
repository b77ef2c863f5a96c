// The entry-file model: one or more entry files (JSON arrays of {"name", "description", "value"})
// layered into one map from entry name to value node, a later file's entry replacing an earlier one.
#pragma once

#include "core/C_KVJsonObject.h"

#include <QMap>
#include <QString>

class C_KVCustoFile : public QMap<QString, C_KVJsonObject*>
{
public:
    C_KVCustoFile() = default;
    virtual ~C_KVCustoFile();
    C_KVCustoFile(const C_KVCustoFile&) = delete;
    C_KVCustoFile& operator=(const C_KVCustoFile&) = delete;

    // Destroys every value node and forgets the descriptions; the remembered file path stays.
    void Empty();

    // Loads one file into the model. "" when all went well or when the file does not exist (a
    // missing layer is no fault); otherwise the fault, prefixed with the path.
    QString LoadFile(const QString& path, bool log);
    // Merges a parsed root into the model; "" on success, else the first fault. The elements
    // before a faulty one stay merged. With log set each merged entry is reported.
    QString LoadJSon(const C_KVJsonObject* root, bool log);

    // The faults of one entry object; "" for a valid entry.
    static QString IsACustomObject(const C_KVJsonObject* entry);

    QString GetDescription(const QString& name) const;

private:
    QMap<QString, QString> m_descriptions;
    QString m_filePath;
};
