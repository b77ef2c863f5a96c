/*
 * Pins down the byte form of a command and the way it is read back. Tests build a command with
 * AddParam and the identifier setters, compare its buffer with expected bytes, then parse that
 * buffer into a second command and compare the parameters. Others start from a valid header,
 * damage it or append broken parameters, and check what is refused, what is still accepted and
 * which error is logged. The rest covers copying, comparison, the cancel byte, the text form for
 * logs, objects rebuilt through the serialisation factory, and the installed maker of commands.
 * The application identity is set before each test because it is part of the header.
 */
#include "core/command/C_KVCommand.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVSerialize.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTestLayers.h"

#include <QByteArray>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {
// Makes a deep copy, so the result stays as it was when the command grows or changes later.
QByteArray Bytes(C_KVCommand& command)
{
    return QByteArray(reinterpret_cast<const char*>(command.GetBuffer()), int(command.GetBufferSize()));
}

// Starting at 33 skips the header and leaves the parameters; 38 also skips the type byte and the
// four length bytes of a binary parameter.
QByteArray Tail(C_KVCommand& command, int from)
{
    return Bytes(command).mid(from);
}

// Lets the class build a valid header, which tests then damage or extend. The identity must
// already be set, since it is written into the header on creation.
QByteArray Header(uint32_t id)
{
    C_KVCommand command(id);
    return Bytes(command);
}

// The messages contain accented letters, so the text is decoded as UTF-8 before it is compared
// with the captured line.
QString ErrorLine(const char* text)
{
    return QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QString::fromUtf8(text);
}

// Stands at the front of the serialised text and is also the key under which the builder is
// registered; the two must agree for an object to be rebuilt.
const int kTestType = 9001;

// Smallest object that can travel as a parameter: its text is "type=9001|" followed by the value.
class C_TestObject : public I_KVSerialize
{
public:
    explicit C_TestObject(QString value = QString())
        : m_value(std::move(value))
    {
    }
    e_KVType GetType() const override { return static_cast<e_KVType>(kTestType); }
    QString Serialize() const override { return QStringLiteral("type=%1|%2").arg(kTestType).arg(m_value); }
    // Checks and removes only the prefix, so separators inside the value survive: "type=9001|a|b"
    // gives "a|b". With another prefix it returns false and keeps the old value.
    bool DeSerialize(QString& text) override
    {
        const QString prefix = QStringLiteral("type=%1|").arg(kTestType);
        if (!text.startsWith(prefix))
            return false;
        m_value = text.mid(prefix.size());
        return true;
    }
    QString m_value;
};

// Builder in the form the factory expects. The caller owns the returned object; on unreadable text
// the half-made one is deleted and null is returned.
I_KVSerialize* BuildTestObject(QString& text)
{
    auto* object = new C_TestObject;
    if (!object->DeSerialize(text)) {
        delete object;
        return nullptr;
    }
    return object;
}

class Command : public ::testing::Test
{
protected:
    // The values 15 and 0 become bytes 2 and 3 of every header, so the expected bytes depend on
    // them.
    void SetUp() override { SetDravonixID(15, 0); }
};
} // namespace

TEST_F(Command, NewCommandIsAHeaderOnly)
{
    C_KVCommand command(10250);
    // The header takes 2 bytes of letters, 2 of identity, 1 for cancelling, 4 for the command and
    // 3 times 8 for receiver, connection and transaction, together 33.
    ASSERT_EQ(command.GetBufferSize(), 33u);
    EXPECT_EQ(command.GetCapacity(), 512u);
    EXPECT_EQ(command.GetNbParam(), 0u);
    EXPECT_EQ(command.GetCommandID(), 10250u);
    EXPECT_FALSE(command.IsCancel());
    // The length 9 is given because the literal contains zero bytes and would otherwise end at the
    // first one. 10250 is 0x280A, hence the last two bytes; the 24 zeros are the unset
    // identifiers.
    const QByteArray expected = QByteArray("KV\x0f\x00\x00\x00\x00\x28\x0a", 9) + QByteArray(24, '\0');
    EXPECT_EQ(Bytes(command).toHex(), expected.toHex());
}

