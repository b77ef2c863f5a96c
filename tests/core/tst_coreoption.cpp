/*
 * Checks how core options are stored in CoreConf.ini, read back and looked up by kind. Most tests
 * hand a JSON body to the fixture, which writes it into a temporary folder and loads that folder
 * into an option object; the lookups, key lists and error text are then compared with what was
 * written. Tests about the raw bytes use the file functions directly. The fixture is built anew
 * for each test, so no file passes from one test to the next, but within a test each write
 * replaces the file before it.
 */
#include "core/C_KVCoreOption.h"
#include "core/C_KVCoreOptionFile.h"
#include "core/C_KVJsonObject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Options = std::unique_ptr<C_KVCoreOption>;

// Holds at least one entry for each key list: string, boolean, integer, double, and both an array
// and an object for the other keys. The leading comment makes each load of this body also prove
// that comments are accepted.
const QByteArray kTyped
    = "/* options of a test build */ [\n"
      "{\"name\": \"SERVER_URL\", \"description\": \"base\", \"value\": \"http://127.0.0.1:8711/\"},\n"
      "{\"name\": \"ENABLE_UPDATE\", \"description\": \"\", \"value\": true},\n"
      "{\"name\": \"MANUAL_UPGRADE\", \"description\": \"\", \"value\": false},\n"
      "{\"name\": \"PURGE_MIN_DAYS\", \"description\": \"\", \"value\": 30},\n"
      "{\"name\": \"RATIO\", \"description\": \"\", \"value\": 0.25},\n"
      "{\"name\": \"EXTENSION_VIDEOS\", \"description\": \"\", \"value\": [\"mkv\", 3, \"webm\"]},\n"
      "{\"name\": \"MAP\", \"description\": \"\", \"value\": {\"k\": \"v\"}}\n"
      "]";

class CoreOptionTest : public ::testing::Test
{
protected:
    // Writes the body under the fixed file name in the test's folder and loads it from there. A
    // failed write is reported but does not stop the test, so the caller should assert the
    // returned pointer before using it. A second call in the same test overwrites the first file.
    Options FromText(const QByteArray& body, bool scrambled = false)
    {
        EXPECT_TRUE(C_KVCoreOptionFile::Write(C_KVCoreOptionFile::PathIn(m_dir.path()), body, scrambled));
        return Options(C_KVCoreOption::CreateCoreOption(m_dir.path()));
    }

    // Its destructor removes the folder with everything in it when the test ends.
    QTemporaryDir m_dir;
};

// Builds the text of an option file from name and value pairs. The value is pasted in as raw JSON,
// so a string has to bring its own quotes: "\"later\"" is a string while "1" is an integer. A list
// of pairs keeps order and repeated names, which the test of duplicate entries depends on.
QByteArray Entries(const QList<QPair<QByteArray, QByteArray>>& values)
{
    QByteArray text = "[";
    for (const auto& value : values) {
        // Before the first entry the text is just the opening bracket, of size 1, so commas end up
        // between entries only and an empty list gives "[]".
        if (text.size() > 1)
            text += ",";
        text += "{\"name\": \"" + value.first + "\", \"description\": \"\", \"value\": " + value.second + "}";
    }
    return text + "]";
}
} // namespace

// A null pointer means that no file could be read. A file that is read but malformed gives an
// object carrying an error instead, as the test of file faults shows.
TEST_F(CoreOptionTest, MissingOrUnreadableFileGivesNoOptions)
{
    EXPECT_EQ(C_KVCoreOption::CreateCoreOption(m_dir.path()), nullptr);
    EXPECT_EQ(C_KVCoreOption::CreateCoreOption(m_dir.filePath("absent")), nullptr);
    // Makes a directory that bears the name of the option file: the path exists, yet it cannot be
    // read as a file.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("sub/CoreConf.ini")));
    EXPECT_EQ(C_KVCoreOption::CreateCoreOption(m_dir.filePath("sub")), nullptr);
}

