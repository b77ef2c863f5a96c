// The customisation values as views over the entry model's nodes: lazy, cached validation, copies,
// accessors with their defaults, comparisons and in-place editing.
#include "tests/gui/custo/KVCustoTestKit.h"

#include <gtest/gtest.h>

using kvcustotest::Json;

// Checks that a customisation value is a thin view over a JSON node that someone else owns. A
// value settles its verdict once, when it is first asked for validity or error or is copied, and
// until then its accessors answer with defaults. Copies and separate values over one node see each
// other's edits, because setters write into the node. The tests go from validation through
// copying, reading and comparing to the setters. In each of them the Json object must outlive the
// values made from it, and a value has to be validated before its accessors mean anything.
TEST(CustoValues, ValidationRunsOnceWhenFirstAskedAndAccessorsWaitForIt)
{
    const Json json("[10, 20, 30]");
    const C_KVCustoColor colour(json.Node());
    EXPECT_EQ(colour.GetJSon(), json.Node());
    // Accessors never validate by themselves.
    EXPECT_EQ(colour.r(), 0);
    EXPECT_EQ(colour.b(), 0);
    // This call does the validation. The same accessors that gave 0 above now give the components,
    // and GetJSon before it did not settle anything.
    EXPECT_TRUE(colour.isValid());
    EXPECT_EQ(colour.r(), 10);
    EXPECT_EQ(colour.g(), 20);
    EXPECT_EQ(colour.b(), 30);

    // A failed value keeps its first error even when its node is mended afterwards.
    const Json bad("[1, 2]");
    const C_KVCustoColor failed(bad.Node());
    EXPECT_EQ(failed.GetError(), "rgb value  is not an array of size 3");
    // The node is now [1, 2, 3], which a new colour would accept, but this one has already stored
    // its verdict.
    bad.Node()->AppendToArray(3);
    EXPECT_FALSE(failed.isValid());
    EXPECT_EQ(failed.GetError(), "rgb value  is not an array of size 3");

    // A validated value stays validated when its node is spoilt afterwards.
    json.Node()->EmptyArray();
    // The array is empty now, so only the stored verdict and text are asked for, not the
    // components.
    EXPECT_TRUE(colour.isValid());
    EXPECT_EQ(colour.GetError(), "");
}

TEST(CustoValues, CopiesAreSettledAndShareTheNode)
{
    const Json json(R"({"font_name": "Sans", "rgb": [1, 2, 3], "size": 9})");
    const C_KVCustoFont pending(json.Node());
    // Copying validates the source: both answer afterwards, over the one node.
    const C_KVCustoFont copy(pending);
    // Nobody asked the source itself for its validity; it answers because making the copy settled
    // it. Without that the name would be empty.
    EXPECT_EQ(pending.font_name(), "Sans");
    EXPECT_EQ(copy.size(), 9);
    EXPECT_EQ(copy.GetJSon(), json.Node());

    const Json bad("[1]");
    C_KVCustoBorder assigned;
    EXPECT_EQ(assigned.GetError(), "border value is null");
    const C_KVCustoBorder failing(bad.Node());
    // Assignment replaces the already settled "border value is null" along with the node, and
    // settles the source on the way.
    assigned = failing;
    EXPECT_EQ(assigned.GetError(), "border value is not an array of size 4");
    EXPECT_EQ(failing.GetError(), "border value is not an array of size 4");

    // Values live in maps by copy; the node outlives every copy and is never freed by them.
    {
        QMap<QString, C_KVCustoFont> map;
        // The map stores a copy and value() returns another; all of them end with this block while
        // the node goes on.
        map.insert("F", copy);
        EXPECT_EQ(map.value("F").font_name(), "Sans");
    }
    EXPECT_EQ(json.Node()->GetObjectValue("font_name")->GetString(), "Sans");
}

