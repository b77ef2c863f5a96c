// The item meta data the service keeps beside every uploaded item: which kind of record the item was
// and the fields that kind needs back on restore. Version 2, "2|" followed by FLU text with the type
// first, is the one written; version 1, "|"-separated positional fields, is still read.
#pragma once

#include "foundation/C_KVFLU.h"
#include "foundation/I_KVSerialize.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class C_KVItemMetaData
{
public:
    using Entry = QPair<QString, QString>;

    static constexpr int kVersion1 = 1;
    static constexpr int kVersion2 = 2;

    // The version 2 text of a record of that type: "type" first, then the entries in order. Empty
    // values are left out, as everywhere in FLU text.
    static QString Build(e_KVType type, const QList<Entry>& entries);

    // A text to read. Trailing line ends are removed first, as every kind does before reading.
    explicit C_KVItemMetaData(const QString& text);
    ~C_KVItemMetaData();
    C_KVItemMetaData(const C_KVItemMetaData&) = delete;
    C_KVItemMetaData& operator=(const C_KVItemMetaData&) = delete;

    const QString& Text() const { return m_text; }
    // The type the text names; C_KVDataUtils::kNoType for a text without one, of an unknown
    // version, or whose type is not a number of this system's range.
    int Type() const;
    // A text has a version when its first "|" comes after at least one character.
    bool HasVersion() const { return m_hasVersion; }
    // The number before the first "|" (0 when it is not one); meaningful only with HasVersion.
    long long Version() const { return m_version; }

    // Version 1: every "|"-separated field, the version and the type included.
    QStringList Fields() const;
    // Read as version 2: each entry with at least one value, with its first value, in the text's order.
    // A text that does not parse gives the entries read before the fault.
    QList<Entry> Entries() const;
    // Read as version 2: the first value of the first entry of that key, empty when there is none.
    QString Value(const QString& key) const;

    // The error line of a kind that cannot read a meta-data text.
    static void ReportError(const QString& message);

    // A mail item is stored under its subject's first 128 bytes, "_#", its 8-character mail ID and
    // ".eml". From such a stored path (the ".eml" included) gives the subject (the last path
    // component of the subject part) and the mail ID; a name without the "_#" mark is both.
    static void SplitStoredMailName(const QString& storedName, QString& subject, QString& mailID);
    // A contact or bookmark is stored as "<ID>.xml": the ID of such a stored path is its last
    // component without the extension.
    static QString StoredItemID(const QString& storedName);

private:
    const C_KVFLU& Parsed() const;

    QString m_text;
    bool m_hasVersion;
    long long m_version;
    mutable std::unique_ptr<C_KVFLU> m_fields;
};
