/*
 * Builds, changes, copies and writes a tree of JSON nodes. The type of a node says which storage
 * is in use, and containers hold bare pointers to children that they delete themselves. Parsing is
 * handed to C_KVJsonObjectParser, while writing walks the tree recursively into one string.
 * GetJsonBuffer and GetJsonBufferSize share a cached UTF-8 text, so each method that changes a
 * node must clear that cache.
 */
#include "core/C_KVJsonObject.h"

#include "core/C_KVJsonObjectParser.h"

#include <charconv>

C_KVJsonObject::C_KVJsonObject() = default;

C_KVJsonObject::C_KVJsonObject(bool value)
    : m_type(KVJSON_BOOL)
    , m_integer(value ? 1 : 0)
{
}

C_KVJsonObject::C_KVJsonObject(long long value)
    : m_type(KVJSON_INTEGER)
    , m_integer(value)
{
}

C_KVJsonObject::C_KVJsonObject(long value)
    : C_KVJsonObject(static_cast<long long>(value))
{
}

C_KVJsonObject::C_KVJsonObject(int value)
    : C_KVJsonObject(static_cast<long long>(value))
{
}

C_KVJsonObject::C_KVJsonObject(short value)
    : C_KVJsonObject(static_cast<long long>(value))
{
}

// An unsigned 64-bit value keeps its bits.
C_KVJsonObject::C_KVJsonObject(unsigned long long value)
    : C_KVJsonObject(static_cast<long long>(value))
{
}

// Goes through the unsigned 64-bit constructor, so the bits are kept whether long has 32 or 64 of
// them.
C_KVJsonObject::C_KVJsonObject(unsigned long value)
    : C_KVJsonObject(static_cast<unsigned long long>(value))
{
}

// Every 32-bit unsigned value fits the signed 64-bit storage, so 4294967295 stays positive.
C_KVJsonObject::C_KVJsonObject(unsigned int value)
    : C_KVJsonObject(static_cast<long long>(value))
{
}

C_KVJsonObject::C_KVJsonObject(unsigned short value)
    : C_KVJsonObject(static_cast<long long>(value))
{
}

C_KVJsonObject::C_KVJsonObject(double value)
    : m_type(KVJSON_DOUBLE)
    , m_double(value)
{
}

C_KVJsonObject::C_KVJsonObject(const QString& value)
    : m_type(KVJSON_STRING)
    , m_string(new QString(value))
{
}

C_KVJsonObject::C_KVJsonObject(const char* value)
    : C_KVJsonObject(QString::fromLatin1(value))
{
}

C_KVJsonObject::C_KVJsonObject(e_KVJsonObjNodeType type)
{
    if (type == KVJSON_ARRAY) {
        m_type = KVJSON_ARRAY;
        m_array = new QList<C_KVJsonObject*>();
    } else if (type == KVJSON_OBJECT) {
        m_type = KVJSON_OBJECT;
        m_object = new QMap<QString, C_KVJsonObject*>();
    }
}

// Children are copied through this same constructor, one level of recursion per level of nesting.
// The text cache and the error state are not taken over, so the copy renders its own text when
// asked.
C_KVJsonObject::C_KVJsonObject(const C_KVJsonObject* source)
{
    if (!source)
        return;
    m_type = source->m_type;
    m_integer = source->m_integer;
    m_double = source->m_double;
    if (source->m_string)
        m_string = new QString(*source->m_string);
    if (source->m_array) {
        m_array = new QList<C_KVJsonObject*>();
        m_array->reserve(source->m_array->size());
        for (const C_KVJsonObject* element : *source->m_array)
            m_array->append(new C_KVJsonObject(element));
    }
    if (source->m_object) {
        m_object = new QMap<QString, C_KVJsonObject*>();
        for (auto it = source->m_object->cbegin(); it != source->m_object->cend(); ++it)
            m_object->insert(it.key(), new C_KVJsonObject(it.value()));
    }
}

C_KVJsonObject::~C_KVJsonObject()
{
    // Deleting the children runs this destructor for each of them and so frees the whole subtree;
    // the containers go afterwards, as they hold the pointers.
    if (m_array)
        qDeleteAll(*m_array);
    if (m_object)
        qDeleteAll(*m_object);
    delete m_array;
    delete m_object;
    delete m_string;
}

C_KVJsonObject* C_KVJsonObject::NewArray()
{
    return new C_KVJsonObject(KVJSON_ARRAY);
}

C_KVJsonObject* C_KVJsonObject::NewObject()
{
    return new C_KVJsonObject(KVJSON_OBJECT);
}

bool C_KVJsonObject::GetBool() const
{
    return m_type == KVJSON_BOOL && m_integer != 0;
}

long long C_KVJsonObject::GetInteger() const
{
    return m_type == KVJSON_INTEGER ? m_integer : 0;
}

double C_KVJsonObject::GetDouble() const
{
    return m_type == KVJSON_DOUBLE ? m_double : 0.0;
}

QString C_KVJsonObject::GetString() const
{
    return (m_type == KVJSON_STRING && m_string) ? *m_string : QString();
}

