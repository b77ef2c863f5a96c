/*
 * Reads the options file into a JSON tree and sorts its entries by JSON type into one map per
 * kind. The tree is needed only during construction: scalars are copied out, and arrays and
 * objects get objects of their own that live as long as the options. Afterwards the getters only
 * search these maps, without converting between kinds, while GetText tries each kind in turn to
 * produce a text.
 */
#include "core/C_KVCoreOption.h"

#include "core/C_KVCoreOptionFile.h"
#include "core/C_KVCustoFile.h"
#include "core/C_KVJsonObject.h"

#include <cstdint>

C_KVCoreOption* C_KVCoreOption::CreateCoreOption(const QString& folder)
{
    QByteArray body;
    if (!C_KVCoreOptionFile::Read(C_KVCoreOptionFile::PathIn(folder), body))
        return nullptr;
    C_KVJsonObject* root
        = C_KVJsonObject::FromJsonBuffer(reinterpret_cast<const unsigned char*>(body.constData()), body.size());
    auto* options = new C_KVCoreOption(root);
    // Can be freed at once, since the constructor keeps no pointer into the tree.
    delete root;
    return options;
}

C_KVCoreOption::C_KVCoreOption(const C_KVJsonObject* root)
{
    if (!root)
        return;
    C_KVCustoFile entries;
    const QString fault = entries.LoadJSon(root, false);
    // A fault reported by the loader leaves all the maps empty, so only the error text tells this
    // apart from a file without options.
    if (!fault.isEmpty()) {
        m_error = fault;
        return;
    }
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const C_KVJsonObject* value = it.value();
        switch (value->GetType()) {
        // A null entry adds a line to the error but does not stop the loading, so a non-empty
        // error can go with usable options.
        case KVJSON_NULL:
            m_error += it.key() + QLatin1String(" is null\n");
            m_bools.insert(it.key(), false);
            break;
        case KVJSON_BOOL:
            m_bools.insert(it.key(), value->GetBool());
            break;
        // For example, 4294967297 is stored as 1 and 2147483648 as -2147483648.
        case KVJSON_INTEGER:
            // Only the low 32 bits are kept.
            m_ints.insert(it.key(), static_cast<int32_t>(static_cast<uint32_t>(value->GetInteger())));
            break;
        case KVJSON_DOUBLE:
            m_doubles.insert(it.key(), value->GetDouble());
            break;
        case KVJSON_STRING:
            m_strings.insert(it.key(), value->GetString());
            break;
        case KVJSON_ARRAY:
        case KVJSON_OBJECT:
            // A separate object is needed because the entries are local and the caller deletes the
            // root; the destructor frees it.
            m_others.insert(it.key(), new C_KVJsonObject(value));
            break;
        }
    }
}

C_KVCoreOption::~C_KVCoreOption()
{
    qDeleteAll(m_others);
}

bool C_KVCoreOption::AbsentBoolDefault(const QString& name)
{
    return name == QLatin1String("SSL_VERIFY_HOST");
}

bool C_KVCoreOption::GetBool(const QString& name) const
{
    const auto it = m_bools.constFind(name);
    // A stored value wins over the default, so an explicit false stays false.
    return it != m_bools.cend() ? it.value() : AbsentBoolDefault(name);
}

int C_KVCoreOption::GetInt(const QString& name) const
{
    return m_ints.value(name, 0);
}

double C_KVCoreOption::GetDouble(const QString& name) const
{
    return m_doubles.value(name, 0.0);
}

QString C_KVCoreOption::GetString(const QString& name) const
{
    return m_strings.value(name);
}

C_KVJsonObject* C_KVCoreOption::GetObject(const QString& name) const
{
    return m_others.value(name, nullptr);
}

namespace {
// The result separates a stored 0, false or empty string from an absent option. The boolean
// overload built on it does not apply AbsentBoolDefault.
template <typename T> bool Lookup(const QMap<QString, T>& map, const QString& name, T& value)
{
    const auto it = map.constFind(name);
    if (it == map.cend())
        return false;
    value = it.value();
    return true;
}
} // namespace

bool C_KVCoreOption::GetBool(const QString& name, bool& value) const
{
    return Lookup(m_bools, name, value);
}

bool C_KVCoreOption::GetInt(const QString& name, int& value) const
{
    return Lookup(m_ints, name, value);
}

bool C_KVCoreOption::GetDouble(const QString& name, double& value) const
{
    return Lookup(m_doubles, name, value);
}

bool C_KVCoreOption::GetString(const QString& name, QString& value) const
{
    return Lookup(m_strings, name, value);
}

bool C_KVCoreOption::Exists(const QString& name) const
{
    return m_bools.contains(name) || m_ints.contains(name) || m_doubles.contains(name) || m_strings.contains(name)
        || m_others.contains(name);
}

QString C_KVCoreOption::GetText(const QString& name) const
{
    if (m_bools.contains(name))
        return m_bools.value(name) ? QStringLiteral("1") : QStringLiteral("0");
    if (m_ints.contains(name))
        return QString::number(m_ints.value(name));
    if (m_doubles.contains(name)) {
        // The JSON writer formats the number, as it does for arrays and objects below.
        C_KVJsonObject number(m_doubles.value(name));
        return number.ToJsonString();
    }
    if (m_strings.contains(name))
        return m_strings.value(name);
    if (C_KVJsonObject* node = m_others.value(name, nullptr))
        return node->ToJsonString();
    // Keeps the text form in step with GetBool for an absent switch.
    return AbsentBoolDefault(name) ? QStringLiteral("1") : QString();
}
