/*
 * Checks a model that merges named entries from JSON files into one map of values with their
 * descriptions. The tests write small files into a temporary folder, load them one after another
 * and compare the keys, values and returned text, where an empty text means no fault. The order of
 * loading matters: a later value replaces an earlier one, while the first non-empty description
 * stays. The fixture gives each test an empty model, and tests that need several independent
 * models make their own.
 */
#include "core/C_KVCustoFile.h"
#include "tests/support/KVAsNobody.h"
#include "tests/support/KVReportCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {
class CustoFileTest : public ::testing::Test
{
protected:
    // Returns the full path, which callers need both for loading and for the expected fault texts.
    // The file object closes on return and so flushes the bytes before any load reads them.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
    C_KVCustoFile m_model;
};

// Builds one entry without brackets or commas, which the callers add. The value is pasted as raw
// JSON, so a string needs its own quotes; the description is quoted here but not escaped.
QByteArray Entry(const char* name, const char* description, const char* value)
{
    return QByteArray("{\"name\": \"") + name + "\", \"description\": \"" + description + "\", \"value\": " + value
        + "}";
}
} // namespace

TEST_F(CustoFileTest, MissingFileIsNoFaultAndLoadsNothing)
{
    // Something is loaded first, so the test also shows that a missing file does not remove
    // earlier entries.
    m_model.LoadFile(Write("a.ini", "[" + Entry("X", "", "1") + "]"), false);
    EXPECT_EQ(m_model.LoadFile(m_dir.filePath("absent.ini"), false), "");
    EXPECT_EQ(m_model.keys(), QStringList({ "X" }));
}

TEST_F(CustoFileTest, LaterFilesWinAndTheFirstNonEmptyDescriptionStays)
{
    // Each name covers one case: X changes from a number to an object and has two descriptions, Y
    // gets its first non-empty description from the second file, and Only is absent from the
    // second file.
    const QString first = Write("var.ini",
        "/* layer one */ [" + Entry("X", "first", "1") + "," + Entry("Y", "", "\"y1\"") + ","
            + Entry("Only", "o", "[1, 2]") + "]");
    const QString second = Write("var2.ini",
        "[" + Entry("X", "second", "{\"k\": true}") + "," + Entry("Y", "why", "\"y2\"") + ","
            + Entry("New", "n", "null") + "]");
    EXPECT_EQ(m_model.LoadFile(first, false), "");
    EXPECT_EQ(m_model.LoadFile(second, false), "");

    // The keys come out sorted, not in the order of loading: New arrives last but stands first.
    EXPECT_EQ(m_model.keys(), QStringList({ "New", "Only", "X", "Y" }));
    ASSERT_EQ(m_model.value("X")->GetType(), KVJSON_OBJECT);
    EXPECT_TRUE(m_model.value("X")->GetObjectValue("k")->GetBool());
    EXPECT_EQ(m_model.value("Y")->GetString(), "y2");
    EXPECT_EQ(m_model.value("Only")->GetArraySize(), 2);
    // A null value is kept as a null node and is not a fault here.
    EXPECT_EQ(m_model.value("New")->GetType(), KVJSON_NULL);
    EXPECT_EQ(m_model.GetDescription("X"), "first");
    EXPECT_EQ(m_model.GetDescription("Y"), "why");
    EXPECT_EQ(m_model.GetDescription("absent"), "");

    // Within one file the later entry of a name wins as well.
    const QString twice = Write("twice.ini", "[" + Entry("Z", "", "1") + "," + Entry("Z", "", "2") + "]");
    EXPECT_EQ(m_model.LoadFile(twice, false), "");
    EXPECT_EQ(m_model.value("Z")->GetInteger(), 2);
}

TEST_F(CustoFileTest, FaultsNameTheFileAndTheEntry)
{
    // Faults of one entry are listed in the order name, description, value, all in one text.
    // Loading stops at the first bad entry.
    const struct {
        QByteArray text;
        const char* fault;
        // Names expected in the model after the fault. Entries before the bad one stay merged and
        // those after it are not read: in the last row A and B remain, while C is missing.
        QStringList loaded;
    } cases[] = {
        { "{\"name\": \"X\"}", " is not a JSON array", {} },
        { "[1, 2", " is not a JSON array", {} },
        { "", " is not a JSON array", {} },
        { "[" + Entry("A", "", "1") + ", 5]", " : data 1 is not an object", { "A" } },
        { "[" + Entry("A", "", "1") + ", {\"name\": 3, \"description\": \"\", \"value\": 1}]",
            " : data 1 name is not a string", { "A" } },
        { "[{\"name\": \"B\"}]", " : data 0 description is missing value is missing", {} },
        { "[{\"description\": 1, \"value\": 1}]", " : data 0 name is missing description is not a string", {} },
        { "[{}]", " : data 0 name is missing description is missing value is missing", {} },
        { "[" + Entry("A", "", "1") + "," + Entry("B", "", "2") + ", [] ," + Entry("C", "", "3") + "]",
            " : data 2 is not an object", { "A", "B" } },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A new model for each case, so that keys from an earlier row cannot appear in the
        // comparison.
        C_KVCustoFile model;
        const QString path = Write(QString("fault%1.ini").arg(index++), c.text);
        EXPECT_EQ(model.LoadFile(path, false), path + c.fault);
        EXPECT_EQ(model.keys(), c.loaded);
    }
}

