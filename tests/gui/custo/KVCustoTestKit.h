// Small helpers of the customisation tests: JSON nodes from text, and the value class of a kind word.
#pragma once

#include "core/C_KVJsonObject.h"
#include "gui/custo/C_KVCustoInterpreter.h"

#include <QMap>
#include <gtest/gtest.h>
#include <memory>
#include <type_traits>

namespace kvcustotest {
// Owns a parsed text and hands out its nodes.
class Json
{
public:
    // Any JSON value, also a bare number or string: it is parsed as the member of a wrapper object.
    explicit Json(const QString& value)
        : m_root(C_KVJsonObject::FromJsonString(QLatin1String("{\"v\": ") + value + QLatin1String("}")))
    {
        // A typo in a case's text must not pass for a value over no node.
        if (!Node())
            ADD_FAILURE() << "not JSON: " << value.toStdString();
    }
    C_KVJsonObject* Node() const { return m_root->GetObjectValue(QStringLiteral("v")); }
    // The members of an object value as an entry map.
    QMap<QString, C_KVJsonObject*> Entries() const
    {
        QMap<QString, C_KVJsonObject*> entries;
        if (!Node())
            return entries;
        for (const QString& name : Node()->GetObjectKeys())
            entries.insert(name, Node()->GetObjectValue(name));
        return entries;
    }

private:
    std::unique_ptr<C_KVJsonObject> m_root;
};

// Calls the step with a null pointer of the value class of a kind word; false for an unknown word.
template <class F> bool ForKind(const QString& kind, F&& step)
{
    if (kind == QLatin1String("rgb"))
        step(static_cast<C_KVCustoColor*>(nullptr));
    else if (kind == QLatin1String("border"))
        step(static_cast<C_KVCustoBorder*>(nullptr));
    else if (kind == QLatin1String("strlist"))
        step(static_cast<C_KVCustoStrList*>(nullptr));
    else if (kind == QLatin1String("font"))
        step(static_cast<C_KVCustoFont*>(nullptr));
    else if (kind == QLatin1String("panel"))
        step(static_cast<C_KVCustoPanel*>(nullptr));
    else if (kind == QLatin1String("widget"))
        step(static_cast<C_KVCustoWidget*>(nullptr));
    else if (kind == QLatin1String("button"))
        step(static_cast<C_KVCustoButton*>(nullptr));
    else if (kind == QLatin1String("combo"))
        step(static_cast<C_KVCustoCombo*>(nullptr));
    else if (kind == QLatin1String("link"))
        step(static_cast<C_KVCustoLink*>(nullptr));
    else
        return false;
    return true;
}

// The value class that the interpreter makes for a kind word, over the given node.
inline std::unique_ptr<C_KVCustoObject> MakeValue(const QString& kind, C_KVJsonObject* node)
{
    std::unique_ptr<C_KVCustoObject> value;
    ForKind(kind, [&](auto* type) { value = std::make_unique<std::remove_pointer_t<decltype(type)>>(node); });
    return value;
}
} // namespace kvcustotest
