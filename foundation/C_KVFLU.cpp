#include "foundation/C_KVFLU.h"

#include "foundation/C_IDDravonix.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <algorithm>

std::atomic<int> C_KVFLU::m_version { 0 };

namespace {
constexpr unsigned long kReportTopic = 2048;

// Length of the value in the text's UTF-8 form. A lone surrogate is encoded by the whole-text
// conversion the reader makes, in which a value is always followed by "|"; measure it the same way.
int Utf8Length(const QString& value)
{
    int length = 0;
    for (const QChar ch : value) {
        const ushort c = ch.unicode();
        if (c < 0x80)
            length += 1;
        else if (c < 0x800)
            length += 2;
        else if (QChar::isSurrogate(c))
            return (value + QLatin1Char('|')).toUtf8().size() - 1;
        else
            length += 3;
    }
    return length;
}

// Writes the decimal digits at the end of digits; how many there are.
int DecimalDigits(unsigned long long value, char (&digits)[20])
{
    int at = 20;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return 20 - at;
}

void AppendDecimal(QString& text, unsigned long long value)
{
    char digits[20];
    const int length = DecimalDigits(value, digits);
    text += QLatin1String(digits + sizeof(digits) - length, length);
}

// A value length: decimal digits only; anything else counts as 0. Saturates well above any
// buffer size so a long run of digits cannot overflow.
qint64 ParseLength(const char* data, int size)
{
    qint64 n = 0;
    for (int i = 0; i < size; ++i) {
        const char c = data[i];
        if (c < '0' || c > '9')
            return 0;
        if (n < (qint64(1) << 40))
            n = n * 10 + (c - '0');
    }
    return n;
}

// The log line of a text that failed to parse: its header is kept, since that is what tells the
// record apart, but the entries may hold a password or a session ticket and stay out of the log.
QString MaskedForLog(const QString& text)
{
    const int hash = text.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return text;
    return text.left(hash) + QStringLiteral("#****");
}
} // namespace

C_KVFLU::C_KVFLU()
    : m_specificVersion(0)
{
}

C_KVFLU::~C_KVFLU() = default;

void C_KVFLU::SetCommand(const QString& command)
{
    m_command = command;
}

QString C_KVFLU::GetCommand() const
{
    return m_command;
}

void C_KVFLU::SetSpecificVersion(int version)
{
    m_specificVersion = version;
}

void C_KVFLU::AddParam(const QString& key, const QString& value)
{
    m_keys.append(key);
    m_values.append(QStringList { value });
}

void C_KVFLU::AddParam(const QString& key, const QStringList& values)
{
    m_keys.append(key);
    m_values.append(values);
}

int C_KVFLU::GetNbParam() const
{
    return m_keys.size();
}

QString C_KVFLU::GetParam(const QString& key) const
{
    const int index = m_keys.indexOf(key);
    if (index < 0 || m_values.at(index).isEmpty())
        return QString();
    return m_values.at(index).first();
}

void C_KVFLU::GetParam(const QString& key, QStringList& values) const
{
    values.clear();
    const int index = m_keys.indexOf(key);
    if (index >= 0)
        values = m_values.at(index);
}

void C_KVFLU::GetParam(int index, QString& key, QStringList& values) const
{
    values.clear();
    if (index < 0 || index >= m_keys.size())
        return;
    key = m_keys.at(index);
    values = m_values.at(index);
}

QString C_KVFLU::GetFLUString() const
{
    if (!m_raw.isEmpty())
        return m_raw;

    QString text;
    if (!m_command.isEmpty()) {
        int version = m_specificVersion != 0 ? m_specificVersion : m_version.load(std::memory_order_relaxed);
        version = std::max(version, kMinVersion);
        const C_IDDravonix identity(kIdentityApp, static_cast<unsigned char>(version));
        for (int i = 0; i < 4; ++i)
            text += QChar(identity.GetBuffer()[i]);
        text += QLatin1String("command=");
        text += m_command;
    }

    for (int i = 0; i < m_keys.size(); ++i) {
        const QString& key = m_keys.at(i);
        // The reader ends a key at its first "=" and the record at a ";" where a key begins: such a
        // key would be read back cut, and every entry after it misread or lost.
        if (key.isEmpty() || key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char(';'))) {
            KVReport(
                QLatin1String(KVREPORT_ERROR_PREFIX) + QLatin1String("C_KVFLU::GetFLUString() > invalid key ") + key,
                KVREPORT_ERROR, kReportTopic);
            continue;
        }
        const QStringList& values = m_values.at(i);
        const bool written = std::any_of(values.begin(), values.end(), [](const QString& v) { return !v.isEmpty(); });
        if (!written)
            continue;
        text += QLatin1Char('#');
        text += key;
        text += QLatin1Char('=');
        for (const QString& value : values) {
            if (value.isEmpty())
                continue;
            AppendDecimal(text, static_cast<unsigned long long>(Utf8Length(value)));
            text += QLatin1Char('|');
            text += value;
            text += QLatin1Char('|');
        }
    }
    text += QLatin1String("#;");
    return text;
}