TEST(CustoValues, AccessorsAndTheirDefaults)
{
    const Json border("[1, 2, 3, 4]");
    const C_KVCustoBorder rect(border.Node());
    // The node is good, but before validation the accessor returns a default rectangle.
    EXPECT_EQ(rect.rect(), QRect());
    ASSERT_TRUE(rect.isValid());
    EXPECT_EQ(rect.rect(), QRect(1, 2, 3, 4));
    // The four numbers are x, y, width and height. QRect counts its edges inclusively: right is 1
    // + 3 - 1 = 3 and bottom is 2 + 4 - 1 = 5.
    EXPECT_EQ(rect.rect().right(), 3);
    EXPECT_EQ(rect.rect().bottom(), 5);

    const Json list(R"(["a", "b"])");
    const C_KVCustoStrList strings(list.Node());
    EXPECT_TRUE(strings.strlist().isEmpty());
    ASSERT_TRUE(strings.isValid());
    EXPECT_EQ(strings.strlist(), QStringList({ "a", "b" }));

    // Entry integers come back as their low 32 bits.
    const Json font(R"({"font_name": "Sans", "rgb": [0, 0, 0], "size": 4294967308, "weight": 75})");
    const C_KVCustoFont face(font.Node());
    // Starts as true so that the false below is known to have been written by the accessor. Before
    // validation even a given weight counts as not present.
    bool present = true;
    EXPECT_EQ(face.weight(present), 0);
    EXPECT_FALSE(present);
    EXPECT_FALSE(face.rgb().isValid());
    ASSERT_TRUE(face.isValid());
    // 4294967308 is 2^32 + 12, so the low 32 bits leave 12.
    EXPECT_EQ(face.size(), 12);
    EXPECT_EQ(face.weight(present), 75);
    EXPECT_TRUE(present);
    EXPECT_EQ(face.style(present), 0);
    EXPECT_FALSE(present);
    const C_KVCustoColor colour = face.rgb();
    // The colour looks at the font's own member node and not at a copy, so an edit to that node
    // reaches both.
    EXPECT_EQ(colour.GetJSon(), font.Node()->GetObjectValue("rgb"));
    EXPECT_TRUE(colour.isValid());

    // Skin values: flags say whether a member was given, visibility and enabling default to true.
    const Json widget(R"({"geometry": [373, 188, 2, 225], "font": "F", "tooltip": 1})");
    const C_KVCustoWidget skin(widget.Node());
    EXPECT_EQ(skin.font(present), "");
    EXPECT_FALSE(present);
    EXPECT_FALSE(skin.geometry().isValid());
    // The numeric tooltip does not matter, as unknown members are ignored. The font name F is not
    // looked up either; resolving references is left to the interpreter.
    ASSERT_TRUE(skin.isValid());
    EXPECT_EQ(skin.geometry(present), QRect(373, 188, 2, 225));
    EXPECT_TRUE(present);
    EXPECT_TRUE(skin.geometry().isValid());
    EXPECT_EQ(skin.font(present), "F");
    // The flag and the value say different things: true with a false flag is the default, not
    // something the skin asked for.
    EXPECT_TRUE(skin.visible(present));
    EXPECT_FALSE(present);
    EXPECT_TRUE(skin.enable(present));
    EXPECT_FALSE(present);
    EXPECT_EQ(skin.text(present), "");
    EXPECT_FALSE(present);

    const Json hidden(R"({"visible": false})");
    const C_KVCustoButton button(hidden.Node());
    ASSERT_TRUE(button.isValid());
    // Here the false is given, so the flag is true. A caller must read both to tell a hidden
    // button from one that says nothing.
    EXPECT_FALSE(button.visible(present));
    EXPECT_TRUE(present);
    EXPECT_EQ(button.img_normal(present), "");
    EXPECT_FALSE(present);

    const Json five("5");
    const C_KVCustoPanel panel(five.Node());
    // A bare number is a valid panel with no members, so every accessor asked below falls back to
    // its default.
    ASSERT_TRUE(panel.isValid());
    EXPECT_TRUE(panel.visible(present));
    EXPECT_TRUE(panel.enable(present));
    EXPECT_EQ(panel.geometry(present), QRect());
    EXPECT_FALSE(present);
    EXPECT_EQ(panel.background(present), "");

    const Json noValues(R"({"font": "F"})");
    const C_KVCustoCombo combo(noValues.Node());
    ASSERT_TRUE(combo.isValid());
    EXPECT_TRUE(combo.values(present).isEmpty());
    EXPECT_FALSE(present);
    const Json items(R"({"values": ["15", "30", "45"]})");
    const C_KVCustoCombo days(items.Node());
    ASSERT_TRUE(days.isValid());
    EXPECT_EQ(days.values(present), QStringList({ "15", "30", "45" }));
    EXPECT_TRUE(present);
    // The list object returned here can be read at once, unlike the colour from a font's rgb(),
    // which answers only after its own validation.
    EXPECT_EQ(days.values().strlist(), QStringList({ "15", "30", "45" }));

    const Json target(R"({"url": "MY_ACCOUNT_URL"})");
    const C_KVCustoLink link(target.Node());
    ASSERT_TRUE(link.isValid());
    EXPECT_EQ(link.url(present), "MY_ACCOUNT_URL");
    EXPECT_TRUE(present);

    EXPECT_TRUE(C_KVCustoColor::IsRGB(0, 128, 255));
    EXPECT_FALSE(C_KVCustoColor::IsRGB(0, 256, 0));
    EXPECT_FALSE(C_KVCustoColor::IsRGB(-1, 0, 0));
    // Only the extent is limited: a negative position and a width and height of 0 pass, a width of
    // -1 does not.
    EXPECT_TRUE(C_KVCustoBorder::IsValidRect(QRect(-5, -5, 0, 0)));
    EXPECT_FALSE(C_KVCustoBorder::IsValidRect(QRect(0, 0, -1, 5)));
}