TEST_F(CustoFileTest, EntryChecks)
{
    EXPECT_EQ(C_KVCustoFile::IsACustomObject(nullptr), " object is null");
    // Members beyond the three required ones are ignored, and a value of null counts as present.
    std::unique_ptr<C_KVJsonObject> good(
        C_KVJsonObject::FromJsonString("{\"name\": \"n\", \"description\": \"\", \"value\": null, \"extra\": 1}"));
    EXPECT_EQ(C_KVCustoFile::IsACustomObject(good.get()), "");
    // The check does not look at the kind of the node: an array simply lacks all three members.
    // The text "is not an object" seen in the previous test therefore comes from the loading, not
    // from here.
    std::unique_ptr<C_KVJsonObject> array(C_KVJsonObject::FromJsonString("[]"));
    EXPECT_EQ(C_KVCustoFile::IsACustomObject(array.get()), " name is missing description is missing value is missing");
}

TEST_F(CustoFileTest, ByteOrderMarkIsSkipped)
{
    // The two escaped bytes are the UTF-8 form of é, so the test would also notice if skipping the
    // mark changed how the rest of the text is decoded.
    const QByteArray body = "[" + Entry("X", "d", "\"\xC3\xA9\"") + "]";
    C_KVCustoFile plain;
    C_KVCustoFile marked;
    EXPECT_EQ(plain.LoadFile(Write("plain.ini", body), false), "");
    EXPECT_EQ(marked.LoadFile(Write("marked.ini", "\xEF\xBB\xBF" + body), false), "");
    ASSERT_TRUE(marked.contains("X"));
    EXPECT_EQ(marked.value("X")->GetString(), QString::fromUtf8("é"));
    EXPECT_EQ(marked.value("X")->GetString(), plain.value("X")->GetString());
    EXPECT_EQ(marked.GetDescription("X"), plain.GetDescription("X"));
}

TEST_F(CustoFileTest, UnreadablePathsCannotBeOpened)
{
    // The path exists but is a directory, which is a fault, unlike a path that does not exist.
    const QString folder = m_dir.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(m_model.LoadFile(folder, false), "cannot open " + folder);

    const QString locked = Write("locked.ini", "[]");
    // Leaves the owner the right to write but not to read.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    // Root reads the file anyway: the reading runs as an ordinary user.
    kvtest::RunAsNobody([&] { EXPECT_EQ(m_model.LoadFile(locked, false), "cannot open " + locked); }, { m_dir.path() });
    EXPECT_TRUE(m_model.isEmpty());
}

TEST_F(CustoFileTest, EmptyForgetsEntriesButKeepsThePath)
{
    const QString path = Write("a.ini", "[" + Entry("X", "d", "1") + "]");
    ASSERT_EQ(m_model.LoadFile(path, false), "");
    m_model.Empty();
    EXPECT_TRUE(m_model.isEmpty());
    EXPECT_EQ(m_model.GetDescription("X"), "");
    std::unique_ptr<C_KVJsonObject> object(C_KVJsonObject::NewObject());
    // LoadJSon is given no path, so the text names the file loaded last, and that name survives
    // Empty.
    EXPECT_EQ(m_model.LoadJSon(object.get(), false), path + " is not a JSON array");
    EXPECT_EQ(m_model.LoadJSon(nullptr, false), path + " is not a JSON array");

    // A merged value is a copy: the caller's tree stays the caller's.
    std::unique_ptr<C_KVJsonObject> root(C_KVJsonObject::FromJsonString("[" + Entry("Y", "", "[1]") + "]"));
    ASSERT_EQ(m_model.LoadJSon(root.get(), false), "");
    // Destroys the source tree before the merged value is read; a model that kept a pointer into
    // it would now read freed memory.
    root.reset();
    EXPECT_EQ(m_model.value("Y")->GetArraySize(), 1);
}

TEST_F(CustoFileTest, LoggingReportsEachMergedEntryOnlyWhenAsked)
{
    // Has to exist before the loads so that it catches their reports.
    C_KVReportCapture capture;
    const QString path = Write("a.ini", "[" + Entry("X", "", "1") + "," + Entry("X", "", "2") + "]");
    ASSERT_EQ(m_model.LoadFile(path, false), "");
    EXPECT_TRUE(capture.Lines().isEmpty());
    // Y is new to the model and X is known from the first file, so the expected reports are one
    // Adding and one Updating, in the order of the entries.
    ASSERT_EQ(m_model.LoadFile(Write("b.ini", "[" + Entry("Y", "", "1") + "," + Entry("X", "", "3") + "]"), true), "");
    EXPECT_EQ(capture.Texts(),
        QStringList({ "C_KVCustoFile::LoadFile() Adding : Y", "C_KVCustoFile::LoadFile() Updating : X" }));
    for (const auto& line : capture.Lines()) {
        EXPECT_EQ(line.level, KVREPORT_PRIMARY);
        EXPECT_EQ(line.tag, 1UL);
    }
}
