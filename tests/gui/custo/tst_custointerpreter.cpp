// The interpreter over entry maps: filing by kind, unknown kinds, the first problem, references.
#include "tests/gui/custo/KVCustoTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <QVector>
#include <gtest/gtest.h>

using kvcustotest::Json;

namespace {
const char* const kFont = R"({"font": {"font_name": "Sans", "rgb": [0, 0, 0], "size": 8}})";

// The sizes of the fourteen maps, in their order.
QList<int> Sizes(const C_KVCustoInterpreter& i)
{
    return { int(i.GetBools().size()), int(i.GetInts().size()), int(i.GetDoubles().size()), int(i.GetStrings().size()),
        int(i.GetStringLists().size()), int(i.GetColors().size()), int(i.GetBorders().size()), int(i.GetFonts().size()),
        int(i.GetPanels().size()), int(i.GetWidgets().size()), int(i.GetButtons().size()), int(i.GetCombos().size()),
        int(i.GetLinks().size()), int(i.GetOtherObjects().size()) };
}

// A capture whose level stops at errors, as a report manager set to level 1.
class ErrorsOnlyCapture : public C_KVReportCapture
{
public:
    e_KVReportType ReportLevel() const override { return KVREPORT_ERROR; }
};
} // namespace

TEST(CustoInterpreter, EmptyEntriesGiveEmptyTables)
{
    const C_KVCustoInterpreter interpreter({});
    EXPECT_EQ(interpreter.GetError(), "");
    EXPECT_EQ(Sizes(interpreter), QVector<int>(14, 0).toList());
}

TEST(CustoInterpreter, FilesEachEntryInTheMapOfItsKind)
{
    const Json entries(QStringLiteral(R"({
        "B": true, "I": 4294967301, "N": -7, "D": 2.5, "S": "text",
        "L": {"strlist": ["a"]}, "C": {"rgb": [1, 2, 3], "zz": 1}, "R": {"border": [7, 7, 7, 7]},
        "F": %1, "P": {"panel": {"background": "p.png"}}, "W": {"widget": {"font": "F", "text": "S"}},
        "BT": {"button": {"font_mouseover": "F"}}, "CB": {"combo": {"values": ["15"]}},
        "LK": {"link": {"url": "S"}}, "O": {"abc": 1, "font": {}}, "O2": {"RGB": [1, 2, 3]}})")
                           .arg(QLatin1String(kFont)));
    const C_KVCustoInterpreter interpreter(entries.Entries());
    EXPECT_EQ(interpreter.GetError(), "");
    EXPECT_EQ(Sizes(interpreter), QList<int>({ 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2 }));

    EXPECT_TRUE(interpreter.GetBools().value("B"));
    // 2^32 + 5 is filed as its low 32 bits.
    EXPECT_EQ(interpreter.GetInts().value("I"), 5);
    EXPECT_EQ(interpreter.GetInts().value("N"), -7);
    EXPECT_EQ(interpreter.GetDoubles().value("D"), 2.5);
    EXPECT_EQ(interpreter.GetStrings().value("S"), "text");
    EXPECT_EQ(interpreter.GetStringLists().value("L").strlist(), QStringList({ "a" }));
    // The second member of a colour is ignored; the value is the member under the kind word.
    EXPECT_EQ(interpreter.GetColors().value("C").b(), 3);
    EXPECT_EQ(interpreter.GetColors().value("C").GetJSon(), entries.Entries().value("C")->GetObjectValue("rgb"));
    EXPECT_EQ(interpreter.GetBorders().value("R").rect(), QRect(7, 7, 7, 7));
    EXPECT_EQ(interpreter.GetFonts().value("F").font_name(), "Sans");
    bool present = false;
    EXPECT_EQ(interpreter.GetPanels().value("P").background(present), "p.png");
    EXPECT_EQ(interpreter.GetWidgets().value("W").text(present), "S");
    EXPECT_EQ(interpreter.GetButtons().value("BT").font_mouseover(present), "F");
    EXPECT_EQ(interpreter.GetCombos().value("CB").values(present), QStringList({ "15" }));
    EXPECT_EQ(interpreter.GetLinks().value("LK").url(present), "S");
    // Unknown kinds keep the whole entry node: the first member name decides, case-sensitively.
    EXPECT_EQ(interpreter.GetOtherObjects().value("O"), entries.Entries().value("O"));
    EXPECT_EQ(interpreter.GetOtherObjects().value("O2"), entries.Entries().value("O2"));
    EXPECT_TRUE(interpreter.GetColors().value("O2").GetJSon() == nullptr);
}

