#include "sources/mail/C_KVMorkParser.h"

#include "tests/sources/mail/KVThunderbirdFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

const QByteArray kHeader = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n";

// A folder summary in the form the mail client writes: column and value dictionaries, the message
// table with literal and referenced sizes, a folder row, a group and a cut-and-replace row.
const QByteArray kSummary = kHeader
    + "< <(a=c)> // (f=iso-8859-1)\n"
      "  (80=ns:msg:db:row:scope:msgs:all)(81=subject)(82=sender)(86=date)\n"
      "  (87=size)(88=flags)(96=ns:msg:db:table:kind:msgs)(A1=numMsgs)>\n"
      "<(80=0)(81=Hello \\) world)(82=alice@example.org)(83=3E8)(84=caf$C3$A9)>\n"
      "{1:^80 {(k^96:c)(s=9)}\n"
      "  [0(^81^81)(^82^82)(^87=1F4)(^88=1)]\n"
      "  [1F4(^81=Second)(^82=bob@example.org)(^87^83)]}\n"
      "[1:^9F(^A1=2)]\n"
      "@$${2{@\n"
      "{1:^80 [-1F4(^87=200)] [5DC(^81=Third \\\n  line)(^87=A)]}\n"
      "@$$}2}@\n";

// An address book: the personal table and the deleted-cards table told apart by their kinds.
const QByteArray kAddressBook = kHeader
    + "< <(a=c)>\n"
      "  (80=ns:addrbk:db:row:scope:card:all)(81=ns:addrbk:db:row:scope:list:all)\n"
      "  (82=ns:addrbk:db:row:scope:data:all)(83=FirstName)(84=LastName)(85=PrimaryEmail)\n"
      "  (9A=ns:addrbk:db:table:kind:pab)(9B=ns:addrbk:db:table:kind:deleted)>\n"
      "<(90=Jean)(91=Dupont)(92=jean@example.org)>\n"
      "{1:^80 {(k^9A:c)(s=9)}\n"
      "  [1(^83^90)(^84^91)(^85^92)]\n"
      "  [2(^83=Marie)(^84=Curie)]}\n"
      "{2:^80 {(k^9B:c)(s=9)} [3(^83=Gone)]}\n"
      "@$${3{@\n"
      "<(93=Paul)>[4(^83^93)]\n"
      "@$$}3}@\n";

class MorkFiles : public ::testing::Test
{
protected:
    QString Write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("file.msf"));
        // A new file each time: truncating one in place makes some file systems flush it on close.
        QFile::remove(path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    // A reader over the header and the body; the reader is the test's.
    std::unique_ptr<C_KVMorkParser> Read(const QByteArray& body, bool* opened = nullptr)
    {
        auto parser = std::make_unique<C_KVMorkParser>(0x80);
        const bool ok = parser->Open(Write(kHeader + body));
        if (opened)
            *opened = ok;
        return parser;
    }

    QTemporaryDir m_dir;
};

std::vector<std::pair<unsigned long long, unsigned long long>> Items(C_KVMorkParser& parser)
{
    std::vector<std::pair<unsigned long long, unsigned long long>> items;
    if (const std::vector<st_mailItem>* list = parser.GetMailsItems())
        for (const st_mailItem& item : *list)
            items.emplace_back(item.offset, item.size);
    return items;
}

using t_Items = std::vector<std::pair<unsigned long long, unsigned long long>>;

} // namespace