TEST_F(CoreOptionTest, TypedLookupsLookOnlyAtTheirOwnKind)
{
    Options options = FromText(kTyped);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->GetError(), "");

    EXPECT_EQ(options->GetString("SERVER_URL"), "http://127.0.0.1:8711/");
    EXPECT_TRUE(options->GetBool("ENABLE_UPDATE"));
    EXPECT_FALSE(options->GetBool("MANUAL_UPGRADE"));
    EXPECT_EQ(options->GetInt("PURGE_MIN_DAYS"), 30);
    EXPECT_DOUBLE_EQ(options->GetDouble("RATIO"), 0.25);
    // The array mixes kinds on purpose: element 1 is the number 3, and element 2 must still be
    // found as a string behind it.
    C_KVJsonObject* videos = options->GetObject("EXTENSION_VIDEOS");
    ASSERT_NE(videos, nullptr);
    ASSERT_EQ(videos->GetArraySize(), 3);
    EXPECT_EQ(videos->GetArrayAt(2)->GetString(), "webm");
    EXPECT_EQ(options->GetObject("MAP")->GetObjectValue("k")->GetString(), "v");

    // No conversion between kinds.
    EXPECT_FALSE(options->GetBool("PURGE_MIN_DAYS"));
    // The stored 30 is an integer, so the double lookup answers 0.0 and not 30.0.
    EXPECT_EQ(options->GetDouble("PURGE_MIN_DAYS"), 0.0);
    EXPECT_EQ(options->GetString("PURGE_MIN_DAYS"), "");
    EXPECT_EQ(options->GetInt("RATIO"), 0);
    EXPECT_EQ(options->GetInt("SERVER_URL"), 0);
    EXPECT_EQ(options->GetObject("SERVER_URL"), nullptr);

    // Absent options.
    EXPECT_FALSE(options->GetBool("ABSENT"));
    // The default cannot be told apart from a stored 0, false or empty text; a caller who needs
    // the difference has to use Exists or the lookups with a second argument.
    EXPECT_EQ(options->GetInt("ABSENT"), 0);
    EXPECT_EQ(options->GetDouble("ABSENT"), 0.0);
    EXPECT_EQ(options->GetString("ABSENT"), "");
    EXPECT_EQ(options->GetObject("ABSENT"), nullptr);
    EXPECT_FALSE(options->Exists("ABSENT"));
    for (const char* name : { "SERVER_URL", "ENABLE_UPDATE", "PURGE_MIN_DAYS", "RATIO", "MAP" })
        EXPECT_TRUE(options->Exists(name)) << name;

    // Each name appears in the list of its own kind and in no other; arrays and objects share the
    // last list.
    EXPECT_EQ(options->GetBoolKeys(), QStringList({ "ENABLE_UPDATE", "MANUAL_UPGRADE" }));
    EXPECT_EQ(options->GetIntKeys(), QStringList({ "PURGE_MIN_DAYS" }));
    EXPECT_EQ(options->GetDoubleKeys(), QStringList({ "RATIO" }));
    EXPECT_EQ(options->GetStringKeys(), QStringList({ "SERVER_URL" }));
    EXPECT_EQ(options->GetOtherKeys(), QStringList({ "EXTENSION_VIDEOS", "MAP" }));
}

