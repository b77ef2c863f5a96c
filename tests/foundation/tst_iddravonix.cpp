/*
 * Checks a four-byte identity, made of the letters K and V, an application number and a version,
 * as a number, a buffer and a pair of values, then two functions known from Windows C code. The
 * identity set for the process is shared state: the first test expects 0, so nothing may call
 * SetDravonixID() before it.
 */
#include "foundation/C_IDDravonix.h"
#include "foundation/KVShims.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(IDDravonix, ProcessIdentityStartsAtZeroThenHoldsTheSetIdentity)
{
    EXPECT_EQ(GetDravonixID(), 0);
    SetDravonixID(15, 0);
    C_IDDravonix id(GetDravonixID());
    EXPECT_TRUE(id.IsDravonix());
    EXPECT_EQ(id.GetApp(), 15);
    EXPECT_EQ(id.GetVersion(), 0);
    // The bytes lie from the lowest up: 'K', then 'V' shifted by 8, then 15 shifted by 16. Version
    // 0 adds nothing.
    EXPECT_EQ(GetDravonixID(), 'K' | ('V' << 8) | (15 << 16));
}

TEST(IDDravonix, ConstructorsAgree)
{
    C_IDDravonix made(6, 3);
    const unsigned char* bytes = made.GetBuffer();
    EXPECT_EQ(bytes[0], 'K');
    EXPECT_EQ(bytes[1], 'V');
    EXPECT_EQ(bytes[2], 6);
    EXPECT_EQ(bytes[3], 3);

    C_IDDravonix fromBuffer(bytes);
    EXPECT_EQ(fromBuffer.GetID(), made.GetID());
    EXPECT_EQ(fromBuffer.GetApp(), 6);
    EXPECT_EQ(fromBuffer.GetVersion(), 3);

    C_IDDravonix fromNumber(made.GetID());
    EXPECT_EQ(fromNumber.GetApp(), 6);
    EXPECT_EQ(fromNumber.GetVersion(), 3);
    EXPECT_TRUE(fromNumber.IsDravonix());

    C_IDDravonix empty;
    EXPECT_FALSE(empty.IsDravonix());
    EXPECT_EQ(empty.GetID(), 0);
}

TEST(IDDravonix, LettersAreCaseSensitiveAndOnlyLettersAreChecked)
{
    const struct {
        unsigned char bytes[4];
        bool identity;
    } cases[] = {
        { { 'K', 'V', 1, 1 }, true },
        { { 'K', 'v', 1, 1 }, false },
        { { 'k', 'V', 1, 1 }, false },
        { { 'K', 'V', 0, 0 }, true },
        { { 'V', 'K', 5, 4 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_IDDravonix(c.bytes).IsDravonix(), c.identity);
}

TEST(Shims, ZeroMemoryAndFopen)
{
    ZeroMemory(nullptr, 10);
    unsigned char buffer[4] = { 1, 2, 3, 4 };
    ZeroMemory(buffer, 0);
    EXPECT_EQ(buffer[0], 1);
    // Clearing three of the four bytes shows that the length is respected: the 4 behind them
    // stays.
    ZeroMemory(buffer, 3);
    EXPECT_EQ(buffer[0] + buffer[1] + buffer[2], 0);
    EXPECT_EQ(buffer[3], 4);

    EXPECT_EQ(fopen_s(nullptr, "/nonexistent", "r"), 1);
    // Starts non-null, so that null after the failed open proves the call wrote it. The return
    // value is 0 even so: the stream tells of the failure.
    FILE* stream = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(fopen_s(&stream, "/nonexistent/dir/file", "r"), 0);
    EXPECT_EQ(stream, nullptr);

    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/f").toUtf8();
    EXPECT_EQ(fopen_s(&stream, path.constData(), "w"), 0);
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
}
