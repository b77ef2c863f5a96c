/*
 * Checks the text envelope in front of a stored object: "type=N", then "|ver=M|" when the version
 * is not 0, then the object's own text. Writing is compared with text built by hand, and reading
 * covers a look at the type alone as well as the step that strips the header from its argument.
 * The last test registers a builder for a type and lets the factory choose it by the envelope.
 * Builders sit in a shared registry, so that test removes its own again.
 */
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"

#include <gtest/gtest.h>

#include <ostream>

// Googletest finds this by the argument's type, so it must stay outside the unnamed namespace,
// next to the global QString. Failures then show readable text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

TEST(Serialize, Envelope)
{
    // Version 0 leaves out the closing bar as well, so a caller that adds content must put the "|"
    // in itself, as C_Probe does below.
    EXPECT_EQ(C_KVSerialize::Serialize(KVTYPE_CONTAINER, 0), "type=18");
    EXPECT_EQ(C_KVSerialize::Serialize(KVTYPE_FILE, 1), "type=0|ver=1|");
    EXPECT_EQ(C_KVSerialize::Serialize(KVTYPE_CHILD_INFO, 0), "type=203");
    EXPECT_EQ(C_KVSerialize::Serialize(KVTYPE_BACKUP_INFO, 2), "type=25|ver=2|");
    // Written in place, the numbers read as QString::number writes them, signs and limits included.
    const int numbers[] = { 0, 7, 10, 99, 100, 2147483647, -1, -10, -2147483647 - 1 };
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    for (int type : numbers) {
        for (int version : numbers) {
            QString expected = "type=" + QString::number(type);
            if (version != 0)
                expected += "|ver=" + QString::number(version) + "|";
            // The leading "x" shows that the header is appended and existing text is kept.
            QString appended = "x";
            C_KVSerialize::AppendHeader(appended, static_cast<e_KVType>(type), version);
            EXPECT_EQ(appended, "x" + expected) << type << " " << version;
            EXPECT_EQ(C_KVSerialize::Serialize(static_cast<e_KVType>(type), version), expected);
        }
    }
}