TEST_F(MorkFiles, OpenTellsWhyAFileIsRefused)
{
    struct Case {
        const char* name;
        QByteArray content;
        bool opened;
        int error;
    };
    const Case cases[] = {
        { "header only", kHeader, true, 0 },
        { "header without a line end", kHeader.trimmed(), true, 0 },
        { "no header", "// <!-- <mdb:mork:z v=\"1.3\"/> -->\n", false, 2 },
        { "header on the second line", "\n" + kHeader, false, 2 },
        // Parsing starts at byte 33, inside a header that three bytes pushed along.
        { "byte-order mark", "\xEF\xBB\xBF" + kHeader, false, 3 },
        { "stray byte at top level", kHeader + "  x", false, 3 },
        { "a lone slash", kHeader + "/ not a comment", false, 0 },
        { "a lone slash in a dictionary", kHeader + "<(80=a) / >", false, 0 },
        { "a stray byte inside a row", kHeader + "[1(^80=a) x]", false, 0 },
        { "a construct cut by the end", kHeader + "{1:^80 [5(^87=1", true, 0 },
        // NUL ends the top level with success; what follows is never read.
        { "NUL at top level", kHeader + QByteArray("[1(^87=2)]\0 x x", 15), true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_KVMorkParser parser(0x80);
        EXPECT_EQ(parser.Open(Write(c.content)), c.opened);
        EXPECT_EQ(parser.Error(), c.error);
    }

    C_KVMorkParser missing(0x80);
    EXPECT_FALSE(missing.Open(m_dir.filePath(QStringLiteral("absent.msf"))));
    EXPECT_EQ(missing.Error(), 1);

    bool opened = false;
    auto empty = Read(QByteArray(), &opened);
    EXPECT_TRUE(opened);
    EXPECT_EQ(empty->GetTables(0x80), nullptr);
    EXPECT_EQ(empty->GetMailsItems(), nullptr);
    EXPECT_EQ(empty->GetAllNonEmptyTables(0x80, 0x80), nullptr);
}

TEST_F(MorkFiles, DictionariesAndCellsDecodeTheirText)
{
    auto parser = Read("< <(a=c)> (87=size)(88=with\\)paren)>\n"
                       "<(A0=$C3$A9t$C3$A9)(A1=ab$zzcd)(A2=back\\\\slash)(A3=two\\\r\n lines)(A4=lf\\\ncr)"
                       "(A5=)(A6=x=y)(A7=$00hidden)(A8=one\\\n\rtwo)>\n"
                       "{1:^80 [5(^83=lit)(^84^AB)(^85=a^b)]}");
    EXPECT_EQ(parser->GetColumn(0x87), QStringLiteral("size"));
    EXPECT_EQ(parser->GetColumn(0x88), QStringLiteral("with)paren"));
    EXPECT_EQ(parser->GetValue(0xA0), QString::fromUtf8("été"));
    // A "$" before two non-hex characters is a zero byte, which ends the text.
    EXPECT_EQ(parser->GetValue(0xA1), QStringLiteral("ab"));
    EXPECT_EQ(parser->GetValue(0xA2), QStringLiteral("back\\slash"));
    // A backslash before a line end drops both; the next line's characters all stay.
    EXPECT_EQ(parser->GetValue(0xA3), QStringLiteral("two lines"));
    EXPECT_EQ(parser->GetValue(0xA4), QStringLiteral("lfcr"));
    EXPECT_EQ(parser->GetValue(0xA8), QStringLiteral("onetwo"));
    EXPECT_EQ(parser->GetValue(0xA6), QStringLiteral("x=y"));
    // Empty texts are not entered at all.
    EXPECT_EQ(parser->GetValue(0xA5), QString());
    EXPECT_EQ(parser->GetValue(0xA7), QString());
    EXPECT_EQ(parser->GetValue(0x99), QString());
    EXPECT_EQ(parser->IsInColumnDict(QStringLiteral("size")), 0x87);
    EXPECT_EQ(parser->IsInColumnDict(QStringLiteral("absent")), -1);

    // A literal gets the first literal id and its text; a second "^" makes a reference.
    const C_KVMorkParser::t_Tables* tables = parser->GetTables(0x80);
    ASSERT_NE(tables, nullptr);
    const C_KVMorkParser::t_Rows* rows = C_KVMorkParser::GetRows(0x80, tables->at(1));
    ASSERT_NE(rows, nullptr);
    const C_KVMorkParser::t_Cells& cells = rows->at(5);
    EXPECT_EQ(cells.at(0x83), 0x7FFFFFFE);
    EXPECT_EQ(parser->GetValue(0x7FFFFFFE), QStringLiteral("lit"));
    EXPECT_EQ(cells.at(0x84), 0xAB);
    // A "^" after the "=" still turns the literal into a reference to the whole text.
    EXPECT_EQ(cells.at(0x85), 0xAB);

    // Literal ids are never offered to a writer of Mork text.
    EXPECT_EQ(parser->IsInValueDict(QStringLiteral("lit")), -1);
    EXPECT_EQ(parser->IsInValueDict(QStringLiteral("ab")), 0xA1);
    EXPECT_EQ(parser->IsInValueDict(QStringLiteral("x=y")), 0xA6);
    EXPECT_EQ(parser->MaxDictValues(), 0xA8);
    EXPECT_EQ(parser->MaxDictColumns(), 0x88);
    parser->AddToValueDict(0xB0, QStringLiteral("new"));
    EXPECT_EQ(parser->IsInValueDict(QStringLiteral("new")), 0xB0);
    EXPECT_EQ(parser->MaxDictValues(), 0xB0);
}

TEST_F(MorkFiles, MessagesSitWhereTheirStoreTokenSaysElseAtTheirRowId)
{
    struct Case {
        const char* name;
        QByteArray body;
        t_Items items;
    };
    const QByteArray columns = "< <(a=c)> (87=size)(B2=storeToken)>\n";
    const Case cases[] = {
        // Today's client numbers rows by message key and keeps the offset as decimal text.
        { "rows keyed 1, 2, 3 with their offsets",
            columns
                + "<(90=453)(91=931)>{1:^80 [1(^B2=0)(^87=1a2)]"
                  "[2(^B2^90)(^87=1bb)][3(^B2^91)(^87=8eb)]}",
            { { 0, 0x1a2 }, { 453, 0x1bb }, { 931, 0x8eb } } },
        { "keys need not follow the mbox", columns + "{1:^80 [1(^B2=900)(^87=1)][2(^B2=10)(^87=2)]}",
            { { 10, 2 }, { 900, 1 } } },
        { "two rows at one offset are one message", columns + "{1:^80 [1(^B2=10)(^87=1)][2(^B2=10)(^87=2)]}",
            { { 10, 1 } } },
        // An older profile writes no store token: its row ids are the offsets.
        { "no store token", columns + "{1:^80 [1A2B(^87=3E8)]}", { { 6699, 1000 } } },
        { "a store token that is no number", columns + "{1:^80 [1A2B(^B2=x1)(^87=3E8)]}", { { 6699, 1000 } } },
        { "a store token column of another name", "< <(a=c)> (87=size)(B2=other)>{1:^80 [5(^B2=77)(^87=1)]}",
            { { 5, 1 } } },
        // An mbox over 2 GiB, and one over 4 GiB.
        { "row ids beyond 31 bits", "{1:^80 [10(^87=5)][80000010(^87=6)][100000010(^87=7)]}",
            { { 0x10, 5 }, { 0x80000010ULL, 6 }, { 0x100000010ULL, 7 } } },
        { "store tokens beyond 32 bits", columns + "{1:^80 [1(^B2=0)(^87=5)][2(^B2=4294967312)(^87=6)]}",
            { { 0, 5 }, { 0x100000010ULL, 6 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = Read(c.body);
        EXPECT_EQ(Items(*parser), c.items);
    }

    // The thread tables of today's summaries count down from 0xFFFFFFFF; none folds into another.
    auto threads = Read("{FFFFFFFE:^80 {(k^97:c)(s=9)1:m } 1 }{FFFFFFFD:^80 2 }{1:^80 [1(^87=1)]}");
    ASSERT_NE(threads->GetTables(0x80), nullptr);
    EXPECT_EQ(threads->GetTables(0x80)->count(0xFFFFFFFELL), 1u);
    EXPECT_EQ(threads->GetTables(0x80)->count(0xFFFFFFFDLL), 1u);
    EXPECT_EQ(threads->GetTables(0x80)->count(0), 0u);
}

// Each summary Debian's Thunderbird wrote gives every message once, at the offset and with the size
// Thunderbird itself reports.
TEST_F(MorkFiles, TheRealClientsSummariesGiveItsOwnOffsets)
{
    for (const char* state : { "base", "compacted" }) {
        const C_ThunderbirdFixture fixture(QString::fromLatin1(state));
        ASSERT_FALSE(fixture.Messages().isEmpty()) << state;
        for (const QString& mbox : fixture.Mboxes()) {
            SCOPED_TRACE(std::string(state) + " " + mbox.toStdString());
            t_Items expected;
            for (const s_FixtureMessage& message : fixture.Messages())
                if (message.mbox == mbox)
                    expected.emplace_back(message.offset, message.size);
            std::sort(expected.begin(), expected.end());
            C_KVMorkParser parser(0x80);
            EXPECT_TRUE(parser.Open(fixture.Profile() + mbox + ".msf"));
            EXPECT_EQ(Items(parser), expected);
        }
    }
}

TEST_F(MorkFiles, TheMessageIndexComesFromTheSummary)
{
    struct Case {
        const char* name;
        QByteArray body;
        t_Items items;
    };
    const Case cases[] = {
        { "a row in a table", "{1:^80 [1A2B:^80(^87=3E8)]}", { { 6699, 1000 } } },
        { "the same row outside any table", "[1A2B:^80(^87=3E8)]", { { 6699, 1000 } } },
        { "a literal size that is no number", "{1:^80 [5(^87=zz)]}", { { 5, 0 } } },
        { "a referenced size", "<(90=10)>{1:^80 [5(^87^90)]}", { { 5, 16 } } },
        { "rows without a size give nothing", "{1:^80 [5(^81=a)][6(^87=1)]}", { { 6, 1 } } },
        { "the earlier table keeps a shared row", "{2:^80 [5(^87=20)][7(^87=30)]}{1:^80 [5(^87=10)][6(^87=11)]}",
            { { 5, 16 }, { 6, 17 }, { 7, 48 } } },
        { "other scopes are not messages", "{1:^81 [5(^87=1)]}{1:^80 [6:^9F(^87=1)]}", {} },
        // A row written twice is merged cell by cell, a leading "-" included.
        { "cut and replace merges", "{1:^80 [5(^81=a)(^87=1)] [-5(^87=2)]}", { { 5, 2 } } },
        { "a cut row goes again", "{1:^80 [4(^87=1)] -[5(^83=x)] }", { { 4, 1 } } },
        { "a bare reference files an empty row", "{1:^80 5 [6(^87=1)] 4\n 7}", { { 6, 1 } } },
        { "a group is applied, an aborted one too", "@$${1{@[5(^87=1)]@$$}1}@@$${2{@[6(^87=2)]@$$}~abort~@",
            { { 5, 1 }, { 6, 2 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool opened = false;
        auto parser = Read(c.body, &opened);
        EXPECT_TRUE(opened);
        EXPECT_EQ(Items(*parser), c.items);
    }

    // Bare references file empty rows; one that runs into the end of its table is not filed.
    auto bare = Read("{1:^80 5 [6(^87=1)] 4\n 7}");
    const C_KVMorkParser::t_Rows* bareRows = C_KVMorkParser::GetRows(0x80, bare->GetTables(0x80)->at(1));
    ASSERT_NE(bareRows, nullptr);
    EXPECT_EQ(bareRows->size(), 3u);
    EXPECT_TRUE(bareRows->at(4).empty());
    EXPECT_EQ(bareRows->count(7), 0u);

    // A table whose only row was cut ends without rows.
    auto cut = Read("{1:^80 -[5(^83=x)] }");
    ASSERT_NE(cut->GetTables(0x80), nullptr);
    const C_KVMorkParser::t_Rows* rows = C_KVMorkParser::GetRows(0x80, cut->GetTables(0x80)->at(1));
    EXPECT_TRUE(rows == nullptr || rows->empty());
    const auto tables = cut->GetAllNonEmptyTables(0x80, 0x80);
    ASSERT_NE(tables, nullptr);
    EXPECT_TRUE(tables->isEmpty());
}

TEST_F(MorkFiles, GroupsAndTableKinds)
{
    EXPECT_EQ(Read("@$${1A{@")->MaxGroup(), 26);
    EXPECT_EQ(Read("@$${1A{@ @$${2{@ @$$}2}@")->MaxGroup(), 26);
    EXPECT_EQ(Read("<(80=a)>")->MaxGroup(), -1);

    C_KVMorkParser book(0x80);
    ASSERT_TRUE(book.Open(Write(kAddressBook)));
    EXPECT_EQ(book.GetDefaultTable(), 1);
    EXPECT_EQ(book.GetDeletedTable(), 2);
    EXPECT_EQ(book.MaxGroup(), 3);
    const auto tables = book.GetAllNonEmptyTables(0x80, 0x80);
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(*tables, QList<C_KVMorkParser::t_Id>({ 1 }));
    // A row outside any table lands in the personal table once one is known.
    const C_KVMorkParser::t_Rows* rows = C_KVMorkParser::GetRows(0x80, book.GetTables(0x80)->at(1));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->size(), 3u);
    EXPECT_EQ(book.GetValue(rows->at(4).at(0x83)), QStringLiteral("Paul"));
    EXPECT_EQ(book.GetValue(rows->at(1).at(0x85)), QStringLiteral("jean@example.org"));
    EXPECT_EQ(book.IsInValueDict(QStringLiteral("Jean")), 0x90);
    EXPECT_EQ(book.MaxDictValues(), 0x93);

    // Without a personal table, rows outside tables go to table 0.
    auto loose = Read("[7(^83=a)]");
    ASSERT_NE(loose->GetTables(0x80), nullptr);
    EXPECT_EQ(loose->GetTables(0x80)->count(0), 1u);
    EXPECT_EQ(loose->GetDefaultTable(), -1);
    EXPECT_EQ(loose->GetDeletedTable(), -1);
}

TEST_F(MorkFiles, ASummaryReadsWhole)
{
    C_KVMorkParser parser(0x80);
    ASSERT_TRUE(parser.Open(Write(kSummary)));
    EXPECT_EQ(Items(parser), (t_Items { { 0, 0x1F4 }, { 0x1F4, 0x200 }, { 0x5DC, 10 } }));
    EXPECT_EQ(parser.GetValue(0x81), QStringLiteral("Hello ) world"));
    EXPECT_EQ(parser.GetValue(0x84), QString::fromUtf8("café"));
    EXPECT_EQ(parser.MaxGroup(), 2);

    // The folder row outside any table states the count; the lines come from table 1.
    EXPECT_EQ(parser.GetNbMails(), 2);
    EXPECT_EQ(parser.GetMailsInfos(),
        QStringList({ QStringLiteral("Offset : 0\tsize : 1F4"), QStringLiteral("Offset : 500\tsize : 200"),
            QStringLiteral("Offset : 1500\tsize : A") }));
    EXPECT_FALSE(parser.CountMatches());

    auto inFolderTable = Read("{1:^9F [1:^80(^A1=1)]}{0:^80 [10(^87=5)]}");
    EXPECT_EQ(inFolderTable->GetNbMails(), 1);
    EXPECT_EQ(inFolderTable->GetMailsInfos(), QStringList({ QStringLiteral("Offset : 16\tsize : 5") }));
    EXPECT_TRUE(inFolderTable->CountMatches());
    EXPECT_EQ(Read("{1:^80 [10(^87=5)]}")->GetNbMails(), -1);
}

TEST(MorkText, StringToThunderbirdString)
{
    struct Case {
        QString text;
        QString mork;
    };
    const Case cases[] = {
        { QStringLiteral("(02) 555"), QStringLiteral("(02\\) 555") },
        { QString::fromUtf8("é"), QStringLiteral("$C3$A9") },
        { QStringLiteral("a$b\\c"), QStringLiteral("a\\$b\\\\c") },
        { QString::fromUtf8("€𝄞"), QStringLiteral("$E2$82$AC$F0$9D$84$9E") },
        { QString(), QString() },
        { QString(3000, QLatin1Char('x')), QString(2500, QLatin1Char('x')) },
        // A character begun before the limit is written whole.
        { QString(2499, QLatin1Char('x')) + QString::fromUtf8("é"),
            QString(2499, QLatin1Char('x')) + QStringLiteral("$C3$A9") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(C_KVMorkParser::StringToThunderbirdString(c.text), c.mork) << c.text.left(20).toStdString();
    EXPECT_EQ(C_KVMorkParser::CharToString(0x0A), QStringLiteral("$0A"));
}

// Files written by another program: every prefix and thousands of seeded mutations of the test files
// parse without a fault, in bounded time, and every query answers afterwards.
TEST_F(MorkFiles, DamagedFilesParseSafely)
{
    const QByteArray seeds[] = {
        kSummary,
        kAddressBook,
        kHeader + "< <(a=c)> (87=size)>{1:^80 {(k^9A:c)} -[5(^83=x)] [1A2B:^80(^87=3E8)] 7}@$${1A{@",
        kHeader + "<(A0=$C3$A9t$C3$A9)(A1=a\\\r\nb)>[-80000000:^-80000000(^FFFFFFFFF=1)(-7FFFFFFF^-1)]",
    };
    QElapsedTimer slowest;
    qint64 worst = 0;
    const auto check = [&](const QByteArray& bytes) {
        const QString path = Write(bytes);
        slowest.start();
        C_KVMorkParser parser(0x80);
        parser.Open(path);
        parser.GetMailsItems();
        parser.GetMailsInfos();
        parser.GetAllNonEmptyTables(0x80, 0x80);
        parser.MaxGroup();
        parser.MaxDictValues();
        parser.IsInValueDict(QStringLiteral("x"));
        worst = std::max(worst, slowest.elapsed());
        EXPECT_GE(parser.Error(), 0);
        EXPECT_LE(parser.Error(), 3);
    };

    for (const QByteArray& seed : seeds)
        for (int length = 0; length <= seed.size(); ++length)
            check(seed.left(length));

    static const char special[] = "()[]{}<>@$^=\\:-+/ \n\r\t0aF";
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = seeds[round % std::size(seeds)];
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const int at = int(random() % unsigned(bytes.size()));
            switch (random() % 5) {
            case 0:
                bytes[at] = char(random() % 256);
                break;
            case 1:
                bytes[at] = special[random() % (sizeof(special) - 1)];
                break;
            case 2:
                bytes.insert(at, special[random() % (sizeof(special) - 1)]);
                break;
            case 3:
                bytes.remove(at, 1 + int(random() % 16));
                break;
            default:
                bytes.insert(at, bytes.mid(int(random() % unsigned(bytes.size())), 1 + int(random() % 32)));
                break;
            }
        }
        check(bytes);
    }
    EXPECT_LT(worst, 5000) << "the slowest file took " << worst << " ms";
}

// Ids far longer than any the reader keeps read as none, without overflowing on their way there.
TEST_F(MorkFiles, IdsOfManyDigitsReadAsNone)
{
    auto parser = Read("{FFFFFFFFFFFFFFFFFFFFFFFF:^80 [1E8E8E8E8E8E8E8E8E8E8E8(^87=5)] [2(^87=5)]}");
    EXPECT_TRUE(parser->GetMailsInfos().contains(QStringLiteral("Offset : 2\tsize : 5")))
        << parser->GetMailsInfos().join(" | ").toStdString();
}