int C_KVJsonObject::GetArraySize() const
{
    return (m_type == KVJSON_ARRAY && m_array) ? m_array->size() : 0;
}

C_KVJsonObject* C_KVJsonObject::GetArrayAt(int index) const
{
    if (m_type != KVJSON_ARRAY || !m_array || index < 0 || index >= m_array->size())
        return nullptr;
    return m_array->at(index);
}

QStringList C_KVJsonObject::GetObjectKeys() const
{
    return (m_type == KVJSON_OBJECT && m_object) ? m_object->keys() : QStringList();
}

// A null pointer means that there is no such member; a member whose value is JSON null comes back
// as a node of type KVJSON_NULL.
C_KVJsonObject* C_KVJsonObject::GetObjectValue(const QString& name) const
{
    if (m_type != KVJSON_OBJECT || !m_object)
        return nullptr;
    return m_object->value(name, nullptr);
}

bool C_KVJsonObject::SetInteger(long long value)
{
    if (m_type != KVJSON_INTEGER)
        return false;
    m_integer = value;
    m_textCache.clear();
    return true;
}

// Callers must have checked that this node is an object with storage, and value must not be null.
// Ownership of value passes to the map.
void C_KVJsonObject::Store(const QString& name, C_KVJsonObject* value)
{
    // lowerBound finds the first key not less than name: either the member itself or the right
    // place for the insertion, so one search serves both cases.
    auto it = m_object->lowerBound(name);
    if (it == m_object->end() || it.key() != name) {
        m_object->insert(it, name, value);
    } else if (it.value() != value) {
        // Reached only for a different node; storing the same node again under its name must not
        // delete it.
        delete it.value();
        it.value() = value;
    }
    m_textCache.clear();
}

void C_KVJsonObject::AddToObject(const QString& name, C_KVJsonObject* value)
{
    // A node cannot hold itself: storing it would make the tree endless, and deleting it would
    // destroy the object whose method is running.
    if (!value || value == this)
        return;
    if (m_type != KVJSON_OBJECT || !m_object) {
        delete value;
        return;
    }
    Store(name, value);
}

// The value-making adds create a node only when it can be stored.
#define KV_JSON_ADD_VALUE(TYPE)                                                                                        \
    void C_KVJsonObject::AddToObject(const QString& name, TYPE value)                                                  \
    {                                                                                                                  \
        if (m_type == KVJSON_OBJECT && m_object)                                                                       \
            Store(name, new C_KVJsonObject(value));                                                                    \
    }                                                                                                                  \
    void C_KVJsonObject::AppendToArray(TYPE value)                                                                     \
    {                                                                                                                  \
        if (m_type == KVJSON_ARRAY && m_array) {                                                                       \
            m_array->append(new C_KVJsonObject(value));                                                                \
            m_textCache.clear();                                                                                       \
        }                                                                                                              \
    }

// Each line makes both overloads for one type and needs a matching constructor and both
// declarations in the header. The const char* line matters: without it a string literal would pick
// the bool overload, since C++ prefers that built-in conversion to building a QString.
KV_JSON_ADD_VALUE(const QString&)
KV_JSON_ADD_VALUE(const char*)
KV_JSON_ADD_VALUE(bool)
KV_JSON_ADD_VALUE(long long)
KV_JSON_ADD_VALUE(long)
KV_JSON_ADD_VALUE(int)
KV_JSON_ADD_VALUE(short)
KV_JSON_ADD_VALUE(unsigned long long)
KV_JSON_ADD_VALUE(unsigned long)
KV_JSON_ADD_VALUE(unsigned int)
KV_JSON_ADD_VALUE(unsigned short)
KV_JSON_ADD_VALUE(double)

#undef KV_JSON_ADD_VALUE

void C_KVJsonObject::AppendToArray(C_KVJsonObject* value)
{
    if (!value || value == this)
        return;
    if (m_type != KVJSON_ARRAY || !m_array) {
        delete value;
        return;
    }
    // From here the array owns the node, so the caller must neither delete it nor add it to a
    // second container.
    m_array->append(value);
    m_textCache.clear();
}

void C_KVJsonObject::PrependToArray(C_KVJsonObject* value)
{
    if (!value || value == this)
        return;
    if (m_type != KVJSON_ARRAY || !m_array) {
        delete value;
        return;
    }
    // The existing elements move up by one, so an index obtained earlier now names the element
    // before the one it meant.
    m_array->prepend(value);
    m_textCache.clear();
}

bool C_KVJsonObject::RemoveFromObject(const QString& name)
{
    if (m_type != KVJSON_OBJECT || !m_object)
        return false;
    auto it = m_object->find(name);
    if (it == m_object->end())
        return false;
    // The map would drop just the pointer, so the node is deleted first, while the iterator is
    // still valid. Pointers to it obtained earlier from GetObjectValue dangle from here on.
    delete it.value();
    m_object->erase(it);
    m_textCache.clear();
    return true;
}

bool C_KVJsonObject::EmptyArray()
{
    if (m_type != KVJSON_ARRAY || !m_array)
        return false;
    // The node stays an array and can be filled again; pointers to its former elements are no
    // longer valid.
    qDeleteAll(*m_array);
    m_array->clear();
    m_textCache.clear();
    return true;
}