TEST(CustoValues, ComparisonNeedsValidValuesAndTheSameMembers)
{
    struct Case {
        const char* kind;
        const char* left;
        const char* right;
        bool equal;
    };
    // Members count as given or not given: visible true against no visible is unequal although the
    // default is also true. Unknown members such as extra are left out, the order of object
    // members is irrelevant, and the order of list items matters. Two invalid values differ even
    // with the same text, as with [1, 2, 300].
    const Case cases[] = {
        { "rgb", "[1, 2, 3]", "[1, 2, 3]", true },
        { "rgb", "[1, 2, 3]", "[1, 2, 4]", false },
        { "rgb", "[1, 2, 300]", "[1, 2, 300]", false },
        { "border", "[1, 2, 3, 4]", "[1, 2, 3, 4]", true },
        { "border", "[1, 2, 3, 4]", "[1, 2, 3, 5]", false },
        { "strlist", R"(["a", "b"])", R"(["a", "b"])", true },
        { "strlist", R"(["a", "b"])", R"(["b", "a"])", false },
        { "strlist", R"(["a"])", R"(["a", "b"])", false },
        { "font", R"({"font_name": "A", "rgb": [0, 0, 0], "size": 8, "weight": 50})",
            R"({"font_name": "A", "rgb": [0, 0, 0], "size": 8, "weight": 50, "extra": 1})", true },
        { "font", R"({"font_name": "A", "rgb": [0, 0, 0], "size": 8, "weight": 50})",
            R"({"font_name": "A", "rgb": [0, 0, 0], "size": 8})", false },
        { "font", R"({"font_name": "A", "rgb": [0, 0, 0], "size": 8, "style": 1})",
            R"({"font_name": "A", "rgb": [0, 0, 0], "size": 8, "style": 2})", false },
        { "font", R"({"font_name": "A", "rgb": [0, 0, 1], "size": 8})",
            R"({"font_name": "A", "rgb": [0, 0, 0], "size": 8})", false },
        // Two fonts whose colours are both invalid are never equal.
        { "font", R"({"font_name": "A", "rgb": [0, 0], "size": 8})", R"({"font_name": "A", "rgb": [0, 0], "size": 8})",
            false },
        { "panel", R"({"border": [1, 1, 1, 1], "background": "p.png"})",
            R"({"background": "p.png", "border": [1, 1, 1, 1]})", true },
        { "panel", R"({"background": "p.png"})", R"({"background": "p.png", "visible": true})", false },
        { "widget", R"({"geometry": [1, 2, 3, 4], "text": "T"})", R"({"geometry": [1, 2, 3, 4], "text": "T"})", true },
        { "widget", R"({"enable": true})", R"({})", false },
        { "button", R"({"visible": false, "img_click": "c.png"})", R"({"visible": false})", false },
        { "button", R"({"visible": false, "img_click": "c.png"})", R"({"visible": false, "img_click": "c.png"})",
            true },
        { "button", R"({"visible": false})", R"({"visible": true})", false },
        { "combo", R"({"values": ["15", "30"]})", R"({"values": ["15", "30"]})", true },
        { "combo", R"({"values": ["15", "30"]})", R"({"values": ["30", "15"]})", false },
        { "link", R"({"url": "U"})", R"({})", false },
        { "link", R"({"url": "U", "font": "F"})", R"({"font": "F", "url": "U"})", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.left + " / " + c.right);
        const Json left(c.left);
        const Json right(c.right);
        bool equal = false;
        bool unequal = false;
        // The null pointer carries nothing but the type, from which the step makes two values of
        // the concrete class, so each class's own comparison is used. The assertion fails for an
        // unknown kind word.
        ASSERT_TRUE(kvcustotest::ForKind(QString::fromLatin1(c.kind), [&](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            const T a(left.Node());
            const T b(right.Node());
            // Nothing has validated a or b yet, so the comparison has to settle both by itself;
            // otherwise the equal rows would fail.
            equal = a == b;
            unequal = a != b;
        }));
        EXPECT_EQ(equal, c.equal);
        // The two operators must be opposites also for invalid values, for which != is true.
        EXPECT_EQ(unequal, !c.equal);
    }
    // A value over no node equals nothing, not even itself.
    const C_KVCustoColor none;
    EXPECT_FALSE(none == none);
}

