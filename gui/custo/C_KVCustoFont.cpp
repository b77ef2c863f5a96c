/*
 * Reads, checks and edits a font held in one JSON node. Parse returns the first problem it meets,
 * and the base class remembers that outcome. The accessors go through Member, which yields null
 * until a validity check has passed, so isValid or GetError has to run before they give real
 * values. Most setters write to the node directly, while the three-number SetRGB goes through
 * rgb() and so depends on that check.
 */
#include "gui/custo/C_KVCustoFont.h"

#include "core/C_KVJsonObject.h"

namespace {
const QString kFontName = QStringLiteral("font_name");
const QString kRgb = QStringLiteral("rgb");
const QString kSize = QStringLiteral("size");
const QString kWeight = QStringLiteral("weight");
const QString kStyle = QStringLiteral("style");

// An integer member: " is null", " is not a integer", or the node for the range test.
QString CheckInteger(const C_KVJsonObject* member, const QString& name)
{
    // The caller has already found the key, so a null here means a key without a value, which is
    // reported apart from a missing key.
    if (!member)
        return QLatin1String("font ") + name + QLatin1String(" is null");
    if (member->GetType() != KVJSON_INTEGER)
        return QLatin1String("font ") + name + QLatin1String(" is not a integer");
    return QString();
}
} // namespace

QString C_KVCustoFont::Parse() const
{
    if (!m_node)
        return QStringLiteral("font value is null");
    // A node that is not an object simply has no members.
    const QStringList keys = m_node->GetObjectKeys();
    // Presence is settled for the three required members before any value is looked at, so a
    // missing "size" is reported ahead of a malformed "rgb".
    for (const QString& required : { kFontName, kRgb, kSize })
        if (!keys.contains(required))
            return QLatin1String("font ") + required + QLatin1String(" is missing");

    // The temporary colour is just a view over the "rgb" node; asking for its error runs the
    // colour's own checks, and a null member is left for it to judge.
    const QString colourError = C_KVCustoColor(m_node->GetObjectValue(kRgb)).GetError();
    if (!colourError.isEmpty())
        return QLatin1String("font ") + colourError;

    const C_KVJsonObject* name = m_node->GetObjectValue(kFontName);
    if (!name)
        return QStringLiteral("font font_name is null");
    if (name->GetType() != KVJSON_STRING)
        return QStringLiteral("font font_name is not a string");

    // The range tests use the whole 64-bit number.
    const C_KVJsonObject* size = m_node->GetObjectValue(kSize);
    QString error = CheckInteger(size, kSize);
    if (!error.isEmpty())
        return error;
    // -1 and 0 pass and -2 is refused, so the sizes SetSize writes stay within this test.
    if (size->GetInteger() < -1)
        return QStringLiteral("font size is not positive");

    if (keys.contains(kWeight)) {
        const C_KVJsonObject* weight = m_node->GetObjectValue(kWeight);
        error = CheckInteger(weight, kWeight);
        if (!error.isEmpty())
            return error;
        if (weight->GetInteger() < -1)
            return QStringLiteral("font weight is not positive");
    }
    if (keys.contains(kStyle)) {
        const C_KVJsonObject* style = m_node->GetObjectValue(kStyle);
        error = CheckInteger(style, kStyle);
        if (!error.isEmpty())
            return error;
        if (style->GetInteger() < 0 || style->GetInteger() > 2)
            return QStringLiteral("font style is not 0, 1 or 2");
    }
    return QString();
}

QString C_KVCustoFont::font_name() const
{
    const C_KVJsonObject* member = Member(kFontName);
    return member ? member->GetString() : QString();
}

int C_KVCustoFont::size() const
{
    const C_KVJsonObject* member = Member(kSize);
    return member ? kvcusto::LowInt(member->GetInteger()) : 0;
}

C_KVCustoColor C_KVCustoFont::rgb() const
{
    // The colour views the same "rgb" node as the font, so an edit made through it shows in the
    // font.
    return C_KVCustoColor(Member(kRgb));
}

int C_KVCustoFont::OptionalInt(const QString& name, bool& present) const
{
    const C_KVJsonObject* member = Member(name);
    present = member != nullptr;
    return member ? kvcusto::LowInt(member->GetInteger()) : 0;
}

int C_KVCustoFont::weight(bool& present) const
{
    return OptionalInt(kWeight, present);
}

int C_KVCustoFont::style(bool& present) const
{
    return OptionalInt(kStyle, present);
}

void C_KVCustoFont::ReplaceInt(const QString& name, int value)
{
    // Goes by m_node and not by Member, so a value can be edited before it was ever checked. The
    // stored validation result is left as it is.
    if (m_node)
        kvcusto::ReplaceMember(m_node, name, new C_KVJsonObject(static_cast<long long>(value)));
}

void C_KVCustoFont::SetFontName(const QString& name)
{
    if (m_node)
        kvcusto::ReplaceMember(m_node, kFontName, new C_KVJsonObject(name));
}

void C_KVCustoFont::SetSize(int size)
{
    // For example -7 is stored as -1, while 0 and 12 are stored unchanged.
    ReplaceInt(kSize, size < 0 ? -1 : size);
}

void C_KVCustoFont::SetWeight(int weight)
{
    ReplaceInt(kWeight, weight < 0 ? -1 : weight);
}

void C_KVCustoFont::SetStyle(int style)
{
    // For example 2 is kept, while 3 and -1 both become 0, so Parse's range for the style holds.
    ReplaceInt(kStyle, (style < 0 || style > 2) ? 0 : style);
}

void C_KVCustoFont::SetRGB(C_KVJsonObject* rgb)
{
    if (!rgb)
        return;
    // Ownership has already passed to this method, so without a parent node to attach to the
    // colour node must be freed here or it would leak.
    if (!m_node) {
        delete rgb;
        return;
    }
    kvcusto::ReplaceMember(m_node, kRgb, rgb);
}

void C_KVCustoFont::SetRGB(int red, int green, int blue)
{
    // Editing this local object is enough because it shares the node. On an unvalidated font it
    // has no node to edit.
    C_KVCustoColor colour = rgb();
    if (colour.isValid())
        colour.SetRGB(red, green, blue);
}

bool C_KVCustoFont::operator==(const C_KVCustoFont& other) const
{
    // An invalid font equals nothing, not even itself, so operator!= gives true for it.
    if (!isValid() || !other.isValid())
        return false;
    if (font_name() != other.font_name() || size() != other.size() || rgb() != other.rgb())
        return false;
    // A weight given on one side only makes the fonts differ, even if it is the normal weight.
    return kvcusto::SameMember(*this, other, &C_KVCustoFont::weight)
        && kvcusto::SameMember(*this, other, &C_KVCustoFont::style);
}