TEST_F(CoreOptionTest, PresenceLookupsLeaveTheValueAloneWhenAbsent)
{
    Options options = FromText(kTyped);
    ASSERT_TRUE(options);
    // The starting values differ from the defaults false, 0, 0.0 and empty text, so a lookup that
    // wrote a default on failure would be caught.
    bool flag = true;
    int number = 7;
    double real = 1.5;
    QString text = "keep";
    // A name stored under another kind counts as absent, just like a name that is not in the file
    // at all.
    EXPECT_FALSE(options->GetBool("PURGE_MIN_DAYS", flag));
    EXPECT_FALSE(options->GetInt("ENABLE_UPDATE", number));
    EXPECT_FALSE(options->GetDouble("PURGE_MIN_DAYS", real));
    EXPECT_FALSE(options->GetString("ABSENT", text));
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(text, "keep");

    // The return value tells presence and the second argument carries the value: here the call
    // returns true while the flag becomes false.
    EXPECT_TRUE(options->GetBool("MANUAL_UPGRADE", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(options->GetInt("PURGE_MIN_DAYS", number));
    EXPECT_EQ(number, 30);
    EXPECT_TRUE(options->GetDouble("RATIO", real));
    EXPECT_EQ(real, 0.25);
    EXPECT_TRUE(options->GetString("SERVER_URL", text));
    EXPECT_EQ(text, "http://127.0.0.1:8711/");
}

TEST_F(CoreOptionTest, ScrambledAndPlainFilesReadAlike)
{
    const QString path = C_KVCoreOptionFile::PathIn(m_dir.path());
    // Has to be loaded, and its bytes read below, before the plain version is written, because
    // both use the same path.
    Options scrambled = FromText(kTyped, true);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    file.close();
    EXPECT_TRUE(onDisk.startsWith("KVC1"));
    // Scrambling puts the four marker bytes in front and keeps the length of the body.
    EXPECT_EQ(onDisk.size(), kTyped.size() + 4);
    EXPECT_FALSE(onDisk.contains("SERVER_URL"));
    // Each body byte is combined by exclusive or with the same mask, so byte i of the body sits at
    // i + 4 in the file. The casts to unsigned char keep bytes above 127 from turning into
    // negative numbers in the comparison.
    for (int i = 0; i < kTyped.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(onDisk.at(i + 4)),
            static_cast<unsigned char>(kTyped.at(i)) ^ C_KVCoreOptionFile::Mask());

    Options plain = FromText(kTyped, false);
    ASSERT_TRUE(scrambled && plain);
    EXPECT_EQ(scrambled->GetError(), "");
    EXPECT_EQ(plain->GetError(), "");
    for (const QString& name : plain->GetStringKeys())
        EXPECT_EQ(scrambled->GetString(name), plain->GetString(name));
    EXPECT_EQ(scrambled->GetBoolKeys(), plain->GetBoolKeys());
    EXPECT_EQ(scrambled->GetInt("PURGE_MIN_DAYS"), 30);
    // The two objects hold separate trees, so they are compared by their JSON text.
    EXPECT_EQ(scrambled->GetObject("MAP")->ToJsonString(), plain->GetObject("MAP")->ToJsonString());

    // Every byte value survives scrambling; a plain body is left as it stands.
    QByteArray all;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(C_KVCoreOptionFile::Decode(C_KVCoreOptionFile::Encode(all, true)), all);
    EXPECT_EQ(C_KVCoreOptionFile::Encode(all, false), all);
    // Without the marker at the start, Decode hands the bytes back unchanged; this is how one
    // reader serves both forms.
    EXPECT_EQ(C_KVCoreOptionFile::Decode(kTyped), kTyped);
}

TEST_F(CoreOptionTest, FaultsOfTheFileBecomeTheError)
{
    // In the first row the marker stands before plain text, so decoding turns readable JSON into
    // something else and parsing fails. In the sixth row the replacement yields one valid entry
    // followed by the number 4, hence the complaint about data 1. The expected errors begin with a
    // space and carry no file path.
    const struct {
        QByteArray bytes;
        const char* error;
    } cases[] = {
        { "KVC1" + QByteArray("[{\"name\": \"A\", \"description\": \"\", \"value\": 1}]"), " is not a JSON array" },
        { "KVC1", " is not a JSON array" },
        { "", " is not a JSON array" },
        { "{\"name\": \"A\"}", " is not a JSON array" },
        { "[1, 2,]", " is not a JSON array" },
        { Entries({ { "A", "1" } }).replace("]", ", 4]"), " : data 1 is not an object" },
        { "[{\"name\": \"A\", \"value\": 1}]", " : data 0 description is missing" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        QFile file(C_KVCoreOptionFile::PathIn(m_dir.path()));
        // Written directly, not through the fixture, so that the bytes reach the file exactly as
        // listed. Truncating drops what is left of a longer row before it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        Options options(C_KVCoreOption::CreateCoreOption(m_dir.path()));
        ASSERT_TRUE(options);
        EXPECT_EQ(options->GetError(), c.error);
        // Holds even for the row whose first entry is a well-formed A: a fault in the structure of
        // a later entry leaves that one unstored too.
        EXPECT_FALSE(options->Exists("A"));
    }
}

TEST_F(CoreOptionTest, ValuesOfTheEntries)
{
    // BIG is 2^32 + 5, so its low 32 bits are 5. TOP is 2^31, which as a signed 32-bit number is
    // the smallest int.
    Options options = FromText(Entries({
        { "BIG", "4294967301" },
        { "TOP", "2147483648" },
        { "NEG", "-1" },
        { "ONE", "1" },
        { "A", "1" },
        { "A", "\"later\"" },
        { "NOTHING", "null" },
        { "KEPT", "true" },
    }));
    ASSERT_TRUE(options);
    // Only the low 32 bits of an integer stay.
    EXPECT_EQ(options->GetInt("BIG"), 5);
    // Spelled as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // written as a plain negated int literal.
    EXPECT_EQ(options->GetInt("TOP"), -2147483647 - 1);
    EXPECT_EQ(options->GetInt("NEG"), -1);
    EXPECT_FALSE(options->GetBool("ONE"));
    EXPECT_EQ(options->GetDouble("ONE"), 0.0);
    // The later entry of a name wins.
    EXPECT_EQ(options->GetString("A"), "later");
    // The later A is a string, and it replaces the earlier integer across kinds: nothing remains
    // under the integer lookup.
    EXPECT_EQ(options->GetInt("A"), 0);
    // A null value is a fault, filed as false; the other options are still stored.
    EXPECT_EQ(options->GetError(), "NOTHING is null\n");
    EXPECT_TRUE(options->GetBoolKeys().contains("NOTHING"));
    EXPECT_FALSE(options->GetBool("NOTHING"));
    EXPECT_TRUE(options->GetBool("KEPT"));

    // An empty array is a valid file without options, whereas a file of zero bytes is a fault.
    Options empty = FromText("[]");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetError(), "");
    EXPECT_TRUE(empty->GetBoolKeys().isEmpty() && empty->GetIntKeys().isEmpty() && empty->GetStringKeys().isEmpty()
        && empty->GetDoubleKeys().isEmpty() && empty->GetOtherKeys().isEmpty());

    // Building from null is allowed and gives an object with no options and no error.
    C_KVCoreOption none(nullptr);
    EXPECT_EQ(none.GetError(), "");
    EXPECT_FALSE(none.Exists("A"));
}

TEST_F(CoreOptionTest, FolderWithOrWithoutFinalSlash)
{
    // The returned object is dropped at once; the call serves only to write the file that both
    // spellings of the folder then load.
    FromText(Entries({ { "X", "2" } }));
    for (const QString& folder : { m_dir.path(), m_dir.path() + "/" }) {
        Options options(C_KVCoreOption::CreateCoreOption(folder));
        ASSERT_TRUE(options) << folder.toStdString();
        EXPECT_EQ(options->GetInt("X"), 2);
    }
    // PathIn adds a slash only where the folder does not already end in one.
    EXPECT_EQ(C_KVCoreOptionFile::PathIn("/opt/kv/"), "/opt/kv/CoreConf.ini");
    EXPECT_EQ(C_KVCoreOptionFile::PathIn("/opt/kv"), "/opt/kv/CoreConf.ini");
}

// Covers the text given for each kind: booleans become 1 or 0, numbers their decimal form, strings
// their bare content without quotes, and an array its JSON text. An absent option gives an empty
// text.
TEST_F(CoreOptionTest, TextFormForTheLowerLayers)
{
    Options options = FromText(Entries({
        { "ON", "true" },
        { "OFF", "false" },
        { "N", "-42" },
        { "D", "2.5" },
        { "S", "\"texte\"" },
        { "L", "[\"a\", 1]" },
    }));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->GetText("ON"), "1");
    EXPECT_EQ(options->GetText("OFF"), "0");
    EXPECT_EQ(options->GetText("N"), "-42");
    EXPECT_EQ(options->GetText("D"), "2.5");
    EXPECT_EQ(options->GetText("S"), "texte");
    EXPECT_EQ(options->GetText("L"), "[\"a\", 1]");
    EXPECT_EQ(options->GetText("ABSENT"), "");
}

TEST_F(CoreOptionTest, TlsHostVerificationStaysOnUnlessTurnedOff)
{
    Options silent = FromText(Entries({ { "OTHER", "true" } }));
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->GetBool("SSL_VERIFY_HOST"));
    EXPECT_EQ(silent->GetText("SSL_VERIFY_HOST"), "1");
    bool present = false;
    // The default of true belongs to the one-argument GetBool and to GetText. The presence lookup
    // and Exists still report the option as absent.
    EXPECT_FALSE(silent->GetBool("SSL_VERIFY_HOST", present));
    EXPECT_FALSE(silent->Exists("SSL_VERIFY_HOST"));

    // Only an explicit boolean false turns it off.
    Options wrongKind = FromText(Entries({ { "SSL_VERIFY_HOST", "0" } }));
    EXPECT_TRUE(wrongKind->GetBool("SSL_VERIFY_HOST"));
    // Here the pasted value is the JSON word false, a real boolean, unlike the integer 0 in the
    // case before.
    Options off = FromText(Entries({ { "SSL_VERIFY_HOST", "false" } }));
    EXPECT_FALSE(off->GetBool("SSL_VERIFY_HOST"));
    EXPECT_EQ(off->GetText("SSL_VERIFY_HOST"), "0");
}

