/*
 * Keeps a JSON node together with the remembered result of checking it. isValid calls the derived
 * class's Parse on first use and stores the outcome in mutable fields, so const values can settle
 * themselves. Member and SetMember then rely on that stored flag. The kvcusto helpers below hold
 * the member checks and the replacement step that the value classes share.
 */
#include "gui/custo/C_KVCustoObject.h"

#include "core/C_KVJsonObject.h"

C_KVCustoObject::C_KVCustoObject(C_KVJsonObject* node)
    : m_node(node)
    , m_validated(false)
{
}

// The source's isValid must run before its error is copied; otherwise the copy of an unchecked bad
// value would start with an empty error.
C_KVCustoObject::C_KVCustoObject(const C_KVCustoObject& other)
    : m_node(other.m_node)
    , m_validated(other.isValid())
    , m_error(other.m_error)
{
}

C_KVCustoObject& C_KVCustoObject::operator=(const C_KVCustoObject& other)
{
    if (this != &other) {
        m_node = other.m_node;
        m_validated = other.isValid();
        m_error = other.m_error;
    }
    return *this;
}

C_KVCustoObject::~C_KVCustoObject() = default;

QString C_KVCustoObject::GetError() const
{
    if (m_validated)
        return QString();
    isValid();
    return m_error;
}

bool C_KVCustoObject::isValid() const
{
    // A failed value keeps its first error and is never checked again.
    if (!m_validated && m_error.isEmpty()) {
        m_error = Parse();
        m_validated = m_error.isEmpty();
    }
    return m_validated;
}

C_KVJsonObject* C_KVCustoObject::GetJSon() const
{
    return m_node;
}

C_KVJsonObject* C_KVCustoObject::Member(const QString& name) const
{
    // Tests the stored flag and does not start a validation, so on an unchecked value even an
    // existing member reads as null.
    return (m_validated && m_node) ? m_node->GetObjectValue(name) : nullptr;
}

QString C_KVCustoObject::StringMember(const QString& name, bool& present) const
{
    const C_KVJsonObject* member = Member(name);
    present = member != nullptr;
    return member ? member->GetString() : QString();
}

bool C_KVCustoObject::BoolMember(const QString& name, bool& present) const
{
    const C_KVJsonObject* member = Member(name);
    present = member != nullptr;
    // An absent boolean reads as true, so only the flag tells it from a given true.
    return member ? member->GetBool() : true;
}

void C_KVCustoObject::SetMember(const QString& name, C_KVJsonObject* value)
{
    if (!value)
        return;
    if (!m_validated || !m_node) {
        delete value;
        return;
    }
    kvcusto::ReplaceMember(m_node, name, value);
}

namespace kvcusto {
int LowInt(long long value)
{
    // For example 4294967297 gives 1, and -1 stays -1.
    return static_cast<int>(static_cast<quint32>(static_cast<quint64>(value)));
}

static QString CheckKind(const C_KVJsonObject* object, const QString& prefix, const QString& name,
    e_KVJsonObjNodeType kind, const char* kindText)
{
    // Absence is no error here; required members need a test of their own.
    if (!object || !object->GetObjectKeys().contains(name))
        return QString();
    const C_KVJsonObject* member = object->GetObjectValue(name);
    if (!member)
        return prefix + name + QLatin1String(" is null");
    if (member->GetType() != kind)
        return prefix + name + QLatin1String(kindText);
    return QString();
}

QString CheckString(const C_KVJsonObject* object, const QString& prefix, const QString& name)
{
    return CheckKind(object, prefix, name, KVJSON_STRING, " is not a string");
}

QString CheckBool(const C_KVJsonObject* object, const QString& prefix, const QString& name)
{
    return CheckKind(object, prefix, name, KVJSON_BOOL, " is not a bool");
}

void ReplaceMember(C_KVJsonObject* object, const QString& name, C_KVJsonObject* value)
{
    // The old node goes first so that the name is free for the new one. Pointers and views to the
    // old member must not be used afterwards.
    object->RemoveFromObject(name);
    object->AddToObject(name, value);
}
} // namespace kvcusto