TEST_F(Command, HeaderFieldsAreBigEndianAndSurviveReinit)
{
    C_KVCommand command(10001);
    command.SetReceiverID(0x0102030405060708ULL);
    command.SetConnectID(0x1112131415161718ULL);
    command.SetTransactionID(0x2122232425262728ULL);
    // Added before the identifier changes, to show that ChangeCommandID rewrites its four bytes in
    // place and leaves the parameters alone.
    command.AddParam(uint32_t(3));
    command.ChangeCommandID(0xA0B0C0D0u);
    // The 28 bytes from offset 5 are the command in 4 bytes and then receiver, connection and
    // transaction in 8 each, all with the highest byte first.
    EXPECT_EQ(
        Bytes(command).mid(5, 28).toHex(), QByteArray("a0b0c0d0010203040506070811121314151617182122232425262728"));
    EXPECT_EQ(command.GetCommandID(), 0xA0B0C0D0u);
    EXPECT_EQ(command.GetNbParam(), 1u);

    // Re-initialising starts a new parameter list but keeps the three identifiers.
    command.Init(10002);
    EXPECT_EQ(command.GetNbParam(), 0u);
    EXPECT_EQ(command.GetBufferSize(), 33u);
    EXPECT_EQ(
        Bytes(command).mid(5, 28).toHex(), QByteArray("00002712010203040506070811121314151617182122232425262728"));
}

