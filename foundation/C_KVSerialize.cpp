/*
 * Writes and reads the "type=N|ver=V|" opening of object texts and turns a text back into an
 * object. BuildOject reads the type number, looks up the builder registered for it in a
 * process-wide table and lets it parse a copy of the text. A read-write lock guards the table, so
 * lookups can run side by side while registration waits for them.
 */
#include "foundation/C_KVSerialize.h"

#include "foundation/C_KVFLU.h"

#include <QHash>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace {
struct BuilderTable {
    QReadWriteLock lock;
    QHash<int, C_KVSerialize::Builder> builders;
};

// The table is made on first use, so a builder can be registered from another file's static
// initialiser whatever the initialisation order.
BuilderTable& Table()
{
    static BuilderTable table;
    return table;
}
} // namespace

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
        // The lock covers the lookup only: a builder that itself registers a type would otherwise
        // wait forever for the read lock held by its own thread.
        QReadLocker locker(&Table().lock);
        builder = Table().builders.value(type, nullptr);
    }
    if (!builder)
        return false;
    *object = builder(copy);
    return *object != nullptr;
}

bool C_KVSerialize::BuildOjectOfType(QString& text, int type, I_KVSerialize** object)
{
    if (object)
        *object = nullptr;
    return ExtractType(text) == type && BuildOject(text, object);
}

namespace {
const QLatin1String kTypeField("type=");
const QLatin1String kVersionField("ver=");
// What ExtractType gives for a text that is not an object text.
constexpr int kNotObjectText = -5;
} // namespace

namespace {
// The decimal text QString::number gives, without its temporaries: every record written opens so.
void AppendInteger(QString& text, int value)
{
    char digits[12];
    int at = sizeof(digits);
    // Negating as unsigned keeps the lowest int valid: -2147483648 gives 2147483648, and its 11
    // characters fit in the 12. Digits fill from the end, so -42 leaves at = 9 and a length of 3.
    unsigned int magnitude = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[--at] = '-';
    text += QLatin1String(digits + at, static_cast<int>(sizeof(digits)) - at);
}
} // namespace

QString C_KVSerialize::Serialize(e_KVType type, int version)
{
    QString text;
    AppendHeader(text, type, version);
    return text;
}

void C_KVSerialize::AppendHeader(QString& text, e_KVType type, int version)
{
    text += kTypeField;
    AppendInteger(text, static_cast<int>(type));
    // Type 7 with version 2 gives "type=7|ver=2|"; version 0 gives just "type=7", which
    // ExtractString accepts only once a bar follows.
    if (version != 0) {
        text += QLatin1Char('|');
        text += kVersionField;
        AppendInteger(text, version);
        text += QLatin1Char('|');
    }
}

int C_KVSerialize::ExtractType(const QString& text)
{
    const int bar = text.indexOf(QLatin1Char('|'));
    const QStringRef field = bar < 0 ? QStringRef(&text) : text.leftRef(bar);
    if (!field.startsWith(kTypeField))
        return kNotObjectText;
    return field.mid(kTypeField.size()).toInt();
}

bool C_KVSerialize::ExtractString(QString& text, e_KVType& type, int& version)
{
    const int bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0 || !text.leftRef(bar).startsWith(kTypeField))
        return false;
    type = static_cast<e_KVType>(text.midRef(kTypeField.size(), bar - kTypeField.size()).toInt());
    text.remove(0, bar + 1);

    const int next = text.indexOf(QLatin1Char('|'));
    // "type=7|ver=2|a=1" leaves "a=1" with version 2; "type=7|a=1|" leaves "a=1|" with version 0.
    if (next >= 0 && text.leftRef(next).startsWith(kVersionField)) {
        version = text.midRef(kVersionField.size(), next - kVersionField.size()).toInt();
        text.remove(0, next + 1);
    } else {
        version = 0;
    }
    return true;
}

bool C_KVSerialize::ExtractFLU(const QString& text, e_KVType type, int version, C_KVFLU& fields)
{
    QString body = text;
    e_KVType found;
    int foundVersion = 0;
    // found is set whenever ExtractString returns true, so the tests after it never read it unset;
    // on a mismatch fields is left untouched.
    if (!ExtractString(body, found, foundVersion) || found != type || foundVersion != version)
        return false;
    fields.SetFLUString(body);
    return true;
}
