// Every text by which a customisation value or the interpreter refuses an entry, byte for byte.
#include "tests/gui/custo/KVCustoTestKit.h"

#include <gtest/gtest.h>

using kvcustotest::Json;

namespace {
// Feeds JSON to the customisation values and to the interpreter and compares the complete refusal
// text. A single table holds the cases, and one loop runs them: a row with a kind word is checked
// on the value class itself and then, wrapped as an entry, through the interpreter, which must
// give the same text behind the entry name. Rows marked "entries" go straight to the interpreter.
// An empty expected text means that the JSON is accepted. The nodes belong to Json objects, which
// have to live as long as the values that look at them.
const char* const kFontOk = R"({"font_name": "Sans", "rgb": [0, 0, 0], "size": 8})";

// Builds a font from three valid required members plus the given ones, so a refusal can come only
// from what was added. The argument is a bare member list without braces and must not be empty,
// because the fixed part ends in a comma: "weight": -2 gives an object whose last member is that
// weight.
QString Font(const char* members)
{
    return QString::fromLatin1(R"({"font_name": "Sans", "rgb": [0, 0, 0], "size": 8, )") + QLatin1String(members)
        + QLatin1Char('}');
}

struct RefusalCase {
    // A kind word (the value class over the JSON, or over no node when the JSON is null), or "entries"
    // (the JSON is an object of entries for the interpreter).
    QString kind;
    // A null string, written {} in the table, means no node at all. It is told apart from JSON
    // text by isNull, so a row that wants a node must spell one out.
    QString json;
    // For a kind word this is the value's own text without an entry name; for "entries" the name
    // is part of it. Empty means accepted.
    QString expected;
};
} // namespace