TEST(CustoValues, DataSettersEditTheSharedNodeInPlace)
{
    const Json rgb("[1, 2, 3]");
    C_KVCustoColor pending(rgb.Node());
    // Not validated yet, so the call is ignored and the node keeps its 1.
    pending.SetRGB(9, 9, 9);
    EXPECT_EQ(rgb.Node()->GetArrayAt(0)->GetInteger(), 1);
    C_KVCustoColor colour(rgb.Node());
    ASSERT_TRUE(colour.isValid());
    colour.SetRGB(4, 5, 6);
    // Read through the other value's node pointer: the edit went into the shared node, not into a
    // private copy.
    EXPECT_EQ(pending.GetJSon()->GetArrayAt(2)->GetInteger(), 6);
    colour.SetRGB(1, 2, 300);
    // A component out of range does not leave the old 4, 5, 6 in place; all three become 0, so the
    // sum falls from 15 to 0. The colour stays valid.
    EXPECT_EQ(colour.r() + colour.g() + colour.b(), 0);
    EXPECT_TRUE(colour.isValid());

    const Json border("[0, 0, 1, 1]");
    C_KVCustoBorder rect(border.Node());
    ASSERT_TRUE(rect.isValid());
    rect.SetRect(QRect(-3, 4, 50, 60));
    // This temporary was never validated, so it shows the default rectangle even though the node
    // already holds the new one.
    EXPECT_EQ(C_KVCustoBorder(border.Node()).rect(), QRect());
    C_KVCustoBorder again(border.Node());
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(again.rect(), QRect(-3, 4, 50, 60));
    EXPECT_EQ(rect.rect(), QRect(-3, 4, 50, 60));

    const Json list(R"(["a"])");
    C_KVCustoStrList strings(list.Node());
    ASSERT_TRUE(strings.isValid());
    strings.SetStrList({ "x", "y", "z" });
    // The new list replaces the old items instead of being added to them, and may be longer.
    EXPECT_EQ(strings.strlist(), QStringList({ "x", "y", "z" }));

    // Font setters act on any value with a node and keep their values in range.
    const Json font(R"({"font_name": "A", "rgb": [0, 0, 0], "size": 8})");
    C_KVCustoFont face(font.Node());
    // None of these calls waits for validation. A style outside 0 to 2 becomes 0, while a size or
    // weight below -1 becomes -1, the lowest value that validation accepts.
    face.SetStyle(7);
    face.SetSize(-8);
    face.SetWeight(-3);
    face.SetFontName("B");
    face.SetRGB(10, 20, 30);
    EXPECT_EQ(font.Node()->GetObjectValue("style")->GetInteger(), 0);
    EXPECT_EQ(font.Node()->GetObjectValue("size")->GetInteger(), -1);
    EXPECT_EQ(font.Node()->GetObjectValue("weight")->GetInteger(), -1);
    EXPECT_EQ(font.Node()->GetObjectValue("font_name")->GetString(), "B");
    // The colour setter needs a validated font.
    EXPECT_EQ(font.Node()->GetObjectValue("rgb")->GetArrayAt(0)->GetInteger(), 0);
    // Validates the node as the setters left it, with style 0 and size and weight -1, which are
    // all accepted.
    ASSERT_TRUE(face.isValid());
    face.SetStyle(2);
    face.SetRGB(10, 20, 30);
    bool present = false;
    EXPECT_EQ(face.style(present), 2);
    // Each rgb() is a fresh colour that answers only once validated.
    EXPECT_EQ(face.rgb().g(), 0);
    const C_KVCustoColor fontColour = face.rgb();
    ASSERT_TRUE(fontColour.isValid());
    EXPECT_EQ(fontColour.g(), 20);
    // The new node passes to the font, so the test does not free it. It is stored unchecked: with
    // two components the colour is invalid, yet the font keeps the verdict it reached before.
    face.SetRGB(C_KVJsonObject::FromJsonString("[7, 8]"));
    EXPECT_EQ(font.Node()->GetObjectValue("rgb")->GetArraySize(), 2);
    EXPECT_TRUE(face.isValid());
    EXPECT_FALSE(face.rgb().isValid());
    // Over no node the setters change nothing and free what they were handed.
    C_KVCustoFont none;
    none.SetRGB(C_KVJsonObject::FromJsonString("[1, 2, 3]"));
    none.SetSize(3);
    EXPECT_EQ(none.GetJSon(), nullptr);
}