C_KVJsonObject* C_KVJsonObject::FromJsonBuffer(const unsigned char* data, int length)
{
    if (!data || length <= 0)
        return new C_KVJsonObject();
    const char* bytes = reinterpret_cast<const char*>(data);
    // The bytes EF BB BF are the UTF-8 byte-order mark. A buffer holding nothing else ends up with
    // length 0, which does not parse and gives a null node.
    if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        bytes += 3;
        length -= 3;
    }
    return FromJsonString(QString::fromUtf8(bytes, length));
}

C_KVJsonObject* C_KVJsonObject::FromJsonString(const QString& text)
{
    C_KVJsonObjectParser parser;
    // The parser owns the tree until TakeResult hands it over; without that call its destructor
    // would delete the result. The parser's error goes away with it, so the caller sees just a
    // null node.
    if (parser.Parse(text))
        return parser.TakeResult();
    return new C_KVJsonObject();
}

QString C_KVJsonObject::ToJsonString()
{
    m_lastError = 0;
    QString out;
    Write(out, 0);
    return out;
}

char* C_KVJsonObject::GetJsonBuffer()
{
    // An empty cache means that the text has not been rendered yet, as even an empty array gives
    // "[]". The returned pointer belongs to the cache and is valid until a change to this node
    // clears it.
    if (m_textCache.isEmpty())
        m_textCache = ToJsonString().toUtf8();
    return m_textCache.data();
}

int C_KVJsonObject::GetJsonBufferSize()
{
    if (m_textCache.isEmpty())
        m_textCache = ToJsonString().toUtf8();
    // Counts UTF-8 bytes, not characters: a string node holding one "é" gives 4, two for the
    // letter and two for the quotes.
    return m_textCache.size();
}

QString C_KVJsonObject::GetLastErrorString() const
{
    if (m_lastError == 0)
        return QString();
    return C_KVJsonObjectParser::ErrorText(m_lastError) + " line " + QString::number(m_errorLine);
}

namespace {
void WriteString(QString& out, const QString& text)
{
    static const char kHex[] = "0123456789abcdef";
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort code = c.unicode();
        switch (code) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (code < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(kHex[code >> 4]);
                out += QLatin1Char(kHex[code & 0xF]);
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
}

// The C library's %g (6 significant digits), independent of the process locale.
QString DoubleText(double value)
{
    char buffer[64];
    // Six digits turn 1234567.0 into "1.23457e+06", and 3.0 becomes "3", which reads back as an
    // integer node. to_chars adds no terminating zero, so the length comes from the returned end
    // pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    if (result.ec != std::errc())
        return QString::number(value, 'g', 6);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}
} // namespace

// Each node appends its own text, and containers call this for their children with depth one
// higher. A kind without its storage leaves the switch by break and reaches the error at the end.
void C_KVJsonObject::Write(QString& out, int depth)
{
    switch (m_type) {
    case KVJSON_NULL:
        out += QLatin1String("null");
        return;
    case KVJSON_BOOL:
        out += m_integer != 0 ? QLatin1String("true") : QLatin1String("false");
        return;
    case KVJSON_INTEGER:
        out += QString::number(m_integer);
        return;
    case KVJSON_DOUBLE:
        out += DoubleText(m_double);
        return;
    case KVJSON_STRING:
        if (!m_string)
            break;
        WriteString(out, *m_string);
        return;
    case KVJSON_ARRAY:
        if (!m_array)
            break;
        // An array adds no line breaks of its own: 1 and 2 give "[1, 2]".
        out += QLatin1Char('[');
        for (int i = 0; i < m_array->size(); ++i) {
            if (i > 0)
                out += QLatin1String(", ");
            m_array->at(i)->Write(out, depth + 1);
        }
        out += QLatin1Char(']');
        return;
    case KVJSON_OBJECT: {
        if (!m_object)
            break;
        // Braces stand one tab left of their members, but never below zero: at depths 0 and 1 they
        // start in the first column, at depth 2 after one tab. For {"a":{"b":1}} the inner braces
        // get no tab and "b" gets one.
        const QString braceIndent(depth > 1 ? depth - 1 : 0, QLatin1Char('\t'));
        out += QLatin1Char('\n');
        out += braceIndent;
        out += QLatin1Char('{');
        if (!m_object->isEmpty()) {
            out += QLatin1Char('\n');
            const QString memberIndent(depth, QLatin1Char('\t'));
            // Members come out in key order, not in the order they were added, because the map is
            // sorted.
            for (auto it = m_object->cbegin(); it != m_object->cend();) {
                out += memberIndent;
                WriteString(out, it.key());
                out += QLatin1String(" : ");
                it.value()->Write(out, depth + 1);
                // The iterator moves on before the comma is decided, so the last member gets none.
                ++it;
                if (it != m_object->cend())
                    out += QLatin1Char(',');
                out += QLatin1Char('\n');
            }
            out += braceIndent;
        }
        out += QLatin1Char('}');
        return;
    }
    }
    m_lastError = kErrorCorrupted;
}