TEST_F(Command, EachParameterTypeHasItsEncoding)
{
    const unsigned char raw[] = { 0xDE, 0xAD, 0xBE };
    // A writable array decays to char*, not const char*. It must be taken as text too and not slip
    // into the bool form.
    char mutableText[] = "xy";
    const double one = 1.0;
    // A double is stored as it lies in memory, unlike the integers, so the expected bytes are
    // taken from this machine instead of being written out.
    QByteArray oneBytes(reinterpret_cast<const char*>(&one), 8);
    const struct {
        const char* name;
        // The static type of the argument picks the AddParam form and with it the type byte, which
        // is why the rows cast their values.
        std::function<void(C_KVCommand&)> add;
        // What follows the header: the type byte, for binary data a four-byte length, then the
        // value. Text ends with a zero byte, and null text or a null object is written as an empty
        // text.
        QByteArray bytes;
        unsigned char type;
        // Counts the value without its type byte. Text includes the closing zero, so "abc" has 4;
        // binary data leaves out the length field, so three bytes have 3.
        uint32_t size;
    } cases[] = {
        { "int16", [](C_KVCommand& c) { c.AddParam(int16_t(-2)); }, QByteArray::fromHex("01fffe"), 1, 2 },
        { "uint16", [](C_KVCommand& c) { c.AddParam(uint16_t(0x1234)); }, QByteArray::fromHex("021234"), 2, 2 },
        { "int32", [](C_KVCommand& c) { c.AddParam(int32_t(-1)); }, QByteArray::fromHex("03ffffffff"), 3, 4 },
        { "uint32", [](C_KVCommand& c) { c.AddParam(uint32_t(0x01020304)); }, QByteArray::fromHex("0401020304"), 4, 4 },
        { "int64", [](C_KVCommand& c) { c.AddParam(int64_t(-2)); }, QByteArray::fromHex("05fffffffffffffffe"), 5, 8 },
        { "uint64", [](C_KVCommand& c) { c.AddParam(uint64_t(1)); }, QByteArray::fromHex("060000000000000001"), 6, 8 },
        { "bool true", [](C_KVCommand& c) { c.AddParam(true); }, QByteArray::fromHex("0701"), 7, 1 },
        { "bool false", [](C_KVCommand& c) { c.AddParam(false); }, QByteArray::fromHex("0700"), 7, 1 },
        { "const char*", [](C_KVCommand& c) { c.AddParam("abc"); }, QByteArray::fromHex("0861626300"), 8, 4 },
        { "char*", [&](C_KVCommand& c) { c.AddParam(mutableText); }, QByteArray::fromHex("08787900"), 8, 3 },
        { "null text", [](C_KVCommand& c) { c.AddParam(static_cast<const char*>(nullptr)); },
            QByteArray::fromHex("0800"), 8, 1 },
        { "QString as UTF-8", [](C_KVCommand& c) { c.AddParam(QString::fromUtf8("é")); },
            QByteArray::fromHex("08c3a900"), 8, 3 },
        { "QString cut at a zero", [](C_KVCommand& c) { c.AddParam(QString::fromLatin1("a\0b", 3)); },
            QByteArray::fromHex("086100"), 8, 2 },
        { "object",
            [](C_KVCommand& c) {
                // Gives "type=9001|v", 11 characters. With the closing zero the size is 12, and
                // with the type byte in front 13 bytes are written. Objects share type 8 with
                // text.
                C_TestObject o("v");
                c.AddParam(&o);
            },
            QByteArray("\x08type=9001|v\x00", 13), 8, 12 },
        { "null object", [](C_KVCommand& c) { c.AddParam(static_cast<const I_KVSerialize*>(nullptr)); },
            QByteArray::fromHex("0800"), 8, 1 },
        { "bytes", [&](C_KVCommand& c) { c.AddParam(raw, 3); }, QByteArray::fromHex("0900000003deadbe"), 9, 3 },
        { "no bytes", [](C_KVCommand& c) { c.AddParam(static_cast<const unsigned char*>(nullptr), 5); },
            QByteArray::fromHex("0900000000"), 9, 0 },
        { "double in native order", [](C_KVCommand& c) { c.AddParam(1.0); }, QByteArray("\x0a") + oneBytes, 10, 8 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        C_KVCommand command(10008);
        test.add(command);
        EXPECT_EQ(Tail(command, 33).toHex(), test.bytes.toHex());
        EXPECT_EQ(command.GetBufferSize(), 33u + uint32_t(test.bytes.size()));
        ASSERT_EQ(command.GetNbParam(), 1u);
        EXPECT_EQ(command.GetParamType(0), test.type);
        EXPECT_EQ(command.GetParamSize(0), test.size);

        // The parameter list is not stored in the buffer; it is found again by walking the bytes,
        // and has to match the one kept while adding.
        C_KVCommand read(command.GetBuffer(), command.GetBufferSize());
        ASSERT_EQ(read.GetNbParam(), 1u);
        EXPECT_EQ(read.GetParamType(0), test.type);
        EXPECT_EQ(read.GetParamSize(0), test.size);
    }
}

TEST_F(Command, CapacityDoublesToTheNeededSize)
{
    const QByteArray data(2000, 'x');
    const struct {
        int bytes;
        // Header and binary prefix take 38 bytes, so 474 bytes of data fill 512 exactly and 475
        // need 513, which doubles the capacity to 1024. For 2000 bytes, 2038 are needed and 512 is
        // doubled twice to 2048.
        uint32_t capacity;
    } cases[] = { { 400, 512 }, { 474, 512 }, { 475, 1024 }, { 600, 1024 }, { 2000, 2048 } };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.bytes);
        C_KVCommand command(10009);
        command.AddParam(reinterpret_cast<const unsigned char*>(data.constData()), uint32_t(test.bytes));
        EXPECT_EQ(command.GetCapacity(), test.capacity);
        EXPECT_EQ(command.GetBufferSize(), 33u + 5u + uint32_t(test.bytes));
        EXPECT_EQ(Tail(command, 38), data.left(test.bytes));
    }

    // Growth of a read buffer starts from its exact size.
    C_KVCommand small(10009);
    // A command made from bytes reserves no spare room: its capacity is 33. Adding a 64-bit value
    // needs 9 more, and 42 is covered by one doubling to 66.
    C_KVCommand read(small.GetBuffer(), small.GetBufferSize());
    EXPECT_EQ(read.GetCapacity(), 33u);
    read.AddParam(uint64_t(1));
    EXPECT_EQ(read.GetCapacity(), 66u);
    EXPECT_EQ(Tail(read, 33).toHex(), QByteArray("060000000000000001"));
}

