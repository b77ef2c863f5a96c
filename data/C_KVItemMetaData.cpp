/*
 * Writes version 2 meta-data texts, reads versions 1 and 2, and takes stored item names apart. The
 * constructor settles only the trimmed text and its version; Type then chooses the positional or
 * the FLU way of reading. The FLU fields are parsed at first use and shared by Type, Entries and
 * Value, so the type of a version 1 text is found without parsing them. The name helpers are
 * static and need no text.
 */
#include "data/C_KVItemMetaData.h"

#include "data/C_KVDataUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <limits>

namespace {
constexpr unsigned long kReportTopic = 2048;
const QString kTypeKey = QStringLiteral("type");
const QLatin1String kStoredMailSuffix(".eml");
const QLatin1String kStoredMailMark("_#");
// "_#" and the 8-character mail ID.
constexpr int kStoredMailTail = 10;

// A type beyond the 32-bit range would be cut into some other, valid-looking type.
int ToType(const QString& text)
{
    // Read in 64 bits so that the range can be tested before narrowing: 4294967297 would otherwise
    // become 1.
    const long long value = KVStrToInt(text);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return C_KVDataUtils::kNoType;
    return static_cast<int>(value);
}
} // namespace

QString C_KVItemMetaData::Build(e_KVType type, const QList<Entry>& entries)
{
    C_KVFLU fields;
    fields.AddParam(kTypeKey, C_KVDataUtils::TypeToMetaData(type));
    for (const Entry& entry : entries)
        fields.AddParam(entry.first, entry.second);
    return QString::number(kVersion2) + QLatin1Char('|') + fields.GetFLUString();
}

C_KVItemMetaData::C_KVItemMetaData(const QString& text)
    : m_text(text)
    , m_hasVersion(false)
    , m_version(0)
{
    SupprEndL(m_text);
    const int bar = m_text.indexOf(QLatin1Char('|'));
    if (bar > 0) {
        m_hasVersion = true;
        m_version = KVStrToInt(m_text.left(bar));
    }
}

C_KVItemMetaData::~C_KVItemMetaData() = default;

const C_KVFLU& C_KVItemMetaData::Parsed() const
{
    // The text does not change after the constructor, so one parse serves every later call. This
    // const method fills the member without a lock, so one object must not be read by two threads
    // at once.
    if (!m_fields) {
        m_fields.reset(new C_KVFLU);
        // The whole text: the FLU reader takes the "2|" in front for the text's command name.
        m_fields->SetFLUString(m_text);
    }
    return *m_fields;
}

int C_KVItemMetaData::Type() const
{
    const int first = m_text.indexOf(QLatin1Char('|'));
    if (first < 0)
        return C_KVDataUtils::kNoType;
    // A "|" in front gives no version, which is no known one either.
    if (m_version == kVersion1) {
        // The type must be closed by a second bar: "1|7|x" gives 7, while "1|7" gives no type.
        const int second = m_text.indexOf(QLatin1Char('|'), first + 1);
        if (second < 0)
            return C_KVDataUtils::kNoType;
        return ToType(m_text.mid(first + 1, second - first - 1));
    }
    if (m_version == kVersion2) {
        QStringList values;
        Parsed().GetParam(kTypeKey, values);
        if (values.isEmpty() || values.first().isEmpty())
            return C_KVDataUtils::kNoType;
        return ToType(values.first());
    }
    return C_KVDataUtils::kNoType;
}

QStringList C_KVItemMetaData::Fields() const
{
    return Split(m_text, QLatin1Char('|'));
}

QList<C_KVItemMetaData::Entry> C_KVItemMetaData::Entries() const
{
    const C_KVFLU& fields = Parsed();
    QList<Entry> entries;
    for (int i = 0; i < fields.GetNbParam(); ++i) {
        QString key;
        QStringList values;
        fields.GetParam(i, key, values);
        // A key without values is passed over, since first() needs a list that is not empty.
        if (!values.isEmpty())
            entries.append(Entry(key, values.first()));
    }
    return entries;
}

QString C_KVItemMetaData::Value(const QString& key) const
{
    return Parsed().GetParam(key);
}

void C_KVItemMetaData::ReportError(const QString& message)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + message, KVREPORT_ERROR, kReportTopic);
}

void C_KVItemMetaData::SplitStoredMailName(const QString& storedName, QString& subject, QString& mailID)
{
    QString rest = storedName;
    if (rest.endsWith(kStoredMailSuffix))
        rest.chop(kStoredMailSuffix.size());
    QString subjectPart = rest;
    mailID = rest;
    // The size test keeps the mark's position from going negative. "Mail/Hi_#ABCD1234.eml" has
    // lost its ".eml" by now; the mark stands 10 characters from the end, so the mail ID is
    // "ABCD1234" and the subject part "Mail/Hi", which ExtractName reduces to "Hi".
    if (rest.size() > kStoredMailTail - 1 && rest.midRef(rest.size() - kStoredMailTail, 2) == kStoredMailMark) {
        mailID = rest.right(kStoredMailTail - 2);
        subjectPart = rest.left(rest.size() - kStoredMailTail);
    }
    subject = ExtractName(subjectPart);
}

QString C_KVItemMetaData::StoredItemID(const QString& storedName)
{
    QString id = ExtractName(storedName);
    // Only the last dot counts, so "a/b.c.xml" gives "b.c"; a name without a dot is returned
    // whole.
    const int dot = id.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        id.truncate(dot);
    return id;
}