TEST(CustoValues, SkinSettersActOnlyOnValidatedValues)
{
    const Json widget(R"({"text": "A"})");
    C_KVCustoWidget pending(widget.Node());
    // Ignored because the widget is not validated: the text stays A and no geometry member
    // appears.
    pending.SetText("B");
    pending.SetGeometry(QRect(1, 2, 3, 4));
    EXPECT_EQ(widget.Node()->GetObjectKeys(), QStringList({ "text" }));
    EXPECT_EQ(widget.Node()->GetObjectValue("text")->GetString(), "A");

    C_KVCustoWidget skin(widget.Node());
    ASSERT_TRUE(skin.isValid());
    skin.SetText("B");
    // The node had no geometry, so the setter adds the member; text, which was there, is
    // overwritten.
    skin.SetGeometry(QRect(1, 2, 3, 4));
    skin.SetVisible(false);
    skin.SetEnable(false);
    skin.SetFont("F");
    bool present = false;
    EXPECT_EQ(skin.text(present), "B");
    EXPECT_EQ(skin.geometry(present), QRect(1, 2, 3, 4));
    EXPECT_FALSE(skin.visible(present));
    EXPECT_FALSE(skin.enable(present));
    EXPECT_EQ(skin.font(present), "F");
    skin.SetGeometry(C_KVJsonObject::FromJsonString("[5, 6, 7, 8]"));
    // A null node changes nothing, so the rectangle from the call before is still there.
    skin.SetGeometry(static_cast<C_KVJsonObject*>(nullptr));
    EXPECT_EQ(skin.geometry(present), QRect(5, 6, 7, 8));

    const Json buttonNode("{}");
    C_KVCustoButton button(buttonNode.Node());
    // An empty object is a valid button, and its setters create the members one by one. The check
    // is needed first, or they would do nothing.
    ASSERT_TRUE(button.isValid());
    button.SetImgNormal("n.png");
    button.SetImgClick("c.png");
    button.SetImgDisable("d.png");
    button.SetFontMouseOver("M");
    EXPECT_EQ(button.img_normal(present), "n.png");
    EXPECT_EQ(button.img_click(present), "c.png");
    EXPECT_EQ(button.img_disable(present), "d.png");
    EXPECT_EQ(button.font_mouseover(present), "M");

    const Json comboNode(R"({"values": ["1"]})");
    C_KVCustoCombo combo(comboNode.Node());
    ASSERT_TRUE(combo.isValid());
    combo.SetValues(QStringList({ "15", "30" }));
    EXPECT_EQ(combo.values(present), QStringList({ "15", "30" }));
    // The other overload takes a ready array node and puts it in place of the two items just
    // written.
    combo.SetValues(C_KVJsonObject::FromJsonString(R"(["45"])"));
    EXPECT_EQ(combo.values(present), QStringList({ "45" }));

    const Json linkNode("{}");
    C_KVCustoLink link(linkNode.Node());
    ASSERT_TRUE(link.isValid());
    link.SetUrl("https://www.example.org/");
    EXPECT_EQ(link.url(present), "https://www.example.org/");

    const Json panelNode("{}");
    C_KVCustoPanel panel(panelNode.Node());
    ASSERT_TRUE(panel.isValid());
    // Border and geometry can each be set from a rectangle or from an array node; one way is used
    // for each here, and both read back as a QRect.
    panel.SetBorder(QRect(7, 7, 7, 7));
    panel.SetGeometry(C_KVJsonObject::FromJsonString("[0, 0, 10, 20]"));
    panel.SetBackground("bg.png");
    panel.SetVisible(false);
    // True is also the default, but the setter writes the member all the same, which is why the
    // flag after the last read is true.
    panel.SetEnable(true);
    EXPECT_EQ(panel.border(present), QRect(7, 7, 7, 7));
    EXPECT_EQ(panel.geometry(present), QRect(0, 0, 10, 20));
    EXPECT_EQ(panel.background(present), "bg.png");
    EXPECT_FALSE(panel.visible(present));
    EXPECT_TRUE(panel.enable(present));
    EXPECT_TRUE(present);
}