TEST_F(Command, BytesReadBackIntoTheSameCommand)
{
    const unsigned char raw[] = { 0, 1, 2, 0, 255 };
    C_KVCommand sent(10096);
    // Extreme values show that no byte is lost or sign-extended on the way, in the identifiers as
    // well as in the parameters.
    sent.SetReceiverID(std::numeric_limits<uint64_t>::max());
    sent.SetConnectID(42);
    sent.SetTransactionID(0x8000000000000001ULL);
    sent.AddParam(uint32_t(0xFFFFFFFF));
    sent.AddParam(std::numeric_limits<uint64_t>::max());
    sent.AddParam(uint16_t(65535));
    sent.AddParam(int16_t(-32768));
    sent.AddParam(std::numeric_limits<int32_t>::min());
    sent.AddParam(std::numeric_limits<int64_t>::min());
    // Has an exact binary form, so it can be compared for equality after the round trip.
    sent.AddParam(-0.125);
    sent.AddParam(true);
    sent.AddParam(QString::fromUtf8("Données"));
    sent.AddParam("");
    sent.AddParam(raw, sizeof raw);
    // The length 0 is written although the pointer is valid; the parameter still exists and must
    // be counted.
    sent.AddParam(raw, 0);
    // Set after the parameters: it changes one header byte and moves nothing.
    sent.SetCancel(3);

    C_KVCommand read(sent.GetBuffer(), sent.GetBufferSize());
    EXPECT_EQ(Bytes(read), Bytes(sent));
    EXPECT_TRUE(read.IsSame(&sent));
    EXPECT_TRUE(sent.IsSame(&read));
    EXPECT_EQ(read.GetCommandID(), 10096u);
    EXPECT_EQ(read.GetReceiverID(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(read.GetConnectID(), 42u);
    EXPECT_EQ(read.GetTransactionID(), 0x8000000000000001ULL);
    EXPECT_TRUE(read.IsCancel());
    EXPECT_EQ(read.GetCodeCancel(), 3);
    // Twelve parameters were added, the empty text and the empty binary data included.
    ASSERT_EQ(read.GetNbParam(), 12u);
    for (unsigned int i = 0; i < 12; ++i) {
        EXPECT_EQ(read.GetParamType(i), sent.GetParamType(i)) << i;
        EXPECT_EQ(read.GetParamSize(i), sent.GetParamSize(i)) << i;
    }

    uint32_t u32 = 0;
    uint64_t u64 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    double d = 0;
    bool b = false;
    QString text;
    ASSERT_TRUE(read.GetParam(0, &u32));
    ASSERT_TRUE(read.GetParam(1, &u64));
    ASSERT_TRUE(read.GetParam(2, &u16));
    ASSERT_TRUE(read.GetParam(3, &i16));
    ASSERT_TRUE(read.GetParam(4, &i32));
    ASSERT_TRUE(read.GetParam(5, &i64));
    ASSERT_TRUE(read.GetParam(6, &d));
    ASSERT_TRUE(read.GetParam(7, &b));
    ASSERT_TRUE(read.GetParam(8, &text));
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(u16, 65535);
    EXPECT_EQ(i16, -32768);
    EXPECT_EQ(i32, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(d, -0.125);
    EXPECT_TRUE(b);
    EXPECT_EQ(text, QString::fromUtf8("Données"));

    // This form of GetParam allocates the text with new[] and hands it to the caller, so it is put
    // into an owner at once.
    char* chars = nullptr;
    ASSERT_TRUE(read.GetParam(8, &chars));
    std::unique_ptr<char[]> ownedChars(chars);
    EXPECT_STREQ(chars, "Données");
    ASSERT_TRUE(read.GetParam(9, &text));
    EXPECT_TRUE(text.isEmpty());

    unsigned char* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(read.GetParam(10, &bytes, &length));
    std::unique_ptr<unsigned char[]> ownedBytes(bytes);
    ASSERT_EQ(length, sizeof raw);
    EXPECT_EQ(std::memcmp(bytes, raw, sizeof raw), 0);
    // Overwrites the pointer of the previous read; that memory already belongs to ownedBytes.
    // Reading zero bytes succeeds with length 0.
    ASSERT_TRUE(read.GetParam(11, &bytes, &length));
    std::unique_ptr<unsigned char[]> ownedEmpty(bytes);
    EXPECT_EQ(length, 0u);

    // A text that begins with U+FEFF (a file name may) keeps it.
    C_KVCommand marked(10096);
    // Decoding UTF-8 with Qt can drop a leading byte order mark, which would change the name.
    marked.AddParam(QString(QChar(0xFEFF)) + "name");
    ASSERT_TRUE(marked.GetParam(0, &text));
    EXPECT_EQ(text, QString(QChar(0xFEFF)) + "name");
}

TEST_F(Command, CopiesAreIndependent)
{
    C_KVCommand original(10020);
    original.AddParam("one");
    C_KVCommand copy(original);
    C_KVCommand assigned;
    // Assignment into a default command must take over the buffer and the parameter list just as
    // the copy constructor does.
    assigned = original;
    original.AddParam("two");
    original.SetReceiverID(9);
    // The original has meanwhile gained a parameter and a receiver. Either copy still shows the
    // old state and can grow by itself, which it could not if it shared the buffer.
    for (C_KVCommand* other : { &copy, &assigned }) {
        EXPECT_EQ(other->GetNbParam(), 1u);
        EXPECT_EQ(other->GetReceiverID(), 0u);
        QString text;
        ASSERT_TRUE(other->GetParam(0, &text));
        EXPECT_EQ(text, "one");
        other->AddParam("three");
        EXPECT_EQ(other->GetNbParam(), 2u);
    }
    EXPECT_EQ(original.GetNbParam(), 2u);
    EXPECT_EQ(copy.ToString(), "ID:10020 CHAR:one CHAR:three ");
}

TEST_F(Command, ParametersReadOnlyAsTheirOwnType)
{
    C_KVCommand command(10010);
    command.AddParam(uint32_t(7));
    // The value 99 shows that a refused read leaves the caller's variable alone. There is no
    // conversion: 7 would fit an int32 or a uint64, but the stored type differs.
    int32_t asSigned = 99;
    EXPECT_FALSE(command.GetParam(0, &asSigned));
    EXPECT_EQ(asSigned, 99);
    uint64_t wider = 99;
    EXPECT_FALSE(command.GetParam(0, &wider));
    uint32_t value = 0;
    EXPECT_TRUE(command.GetParam(0, &value));
    EXPECT_EQ(value, 7u);
    // Index 1 is past the last parameter, which is refused like a wrong type.
    EXPECT_FALSE(command.GetParam(1, &value));
    EXPECT_EQ(value, 7u);

    command.AddParam("text");
    unsigned char* bytes = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(command.GetParam(1, &bytes, &length));
    EXPECT_EQ(bytes, nullptr);
    QString text;
    EXPECT_FALSE(command.GetParam(0, &text));
    EXPECT_TRUE(text.isNull());
}

TEST_F(Command, ObjectParametersAreRebuiltThroughTheFactory)
{
    // The registration belongs to the whole process, so the builder is taken out again at the end.
    C_KVSerialize::RegisterBuilder(kTestType, &BuildTestObject);
    C_KVCommand command(10221);
    C_TestObject sent("payload|with separator");
    command.AddParam(&sent);
    command.AddParam(static_cast<const I_KVSerialize*>(nullptr));
    // Text and objects have the same type byte, so a text can be asked for as an object. For type
    // 77 there is no builder, and the read fails.
    command.AddParam("type=77|unknown");
    command.AddParam(uint32_t(1));

    C_KVCommand read(command.GetBuffer(), command.GetBufferSize());
    I_KVSerialize* object = nullptr;
    ASSERT_TRUE(read.GetParam(0, &object));
    std::unique_ptr<I_KVSerialize> owned(object);
    // The cast in the next check is only valid once the type is known to be the test's own.
    ASSERT_EQ(object->GetType(), kTestType);
    EXPECT_EQ(static_cast<C_TestObject*>(object)->m_value, "payload|with separator");

    // In turn a null object stored as empty text, a text of an unknown type, a number, and an
    // index past the end. None may leave a pointer behind.
    for (unsigned int index : { 1u, 2u, 3u, 4u }) {
        I_KVSerialize* none = nullptr;
        EXPECT_FALSE(read.GetParam(index, &none)) << index;
        EXPECT_EQ(none, nullptr);
    }
    C_KVSerialize::UnregisterBuilder(kTestType);
}

TEST_F(Command, RefusedBuffersAreLoggedAndKeepTheIdentifiers)
{
    QByteArray lowerCase = Header(10001);
    // The two letters at the front are compared by case, so "kv" is refused.
    lowerCase[0] = 'k';
    lowerCase[1] = 'v';
    QByteArray noIdentity = Header(10001);
    // A zero in place of the first letter is enough to make the header invalid.
    noIdentity[0] = 0;
    const struct {
        const char* name;
        QByteArray bytes;
        // The length is checked before the letters: 32 bytes, one less than a header, give the
        // size error although the letters are right.
        const char* error;
    } cases[] = {
        { "empty", QByteArray(), "Reception d'un buffer de taille invalide" },
        { "32 bytes", Header(10001).left(32), "Reception d'un buffer de taille invalide" },
        { "lower-case letters", lowerCase, "Entête de buffer invalide" },
        { "identity never set", noIdentity, "Entête de buffer invalide" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        C_KVReportCapture capture;
        // Holds identifiers before the bad buffer arrives, which shows that a failed Init leaves
        // them as they were, while the buffer size becomes that of the refused bytes.
        C_KVCommand command(10500);
        command.SetReceiverID(5);
        EXPECT_FALSE(
            command.Init(reinterpret_cast<const unsigned char*>(test.bytes.constData()), uint32_t(test.bytes.size())));
        EXPECT_EQ(command.GetNbParam(), 0u);
        EXPECT_EQ(command.GetCommandID(), 10500u);
        EXPECT_EQ(command.GetReceiverID(), 5u);
        EXPECT_EQ(command.GetBufferSize(), uint32_t(test.bytes.size()));
        // Taken before the second command is built from the same bytes, so that its report is not
        // counted here.
        const auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].text, ErrorLine(test.error));
        EXPECT_EQ(lines[0].level, KVREPORT_ERROR);
        EXPECT_EQ(lines[0].tag, 2048u);

        // A constructor cannot return false, so a command identifier of 0 is what tells the caller
        // of a refusal.
        C_KVCommand fresh(reinterpret_cast<const unsigned char*>(test.bytes.constData()), uint32_t(test.bytes.size()));
        EXPECT_EQ(fresh.GetCommandID(), 0u);
    }

    C_KVReportCapture capture;
    C_KVCommand nullBytes;
    // With a null pointer the stated 40 bytes are ignored and the size becomes 0.
    EXPECT_FALSE(nullBytes.Init(nullptr, 40));
    EXPECT_EQ(nullBytes.GetBufferSize(), 0u);

    // Only the two letters are checked: another application code and version are accepted.
    QByteArray other = Header(10003);
    other[2] = 6;
    other[3] = 9;
    C_KVCommand accepted(reinterpret_cast<const unsigned char*>(other.constData()), uint32_t(other.size()));
    EXPECT_EQ(accepted.GetCommandID(), 10003u);
    EXPECT_EQ(accepted.GetNbParam(), 0u);
    // The one line comes from the null buffer; the accepted one adds none.
    EXPECT_EQ(capture.Lines().size(), 1);
}

TEST_F(Command, MalformedParametersAreLoggedButTheBufferIsAccepted)
{
    // Init accepts the buffer in every row, since the header is intact. Parsing records what it
    // finds: an unfinished value is listed with size 0, and an unknown type byte takes up one byte
    // with size 0 while the walk continues. Thus 00 0b 07 01 ff gives four parameters, the bool
    // among them intact.
    const struct {
        const char* name;
        QByteArray params;
        // Type and recorded size of every parameter found.
        QList<QPair<int, int>> found;
        // Null where nothing may be logged: cut fixed values and unknown types are recorded
        // silently, while broken text and binary data report an error.
        const char* error;
    } cases[] = {
        { "text without zero byte", QByteArray::fromHex("040000000708616263"), { { 4, 4 }, { 8, 0 } },
            "COMMANDE : Chaine sans caractere terminateur trouvé" },
        { "binary without length", QByteArray::fromHex("09000000"), { { 9, 0 } },
            "COMMANDE : Données binaires sans taille spécifiée" },
        { "binary longer than the buffer", QByteArray::fromHex("0900000004010203"), { { 9, 0 } },
            "COMMANDE : Données binaire de taille superieur au buffer" },
        { "fixed value cut short", QByteArray::fromHex("01000205000000"), { { 1, 2 }, { 5, 0 } }, nullptr },
        { "type byte last", QByteArray::fromHex("070104"), { { 7, 1 }, { 4, 0 } }, nullptr },
        { "text type byte last", QByteArray::fromHex("08"), { { 8, 0 } }, nullptr },
        { "invalid type bytes", QByteArray::fromHex("000b0701ff"), { { 0, 0 }, { 11, 0 }, { 7, 1 }, { 255, 0 } },
            nullptr },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QByteArray bytes = Header(10011) + test.params;
        C_KVReportCapture capture;
        C_KVCommand command;
        // Success here does not mean that each parameter is complete; a reader learns that from
        // GetParam.
        ASSERT_TRUE(command.Init(reinterpret_cast<const unsigned char*>(bytes.constData()), uint32_t(bytes.size())));
        EXPECT_EQ(command.GetCommandID(), 10011u);
        ASSERT_EQ(command.GetNbParam(), uint32_t(test.found.size()));
        for (int i = 0; i < test.found.size(); ++i) {
            EXPECT_EQ(command.GetParamType(i), test.found[i].first) << i;
            EXPECT_EQ(command.GetParamSize(i), uint32_t(test.found[i].second)) << i;
        }
        const auto lines = capture.Lines();
        if (test.error) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(lines[0].text, ErrorLine(test.error));
            EXPECT_EQ(lines[0].level, KVREPORT_ERROR);
            EXPECT_EQ(lines[0].tag, 2048u);
        } else {
            EXPECT_TRUE(lines.isEmpty());
        }
    }
}

TEST_F(Command, EmptyValuesReadSafely)
{
    // The text "abc" without its closing zero, recorded with size 0. It reads as an empty text and
    // the read succeeds.
    const QByteArray bytes = Header(10011) + QByteArray::fromHex("08616263");
    C_KVReportCapture capture;
    C_KVCommand command(reinterpret_cast<const unsigned char*>(bytes.constData()), uint32_t(bytes.size()));
    QString text = "x";
    EXPECT_TRUE(command.GetParam(0, &text));
    EXPECT_TRUE(text.isEmpty());
    char* chars = nullptr;
    // Even for an empty text the caller receives allocated memory that ends with a zero, not a
    // null pointer.
    ASSERT_TRUE(command.GetParam(0, &chars));
    std::unique_ptr<char[]> owned(chars);
    EXPECT_STREQ(chars, "");

    // A 64-bit value with one of its eight bytes. Unlike unfinished text, a fixed value that is
    // cut short cannot be read, and the log form shows ERR in its place.
    const QByteArray cut = Header(10011) + QByteArray::fromHex("0600");
    C_KVCommand fixed(reinterpret_cast<const unsigned char*>(cut.constData()), uint32_t(cut.size()));
    uint64_t value = 5;
    EXPECT_FALSE(fixed.GetParam(0, &value));
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(fixed.ToString(), "ID:10011 ERR ");
}

TEST_F(Command, CancelByteNeedsACommandIdentifier)
{
    // With command identifier 0 the cancel order is ignored and byte 4 stays 0.
    C_KVCommand none(0u);
    none.SetCancel(5);
    EXPECT_FALSE(none.IsCancel());
    EXPECT_EQ(none.GetBuffer()[4], 0);

    C_KVCommand restore(10096);
    restore.SetCancel(5);
    // The top bit of byte 4 marks the command as cancelled and the lower seven hold the code: 0x80
    // with 5 gives 0x85. A code of 0xFF is cut to 0x7F.
    EXPECT_EQ(restore.GetBuffer()[4], 0x85);
    EXPECT_TRUE(restore.IsCancel());
    EXPECT_EQ(restore.GetCodeCancel(), 5);
    restore.SetCancel(0xFF);
    EXPECT_EQ(restore.GetCodeCancel(), 0x7F);
    // Clears the mark and the code together, as the byte is 0 again.
    restore.SetNormal();
    EXPECT_FALSE(restore.IsCancel());
    EXPECT_EQ(restore.GetBuffer()[4], 0);
}

TEST_F(Command, IsSameComparesIdentifierParametersAndTail)
{
    // Each call gives a separate command with receiver 77, so every comparison below differs from
    // the base in just the point it tests.
    auto make = [](uint32_t id, uint32_t param) {
        auto command = std::make_unique<C_KVCommand>(id);
        command->SetReceiverID(77);
        command->AddParam(param);
        return command;
    };
    auto base = make(10054, 1);
    EXPECT_TRUE(base->IsSame(make(10054, 1).get()));
    EXPECT_FALSE(base->IsSame(make(10055, 1).get()));
    EXPECT_FALSE(base->IsSame(make(10054, 2).get()));
    EXPECT_FALSE(base->IsSame(nullptr));
    // Two commands with identifier 0 are not the same, even with equal parameters.
    EXPECT_FALSE(make(0, 1)->IsSame(make(0, 1).get()));

    auto cancelled = make(10054, 1);
    cancelled->SetCancel(1);
    // Byte 3 belongs to the identity and byte 4 to the cancel state. Neither counts: the same
    // order stays the same when it is cancelled or comes with another identity.
    cancelled->GetBuffer()[3] = 99;
    EXPECT_TRUE(base->IsSame(cancelled.get()));

    auto otherReceiver = make(10054, 1);
    // The receiver lies behind the command number, in the part that is compared.
    otherReceiver->SetReceiverID(78);
    EXPECT_FALSE(base->IsSame(otherReceiver.get()));

    auto moreParams = make(10054, 1);
    moreParams->AddParam(true);
    EXPECT_FALSE(base->IsSame(moreParams.get()));
}

TEST_F(Command, TextFormForLogs)
{
    const unsigned char raw[] = { 1, 2, 3 };
    // Exact spelling of the log form, blanks included: SHORT has no blank after it and a double
    // leaves no entry. Unsigned values of 32 and 64 bits and the command number are printed as
    // signed, so 0xFFFFFFFF reads -1 and 0x80000000 reads -2147483648.
    const struct {
        std::function<void(C_KVCommand&)> add;
        const char* text;
    } cases[] = {
        { [](C_KVCommand& c) {
             c.AddParam(uint32_t(7));
             c.AddParam("abc");
         },
            "ID:10250 ULONG32:7 CHAR:abc " },
        { [](C_KVCommand& c) {
             c.AddParam(2.5);
             c.AddParam(true);
         },
            "ID:10250 BOOL:True " },
        { [](C_KVCommand& c) {
             c.AddParam(int16_t(-3));
             c.AddParam(uint16_t(4));
         },
            "ID:10250 SHORT:-3USHORT:4 " },
        { [](C_KVCommand& c) {
             c.AddParam(int32_t(-5));
             c.AddParam(uint32_t(0xFFFFFFFF));
         },
            "ID:10250 LONG32:-5 ULONG32:-1 " },
        { [](C_KVCommand& c) {
             c.AddParam(int64_t(-6));
             c.AddParam(std::numeric_limits<uint64_t>::max());
         },
            "ID:10250 LONG64:-6 ULONG64:-1 " },
        { [&](C_KVCommand& c) {
             c.AddParam(false);
             c.AddParam(raw, 3);
             c.AddParam(QString());
         },
            "ID:10250 BOOL:False BIN[3] CHAR: " },
        { [](C_KVCommand& c) { c.ChangeCommandID(0x80000000u); }, "ID:-2147483648 " },
    };
    for (const auto& test : cases) {
        C_KVCommand command(10250);
        test.add(command);
        // Compares the whole string, so an added or missing blank fails too.
        EXPECT_EQ(command.ToString(), QString::fromUtf8(test.text));
    }
}

TEST_F(Command, MakerIsInstalledByTheCoreLayer)
{
    ASSERT_TRUE(kvtest::InstallCoreLayer());
    // KVNewCommand goes through whatever maker is installed and hands ownership to the caller.
    std::unique_ptr<I_KVCommand> made(KVNewCommand(10122));
    ASSERT_NE(made, nullptr);
    // The interface alone would not show which class was built, so the concrete type is checked.
    EXPECT_NE(dynamic_cast<C_KVCommand*>(made.get()), nullptr);
    EXPECT_EQ(made->GetCommandID(), 10122u);
    EXPECT_EQ(made->GetBufferSize(), 33u);

    // Without a maker the function returns null, so callers have to check it. Installing the layer
    // again brings commands back and leaves it in place for tests that follow.
    KVUninstallCoreParts();
    EXPECT_EQ(KVNewCommand(10122), nullptr);
    ASSERT_TRUE(kvtest::InstallCoreLayer());
    std::unique_ptr<I_KVCommand> again(KVNewCommand(10123));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCommandID(), 10123u);
}