// The text must begin with exactly "type=", in lower case and without a space before it, or the
// result is -5. A value that is no number reads as 0, which is also the value of KVTYPE_FILE.
TEST(Serialize, ExtractType)
{
    const struct {
        QString text;
        int type;
    } cases[] = {
        { "type=25", 25 },
        { "type=25|ver=1|#a=1|b|#;", 25 },
        { "type=18|/tmp/records", 18 },
        { "ver=1|type=25|", -5 },
        { "type=x|", 0 },
        { "type=|", 0 },
        { "Type=3|", -5 },
        { "", -5 },
        { "|type=3", -5 },
        { " type=3", -5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVSerialize::ExtractType(c.text), c.type) << c.text.toStdString();
}

// A bar after the type is required here, so "type=18" fails although ExtractType reads it. A
// version part counts only when a bar closes it: "ver=" alone stays in the rest, while "ver=x|" is
// removed and read as 0.
TEST(Serialize, ExtractString)
{
    const struct {
        QString text;
        bool ok;
        int type;
        int version;
        QString rest;
    } cases[] = {
        { "type=0|ver=1|#id=1|a|#;", true, 0, 1, "#id=1|a|#;" },
        { "type=18|ver=", true, 18, 0, "ver=" },
        { "type=18", false, -1, -1, "type=18" },
        { "type=18|/tmp/records", true, 18, 0, "/tmp/records" },
        { "type=18|", true, 18, 0, "" },
        { "type=203|12|4096", true, 203, 0, "12|4096" },
        { "type=2|ver=0|#a=1|b|#;", true, 2, 0, "#a=1|b|#;" },
        { "type=2|ver=x|rest", true, 2, 0, "rest" },
        { "type=2|Ver=1|rest", true, 2, 0, "Ver=1|rest" },
        { "ver=1|type=25|", false, -1, -1, "ver=1|type=25|" },
        { "", false, -1, -1, "" },
    };
    for (const auto& c : cases) {
        QString text = c.text;
        // Starting at -1 shows that a failed call writes neither the type nor the version; the
        // text stays whole too.
        e_KVType type = static_cast<e_KVType>(-1);
        int version = -1;
        EXPECT_EQ(C_KVSerialize::ExtractString(text, type, version), c.ok) << c.text.toStdString();
        EXPECT_EQ(static_cast<int>(type), c.type) << c.text.toStdString();
        EXPECT_EQ(version, c.version) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
}

TEST(Serialize, FluFormRoundTrip)
{
    C_KVFLU fields;
    fields.AddParam("id", "a");
    // The value contains the separators, so it can only be read back by its stated length. That
    // length is in UTF-8 bytes: "été|#;" has 6 characters but 8 bytes, hence "name=8".
    fields.AddParam("name", QString::fromUtf8("été|#;"));
    QString text = C_KVSerialize::Serialize(KVTYPE_FILE, 1) + fields.GetFLUString();
    EXPECT_EQ(text, QString::fromUtf8("type=0|ver=1|#id=1|a|#name=8|été|#;|#;"));
    EXPECT_EQ(C_KVSerialize::ExtractType(text), 0);

    e_KVType type;
    int version;
    // Takes the header off, so what is left in the text is the field string that SetFLUString
    // expects.
    ASSERT_TRUE(C_KVSerialize::ExtractString(text, type, version));
    EXPECT_EQ(type, KVTYPE_FILE);
    EXPECT_EQ(version, 1);
    C_KVFLU back;
    ASSERT_EQ(back.SetFLUString(text), KVNET_OK);
    EXPECT_EQ(back.GetParam("name"), QString::fromUtf8("été|#;"));
}

namespace {
// The smallest object the factory can build: it keeps whatever follows the header and writes it
// back unchanged.
class C_Probe : public I_KVSerialize
{
public:
    e_KVType GetType() const override { return KVTYPE_CHILD_INFO; }
    QString Serialize() const override { return C_KVSerialize::Serialize(GetType(), 0) + "|" + m_rest; }
    bool DeSerialize(QString& text) override
    {
        e_KVType type;
        int version;
        if (!C_KVSerialize::ExtractString(text, type, version) || type != GetType())
            return false;
        m_rest = text;
        return true;
    }
    QString m_rest;
};

// The caller owns the returned object. A text the probe refuses gives null, and the half-made
// object is deleted here.
I_KVSerialize* BuildProbe(QString& text)
{
    auto* probe = new C_Probe;
    if (!probe->DeSerialize(text)) {
        delete probe;
        return nullptr;
    }
    return probe;
}
} // namespace

TEST(Serialize, FactoryDispatchesOnTheEnvelopeType)
{
    C_KVSerialize::RegisterBuilder(KVTYPE_CHILD_INFO, &BuildProbe);
    QString text = "type=203|3|100";
    I_KVSerialize* object = nullptr;
    ASSERT_TRUE(C_KVSerialize::BuildOject(text, &object));
    // The caller's text is unchanged although the probe strips the header from the text it is
    // given.
    EXPECT_EQ(text, "type=203|3|100");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetType(), KVTYPE_CHILD_INFO);
    EXPECT_EQ(object->Serialize(), "type=203|3|100");
    delete object;

    // The first text does not begin with its type, the second has a type this test registers no
    // builder for, and the third has no bar, so the probe refuses it.
    for (QString refused : { QString("ver=1|type=203|"), QString("type=8|x"), QString("type=203") }) {
        // A pointer that is not null and is never followed, to show that a refusal resets it.
        object = reinterpret_cast<I_KVSerialize*>(1);
        EXPECT_FALSE(C_KVSerialize::BuildOject(refused, &object)) << refused.toStdString();
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_FALSE(C_KVSerialize::BuildOject(text, nullptr));
    C_KVSerialize::UnregisterBuilder(KVTYPE_CHILD_INFO);
}