void C_KVFLU::AppendParam(QString& text, const QString& key, const QString& value)
{
    if (value.isEmpty())
        return;
    text += QLatin1Char('#');
    text += key;
    text += QLatin1Char('=');
    AppendDecimal(text, static_cast<unsigned long long>(Utf8Length(value)));
    text += QLatin1Char('|');
    text += value;
    text += QLatin1Char('|');
}

void C_KVFLU::AppendParam(QString& text, const QString& key, unsigned long long value)
{
    char digits[20];
    const int length = DecimalDigits(value, digits);
    text += QLatin1Char('#');
    text += key;
    text += QLatin1Char('=');
    // The digits are ASCII: as many bytes as characters.
    AppendDecimal(text, static_cast<unsigned long long>(length));
    text += QLatin1Char('|');
    text += QLatin1String(digits + sizeof(digits) - length, length);
    text += QLatin1Char('|');
}

e_KVNetResult C_KVFLU::SetFLUString(const QString& text)
{
    m_raw = text;
    const QByteArray bytes = text.toUtf8();
    int pos = 0;
    const e_Outcome outcome = Parse(bytes, pos, e_Mode::Text);
    if (outcome == e_Outcome::Malformed)
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QLatin1String("C_KVFLU::SetFLUString() ") + MaskedForLog(text)
                + QLatin1String(" bad FLU"),
            KVREPORT_ERROR, kReportTopic);
    return outcome == e_Outcome::Done ? KVNET_OK : KVNET_BAD_REPLY;
}

bool C_KVFLU::SetResultString(QByteArray& bytes)
{
    int pos = 0;
    const bool done = SetResultString(bytes, pos);
    bytes.remove(0, pos);
    return done;
}

bool C_KVFLU::SetResultString(const QByteArray& bytes, int& pos)
{
    if (pos < 0 || pos > bytes.size())
        return false;
    return Parse(bytes, pos, e_Mode::Reply) == e_Outcome::Done;
}

// Works with a read position instead of cutting the front of the bytes: every step only moves it
// forward, so any input ends, and the whole text is read in one pass.
C_KVFLU::e_Outcome C_KVFLU::Parse(const QByteArray& bytes, int& pos, e_Mode mode)
{
    const char* data = bytes.constData();
    const int size = bytes.size();
    int p = pos;
    auto finish = [&](e_Outcome outcome) {
        pos = p;
        return outcome;
    };

    if (p >= size)
        return finish(e_Outcome::Truncated);
    const int hash = bytes.indexOf('#', p);
    if (hash < 0)
        return finish(e_Outcome::Malformed);
    const QString header = KVFromUtf8(data + p, hash - p);
    p = hash + 1;
    const QLatin1String marker = mode == e_Mode::Text ? QLatin1String("command=") : QLatin1String("type=");
    const int at = header.indexOf(marker);
    m_command = at >= 0 ? header.mid(at + marker.size()) : header;

    // Once no "|" is left after some position there is none after any later one; remembering it
    // keeps a run of entries without values from rescanning the rest of the text each time.
    int noBarFrom = size + 1;
    for (;;) {
        if (p >= size)
            return finish(e_Outcome::Truncated);
        const int equal = bytes.indexOf('=', p);
        if (equal < 0)
            return finish(e_Outcome::Malformed);
        const QString key = KVFromUtf8(data + p, equal - p);
        p = equal + 1;

        QStringList values;
        for (;;) {
            const int bar = p >= noBarFrom ? -1 : bytes.indexOf('|', p);
            if (bar < 0) {
                noBarFrom = std::min(noBarFrom, p);
                break;
            }
            if (bar == p)
                break;
            const qint64 length = ParseLength(data + p, bar - p);
            p = bar + 1;
            const int left = size - p;
            values.append(KVFromUtf8(data + p, static_cast<int>(std::min<qint64>(length, left))));
            // The byte after the value closes it and is not checked.
            p += static_cast<int>(std::min<qint64>(length + 1, left));
            if (p < size && data[p] == '#') {
                ++p;
                break;
            }
        }
        AddParam(key, values);

        if (p < size && data[p] == ';') {
            if (mode == e_Mode::Reply)
                ++p;
            return finish(e_Outcome::Done);
        }
    }
}