// The comparison is exact, so spacing counts: the double space in "rgb value  is not an array" and
// the joined "256is" are both expected. Changing a message in a value class means changing its
// rows here.
TEST(CustoRefusals, EveryTextByteForByte)
{
    // Rows with two faults fix the order of the checks. A font with a numeric name, a two-element
    // colour and a text as size reports the colour, as presence and colour come before the other
    // kinds. A widget with a short geometry and a numeric enable reports enable, the earlier name.
    // Neighbouring rows mark the limits: size -1 and 0 pass and -2 does not, 255 is a colour
    // component and 256 is not. The bare number 5 is refused differently by kind: a font misses
    // its name, a widget is no object, a panel accepts it.
    const RefusalCase cases[] = {
        // Colours.
        { "rgb", {}, "rgb value is null" },
        { "rgb", "5", "rgb value is not an array" },
        { "rgb", "[10, 20, 30, 40]", "rgb value  is not an array of size 3" },
        { "rgb", "[10, 20]", "rgb value  is not an array of size 3" },
        { "rgb", "[1.5, 0, 0]", "rgb array index 0 is not integer" },
        { "rgb", "[null, 0, 0]", "rgb array index 0 is not integer" },
        { "rgb", "[256, 0, 0]", "256is not a rgb color in rgb array index 0" },
        { "rgb", "[0, -1, 0]", "-1is not a rgb color in rgb array index 1" },
        { "rgb", "[0, 0, 300]", "300is not a rgb color in rgb array index 2" },
        { "rgb", "[0, 128, 255]", "" },
        // Borders: position may be negative, extent not.
        { "border", {}, "border value is null" },
        { "border", "{\"a\": 1}", "border value is not an array" },
        { "border", "[1, 2, 3]", "border value is not an array of size 4" },
        { "border", "[0, \"1\", 0, 0]", "border array index 1 is not integer" },
        { "border", "[0, 0, -1, 5]", "-1 is not positive  for border on border array index 2" },
        { "border", "[0, 0, 5, -7]", "-7 is not positive  for border on border array index 3" },
        { "border", "[-5, -5, 0, 0]", "" },
        // String lists.
        { "strlist", {}, "strlist value is null" },
        { "strlist", "\"a\"", "strlist value is not an array" },
        { "strlist", "[\"a\", 2]", "strlist array index 1 is not a string" },
        { "strlist", "[null]", "strlist array index 0 is not a string" },
        { "strlist", "[]", "" },
        // Fonts: presence first, then the colour, then the kinds and ranges.
        { "font", {}, "font value is null" },
        { "font", "{\"size\": 8}", "font font_name is missing" },
        { "font", "5", "font font_name is missing" },
        { "font", "{\"font_name\": \"Sans\", \"size\": 8}", "font rgb is missing" },
        { "font", "{\"font_name\": \"Sans\", \"rgb\": [0, 0, 0]}", "font size is missing" },
        { "font", "{\"font_name\": 5, \"rgb\": [1, 2], \"size\": \"x\"}", "font rgb value  is not an array of size 3" },
        { "font", "{\"font_name\": \"Sans\", \"rgb\": \"red\", \"size\": 8}", "font rgb value is not an array" },
        { "font", "{\"font_name\": null, \"rgb\": [0, 0, 0], \"size\": 8}", "font font_name is not a string" },
        { "font", "{\"font_name\": \"Sans\", \"rgb\": [0, 0, 0], \"size\": 1.5}", "font size is not a integer" },
        { "font", "{\"font_name\": \"Sans\", \"rgb\": [0, 0, 0], \"size\": -2}", "font size is not positive" },
        { "font", "{\"font_name\": \"Sans\", \"rgb\": [0, 0, 0], \"size\": -1}", "" },
        { "font", "{\"font_name\": \"Sans\", \"rgb\": [0, 0, 0], \"size\": 0}", "" },
        { "font", Font("\"weight\": \"bold\""), "font weight is not a integer" },
        { "font", Font("\"weight\": -2"), "font weight is not positive" },
        { "font", Font("\"weight\": -1"), "" },
        { "font", Font("\"style\": \"1\""), "font style is not a integer" },
        { "font", Font("\"style\": 3"), "font style is not 0, 1 or 2" },
        { "font", Font("\"style\": -1"), "font style is not 0, 1 or 2" },
        // The range tests see the whole 64-bit number, whose low 32 bits would pass.
        { "font", Font("\"style\": 4294967297"), "font style is not 0, 1 or 2" },
        { "font", Font("\"weight\": 75, \"style\": 2, \"extra\": null"), "" },
        // Panels: any node is valid as long as its known members are.
        { "panel", {}, "panel value is null" },
        { "panel", "5", "" },
        { "panel", "{\"background\": 3}", "panel background is not a string" },
        { "panel", "{\"background\": 3, \"border\": [1]}", "panel background is not a string" },
        { "panel", "{\"border\": [1, 2, 3]}", "panel border value is not an array of size 4" },
        { "panel", "{\"enable\": 1}", "panel enable is not a bool" },
        { "panel", "{\"enable\": 1, \"geometry\": 4}", "panel enable is not a bool" },
        { "panel", "{\"geometry\": [0, 0, -1, 0]}", "panel -1 is not positive  for border on border array index 2" },
        { "panel", "{\"visible\": \"no\"}", "panel visible is not a bool" },
        // Widgets: members in ascending name order, unknown ones ignored.
        { "widget", {}, "widget value is null" },
        { "widget", "5", "widget is not an object" },
        { "widget", "{\"geometry\": [1, 2, 3], \"enable\": 0}", "widget enable is not a bool" },
        { "widget", "{\"font\": 1}", "widget font is not a string" },
        { "widget", "{\"geometry\": [1, 2, 3]}", "widget border value is not an array of size 4" },
        { "widget", "{\"text\": true}", "widget text is not a string" },
        { "widget", "{\"visible\": null}", "widget visible is not a bool" },
        { "widget", "{\"tooltip\": 5, \"visible\": false}", "" },
        // Buttons: the widget rules under their own kind word, then their own members.
        { "button", {}, "button value is null" },
        { "button", "[]", "button is not an object" },
        { "button", "{\"geometry\": [1, 2, 3]}", "button border value is not an array of size 4" },
        { "button", "{\"visible\": \"yes\"}", "button visible is not a bool" },
        { "button", "{\"font_mouseover\": 1, \"img_click\": 2}", "button font_mouseover is not a string" },
        { "button", "{\"img_click\": null, \"img_normal\": 3}", "button img_click is not a string" },
        { "button", "{\"img_disable\": 1}", "button img_disable is not a string" },
        { "button", "{\"img_normal\": 3}", "button img_normal is not a string" },
        { "button", "{\"img_normal\": \"a.png\", \"img_click\": \"b.png\", \"img_disable\": \"c.png\"}", "" },
        // Combo boxes: the items read as a string list under their own name.
        { "combo", {}, "combo value is null" },
        { "combo", "\"x\"", "combo is not an object" },
        { "combo", "{\"enable\": \"x\", \"values\": 1}", "combo enable is not a bool" },
        { "combo", "{\"values\": \"15\"}", "combo values value is not an array" },
        { "combo", "{\"values\": [\"15\", 30]}", "combo values array index 1 is not a string" },
        { "combo", "{}", "" },
        // Links.
        { "link", {}, "link value is null" },
        { "link", "1", "link is not an object" },
        { "link", "{\"url\": 3}", "link url is not a string" },
        { "link", "{\"geometry\": [0, 0, -3, 10]}", "link -3 is not positive  for border on border array index 2" },
        { "link", "{\"url\": \"https://www.example.org/\"}", "" },
        // The interpreter's own texts.
        { "entries", "{\"N\": null}", "N is null" },
        { "entries", "{\"N\": [1, 2]}", "N is an array - invalid type" },
        { "entries", "{\"N\": {}}", "N value has no type" },
        { "entries", "{\"N\": {\"\": 1, \"rgb\": [0, 0, 0]}}", "N value has no type" },
        { "entries", "{\"KVCOLOR_ONLINE\": {\"rgb\": [0, 128]}}",
            "KVCOLOR_ONLINE rgb value  is not an array of size 3" },
        { "entries", "{\"W\": {\"widget\": {\"font\": \"F\"}}}", "W font F is missing" },
        { "entries",
            QLatin1String("{\"F\": {\"font\": ") + kFontOk
                + "}, \"B\": {\"button\": {\"font\": \"F\", \"font_mouseover\": \"G\"}}}",
            "B font mouseover G is missing" },
        { "entries", "{\"T\": 5, \"W\": {\"widget\": {\"text\": \"T\"}}}", "W text T is missing" },
    };

    for (const RefusalCase& c : cases) {
        // Names the row in a failure message, since all rows share the same expectations below.
        SCOPED_TRACE((c.kind + QLatin1Char(' ') + c.json).toStdString());
        if (c.kind == QLatin1String("entries")) {
            // The entry map holds plain pointers into this object, so it has to stay alive until
            // the interpreter has been asked.
            const Json entries(c.json);
            EXPECT_EQ(C_KVCustoInterpreter(entries.Entries()).GetError(), c.expected);
            // "entries" is no kind word: MakeValue would return null for it and the assertion
            // below would end the test.
            continue;
        }
        // Without JSON text no Json is made, because wrapping nothing would not parse. Otherwise
        // the object is kept for the whole pass, as the value made next only points into it.
        std::unique_ptr<Json> json = c.json.isNull() ? nullptr : std::make_unique<Json>(c.json);
        const auto value = kvcustotest::MakeValue(c.kind, json ? json->Node() : nullptr);
        // Catches a misspelt kind word in the table, for which MakeValue returns null. Being an
        // ASSERT, it ends the test, so the rows after it are not run.
        ASSERT_TRUE(value);
        EXPECT_EQ(value->GetError(), c.expected);
        // The verdict and the text must agree: valid exactly when there is no error text.
        EXPECT_EQ(value->isValid(), c.expected.isEmpty());
        // A value over no node has no JSON text to place in an entry, so its case ends here.
        if (!json)
            continue;
        // Through the interpreter the same text comes behind the entry name.
        const Json entry(QLatin1String("{\"E\": {\"") + c.kind + QLatin1String("\": ") + c.json + QLatin1String("}}"));
        // For rgb and [10, 20] the entry is {"E": {"rgb": [10, 20]}} and the text becomes "E rgb
        // value  is not an array of size 3". The interpreter also resolves references, so an
        // accepted row must not name a font or text: no entry besides E exists, and it would be
        // refused as missing.
        EXPECT_EQ(C_KVCustoInterpreter(entry.Entries()).GetError(),
            c.expected.isEmpty() ? QString() : QLatin1String("E ") + c.expected);
    }

    // An entry name without a node never comes out of a parsed file but is refused all the same.
    QMap<QString, C_KVJsonObject*> undefined;
    undefined.insert(QStringLiteral("X"), nullptr);
    // A null pointer and a JSON null are two cases with two texts: the null in the table has a
    // node and gives "N is null", while a name without a node gives "is not defined".
    EXPECT_EQ(C_KVCustoInterpreter(undefined).GetError(), "X is not defined");
}
