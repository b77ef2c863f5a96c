// Small helpers of the customisation tests: JSON nodes from text, and the value class of a kind word.
#pragma once

#include "core/C_KVJsonObject.h"
#include "gui/custo/C_KVCustoInterpreter.h"

#include <QMap>
#include <gtest/gtest.h>
#include <memory>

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

// The value class that the interpreter makes for a kind word, over the given node.
inline std::unique_ptr<C_KVCustoObject> MakeValue(const QString& kind, C_KVJsonObject* node)
{
    if (kind == QLatin1String("rgb"))
        return std::make_unique<C_KVCustoColor>(node);
    if (kind == QLatin1String("border"))
        return std::make_unique<C_KVCustoBorder>(node);
    if (kind == QLatin1String("strlist"))
        return std::make_unique<C_KVCustoStrList>(node);
    if (kind == QLatin1String("font"))
        return std::make_unique<C_KVCustoFont>(node);
    if (kind == QLatin1String("panel"))
        return std::make_unique<C_KVCustoPanel>(node);
    if (kind == QLatin1String("widget"))
        return std::make_unique<C_KVCustoWidget>(node);
    if (kind == QLatin1String("button"))
        return std::make_unique<C_KVCustoButton>(node);
    if (kind == QLatin1String("combo"))
        return std::make_unique<C_KVCustoCombo>(node);
    if (kind == QLatin1String("link"))
        return std::make_unique<C_KVCustoLink>(node);
    return nullptr;
}
} // namespace kvcustotest