TEST(CustoInterpreter, UnknownKindsAreWarnedAboutAboveTheErrorLevel)
{
    const Json entries(R"({"O": {"abc": 1, "font": {}}, "X": 1})");
    {
        C_KVReportCapture capture;
        const C_KVCustoInterpreter interpreter(entries.Entries());
        EXPECT_EQ(interpreter.GetError(), "");
        ASSERT_EQ(capture.Lines().size(), 1);
        const C_KVReportCapture::Line line = capture.Lines().first();
        EXPECT_EQ(line.text, "C_KVCustoInterpreter::ParseAnObject() Warning : O is an unknown type");
        EXPECT_EQ(line.level, KVREPORT_PRIMARY);
        EXPECT_EQ(line.tag, 1u);
    }
    ErrorsOnlyCapture quiet;
    const C_KVCustoInterpreter interpreter(entries.Entries());
    EXPECT_EQ(interpreter.GetOtherObjects().size(), 1);
    EXPECT_TRUE(quiet.Lines().isEmpty());
}

TEST(CustoInterpreter, KeepsTheFirstProblemAndWhatWasFiledBeforeIt)
{
    const Json entries(R"({"A": 1, "B": [1, 2], "C": 2, "D": null})");
    const C_KVCustoInterpreter interpreter(entries.Entries());
    EXPECT_EQ(interpreter.GetError(), "B is an array - invalid type");
    EXPECT_EQ(interpreter.GetInts().keys(), QStringList({ "A" }));

    // A rejected value is not filed.
    const Json bad(R"({"A": {"rgb": [1, 2, 3]}, "B": {"rgb": [1, 2, 999]}})");
    const C_KVCustoInterpreter rejected(bad.Entries());
    EXPECT_EQ(rejected.GetError(), "B 999is not a rgb color in rgb array index 2");
    EXPECT_EQ(rejected.GetColors().keys(), QStringList({ "A" }));
}

TEST(CustoInterpreter, ReferencesResolveToFontAndStringEntriesOnly)
{
    struct Case {
        const char* entries;
        const char* expected;
    };
    const QString font = QLatin1String(kFont);
    const Case cases[] = {
        // Widgets are checked before buttons, combos and links, whatever their names.
        { R"({"A": {"button": {"font": "G"}}, "Z": {"widget": {"font": "H"}}})", "Z font H is missing" },
        { R"({"A": {"link": {"font": "G"}}, "Z": {"combo": {"font": "H"}}})", "Z font H is missing" },
        { R"({"A": {"link": {"font": "G"}}})", "A font G is missing" },
        // A button's mouse-over font is checked right after its own font.
        { R"({"F": %1, "A": {"button": {"font": "F", "font_mouseover": "M"}}, "B": {"button": {"font": "X"}}})",
            "A font mouseover M is missing" },
        // Fonts come first: the text references are then not looked at.
        { R"({"W": {"widget": {"font": "G", "text": "T"}}})", "W font G is missing" },
        { R"({"F": %1, "W": {"widget": {"font": "F", "text": "T"}}})", "W text T is missing" },
        // A text reference to an entry of another kind is missing too; so is a font that is a string.
        { R"({"T": 5, "W": {"widget": {"text": "T"}}})", "W text T is missing" },
        { R"({"F": "Sans", "W": {"widget": {"font": "F"}}})", "W font F is missing" },
        { R"({"T": "t", "A": {"combo": {"text": "T"}}, "B": {"link": {"text": "U"}}})", "B text U is missing" },
        { R"({"F": %1, "T": "t", "W": {"widget": {"font": "F", "text": "T"}}, "P": {"panel": {"font": "G"}}})", "" },
        { R"({"W": {"widget": {"visible": false}}})", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const QString text = QString::fromLatin1(c.entries);
        const Json entries(text.contains("%1") ? text.arg(font) : text);
        EXPECT_EQ(C_KVCustoInterpreter(entries.Entries()).GetError(), c.expected);
    }
}