TEST_F(CoreOptionTest, WritingReplacesTheFileWholeOrNotAtAll)
{
    const QString path = C_KVCoreOptionFile::PathIn(m_dir.path());
    ASSERT_TRUE(C_KVCoreOptionFile::Write(path, Entries({ { "V", "1" } }), true));
    // The second write also changes the form from scrambled to plain, so any leftover of the first
    // file would spoil the body read below.
    ASSERT_TRUE(C_KVCoreOptionFile::Write(path, Entries({ { "V", "2" } }), false));
    QByteArray body;
    ASSERT_TRUE(C_KVCoreOptionFile::Read(path, body));
    EXPECT_EQ(body, Entries({ { "V", "2" } }));
    // A leftover temporary or backup file would show in this listing, apart from hidden names,
    // which QDir::Files leaves out.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList({ "CoreConf.ini" }));

    // Write does not create a missing folder; it reports failure.
    EXPECT_FALSE(C_KVCoreOptionFile::Write(m_dir.filePath("absent/CoreConf.ini"), "[]", false));
    EXPECT_FALSE(C_KVCoreOptionFile::Read(m_dir.filePath("absent/CoreConf.ini"), body));
    // The failed Read just before must leave the caller's body as the earlier successful Read
    // filled it.
    EXPECT_EQ(body, Entries({ { "V", "2" } }));
}
