/*
 * Turns a map of named JSON entries into typed tables in one pass from the constructor. Plain
 * values are copied into their tables, while objects are handed to ParseAnObject, which picks a
 * value class by the kind word and lets that class validate its member. Once every entry is filed,
 * the font and text names used by the skins are looked up in the finished tables. Each step
 * returns an error text, and the first one that is not empty stops the work.
 */
#include "gui/custo/C_KVCustoInterpreter.h"

#include "core/C_KVJsonObject.h"
#include "foundation/KVReport.h"

#include <type_traits>

namespace {
// The font and text references of one table of widget-like skins; "" when all resolve.
template <class T> QString CheckFonts(const QMap<QString, T>& skins, const QMap<QString, C_KVCustoFont>& fonts)
{
    // QMap iterates in ascending key order, so of several bad references the one in the
    // lowest-named skin is reported. A skin that gives no font passes.
    for (auto it = skins.cbegin(); it != skins.cend(); ++it) {
        bool present = false;
        const QString font = it.value().font(present);
        if (present && !fonts.contains(font))
            return it.key() + QLatin1String(" font ") + font + QLatin1String(" is missing");
        // The branch is dropped at compile time for the other skin types, so they need no
        // font_mouseover method for this template to build.
        if constexpr (std::is_same_v<T, C_KVCustoButton>) {
            const QString mouseOver = it.value().font_mouseover(present);
            if (present && !fonts.contains(mouseOver))
                return it.key() + QLatin1String(" font mouseover ") + mouseOver + QLatin1String(" is missing");
        }
    }
    return QString();
}

// A text has to be the name of a string entry. With an entry "title", the text "title" passes,
// while "Hello" without an entry of that name is reported as missing.
template <class T> QString CheckTexts(const QMap<QString, T>& skins, const QMap<QString, QString>& strings)
{
    for (auto it = skins.cbegin(); it != skins.cend(); ++it) {
        bool present = false;
        const QString text = it.value().text(present);
        if (present && !strings.contains(text))
            return it.key() + QLatin1String(" text ") + text + QLatin1String(" is missing");
    }
    return QString();
}
} // namespace

C_KVCustoInterpreter::C_KVCustoInterpreter(const QMap<QString, C_KVJsonObject*>& entries)
{
    // References are tested only on a customisation whose every entry was accepted, fonts first.
    m_error = ParseObjects(entries);
    // Each later stage runs only while the error is empty. The reference checks need complete
    // tables, because a skin may name a font whose entry sorts after its own.
    if (m_error.isEmpty())
        m_error = ParseObjectsForFont();
    if (m_error.isEmpty())
        m_error = ParseObjectsForText();
}

// The tables hold plain pointers or views, so destroying them frees no JSON node.
C_KVCustoInterpreter::~C_KVCustoInterpreter() = default;

QString C_KVCustoInterpreter::ParseObjects(const QMap<QString, C_KVJsonObject*>& entries)
{
    // An error ends the loop at once, and the entries filed before it stay in their tables.
    // Callers therefore have to look at GetError before relying on the tables.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString& name = it.key();
        C_KVJsonObject* node = it.value();
        if (!node)
            return name + QLatin1String(" is not defined");
        switch (node->GetType()) {
        case KVJSON_NULL:
            return name + QLatin1String(" is null");
        case KVJSON_BOOL:
            m_bools.insert(name, node->GetBool());
            break;
        case KVJSON_INTEGER:
            m_ints.insert(name, kvcusto::LowInt(node->GetInteger()));
            break;
        case KVJSON_DOUBLE:
            m_doubles.insert(name, node->GetDouble());
            break;
        case KVJSON_STRING:
            m_strings.insert(name, node->GetString());
            break;
        case KVJSON_ARRAY:
            // A bare list must be written as a string list.
            return name + QLatin1String(" is an array - invalid type");
        case KVJSON_OBJECT: {
            QString error = ParseAnObject(name, node);
            if (!error.isEmpty())
                return error;
            break;
        }
        }
    }
    return QString();
}

QString C_KVCustoInterpreter::ParseAnObject(const QString& name, C_KVJsonObject* node)
{
    const QStringList keys = node->GetObjectKeys();
    // Also keeps keys.first() below from being called on an empty list.
    if (keys.isEmpty() || keys.first().isEmpty())
        return name + QLatin1String(" value has no type");
    // The first member name in ascending order is the kind word; further members are ignored.
    const QString& kind = keys.first();
    // In an object with "border" and "widget", "border" sorts first, so the entry is filed as a
    // border and "widget" is never read.
    C_KVJsonObject* member = node->GetObjectValue(kind);
    if (kind == QLatin1String("rgb"))
        return ParseAValue(name, member, m_colors);
    if (kind == QLatin1String("border"))
        return ParseAValue(name, member, m_borders);
    if (kind == QLatin1String("strlist"))
        return ParseAValue(name, member, m_stringLists);
    if (kind == QLatin1String("font"))
        return ParseAValue(name, member, m_fonts);
    if (kind == QLatin1String("panel"))
        return ParseAValue(name, member, m_panels);
    if (kind == QLatin1String("widget"))
        return ParseAValue(name, member, m_widgets);
    if (kind == QLatin1String("button"))
        return ParseAValue(name, member, m_buttons);
    if (kind == QLatin1String("combo"))
        return ParseAValue(name, member, m_combos);
    if (kind == QLatin1String("link"))
        return ParseAValue(name, member, m_links);

    // An unknown kind is kept for whoever knows it.
    if (KVReportLevel() > KVREPORT_ERROR)
        KVReport(QLatin1String("C_KVCustoInterpreter::ParseAnObject() Warning : ") + name
                + QLatin1String(" is an unknown type"),
            KVREPORT_PRIMARY, 1, 0);
    // The whole entry node is stored, not the member under the kind word, and the empty result
    // lets the remaining entries go on being read.
    m_otherObjects.insert(name, node);
    return QString();
}

template <class T>
QString C_KVCustoInterpreter::ParseAValue(const QString& name, C_KVJsonObject* member, QMap<QString, T>& map)
{
    // GetError runs the class's Parse, so what reaches the map is already validated and its
    // accessors work straight away. The entry name is put in front of the error, as in "title font
    // size is missing" for an entry "title".
    const T value(member);
    const QString error = value.GetError();
    if (!error.isEmpty())
        return name + QLatin1Char(' ') + error;
    map.insert(name, value);
    return QString();
}

// Panels are left out because they have no font member. The skins read here were validated when
// filed, so an absent flag really means that no font was given.
QString C_KVCustoInterpreter::ParseObjectsForFont() const
{
    QString error = CheckFonts(m_widgets, m_fonts);
    if (error.isEmpty())
        error = CheckFonts(m_buttons, m_fonts);
    if (error.isEmpty())
        error = CheckFonts(m_combos, m_fonts);
    if (error.isEmpty())
        error = CheckFonts(m_links, m_fonts);
    return error;
}

// Link addresses and combo items are not looked up, since they may be literal text instead of
// entry names.
QString C_KVCustoInterpreter::ParseObjectsForText() const
{
    QString error = CheckTexts(m_widgets, m_strings);
    if (error.isEmpty())
        error = CheckTexts(m_buttons, m_strings);
    if (error.isEmpty())
        error = CheckTexts(m_combos, m_strings);
    if (error.isEmpty())
        error = CheckTexts(m_links, m_strings);
    return error;
}
