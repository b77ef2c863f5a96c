/*
 * Exercises saving and restoring mail on real files: a message is cut out of an mbox by offset and
 * size, or appended to one, and the bytes on disk are compared in full. Other tests cover the date
 * parser, the reduced form that lets two copies of a message be compared, Base64 coding between
 * files, and whole copies of the address book. Where a failure has to be reported, a log capture
 * is created before the failing call and its text is checked afterwards.
 */
#include "sources/mail/Base64.h"
#include "sources/mail/C_KVThunderbird.h"
#include "sources/mail/KVMessageCore.h"

#include "tests/sources/mail/KVThunderbirdProfile.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Ends with a blank line, so the next separator can follow directly when the three messages are
// joined.
const QByteArray kFirst = "From - Mon Jan 01 10:00:00 2024\nX-Mozilla-Status: 0001\nSubject: one\n\nfirst body\n\n";
// The body holds a line that begins with "From " right after a blank line. Cutting at lines that
// look like separators would split this message; the offset and size give its right end.
const QByteArray kSecond = "From - Tue Jan 02 10:00:00 2024\nSubject: two\n\nFrom the start, a quoted line\n\n";
// Has no line feed at the end, which suits the end-of-file cases: a size that runs past the end,
// and a restore that must first finish the open line.
const QByteArray kThird = "From - Wed Jan 03 10:00:00 2024\nSubject: three\n\nlast";
// Expected ahead of a restored message that brings no separator: a line dated at the epoch and two
// zeroed status lines.
const QByteArray kFraming = "From - Wed Jan 01 00:00:00 1970\nX-Mozilla-Status: 0000\nX-Mozilla-Status2: 00000000\n";

} // namespace

TEST(ThunderbirdMessages, SavingCutsExactlyTheMessageBytes)
{
    QTemporaryDir dir;
    const QString mbox = dir.filePath("Inbox");
    C_ThunderbirdProfile::Write(mbox, kFirst + kSecond + kThird);
    // The offsets are running sums of the lengths, because the mbox is the plain concatenation of
    // the three messages.
    const qint64 second = kFirst.size();
    const qint64 third = second + kSecond.size();
    struct Case {
        const char* name;
        qint64 offset;
        qint64 size;
        QByteArray saved;
    };
    // A size past the end saves what is there, so 100 bytes too many still give exactly kThird. A
    // zero size or an offset beyond the end also succeeds and leaves an empty file, so a true
    // result alone does not prove that a message was saved.
    const Case cases[] = {
        { "first", 0, kFirst.size(), kFirst },
        { "middle", second, kSecond.size(), kSecond },
        { "last, the summary's size too large", third, kThird.size() + 100, kThird },
        { "nothing at offset 0", 0, 0, QByteArray() },
        { "offset beyond the end", third + 1000, 10, QByteArray() },
    };
    C_KVThunderbird thunderbird;
    const QString target = dir.filePath("saved");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier saved file is replaced.
        C_ThunderbirdProfile::Write(target, "older content that is longer than any message here ..............");
        EXPECT_TRUE(thunderbird.SaveThunderbirdMessage(mbox, target, c.offset, c.size));
        EXPECT_EQ(C_ThunderbirdProfile::Read(target), c.saved);
    }

    // The capture gathers texts from here on, so the silent failures come first: a missing mbox
    // and a negative offset return false without a word, and only then may the unwritable target
    // add its error.
    C_KVReportCapture log;
    EXPECT_FALSE(thunderbird.SaveThunderbirdMessage(dir.filePath("absent"), target, 0, 10));
    EXPECT_FALSE(thunderbird.SaveThunderbirdMessage(mbox, target, -1, 10));
    EXPECT_TRUE(log.Texts().isEmpty());
    const QString unwritable = dir.filePath("no/such/folder/saved");
    EXPECT_FALSE(thunderbird.SaveThunderbirdMessage(mbox, unwritable, 0, 10));
    EXPECT_TRUE(log.Contains(
        "   -Error-Impossible de sauver le message Thunderbird, impossible d'ouvrir " + unwritable + " en ecriture"));
}

TEST(ThunderbirdMessages, ARestoreAppendsTheMessageWithItsFraming)
{
    struct Case {
        const char* name;
        QByteArray mbox;
        QByteArray saved;
        QByteArray after;
    };
    // Starts with a header instead of a separator. Appended without framing, its lines would run
    // on as part of the message before it.
    const QByteArray received = "Received: from mx.example.org\nSubject: c\n\nC\n";
    const QByteArray fromSender = "From alice@example.org Tue Jan 02 10:00:00 2024\nSubject: d\n\nD\n";
    // With kThird as the mbox the result is kThird, one line feed, then kSecond. An empty mbox
    // gets no such line feed, since it has no open line to end.
    const Case cases[] = {
        { "a separator line of the client", kFirst, kSecond, kFirst + kSecond },
        { "no separator line", kFirst, received, kFirst + kFraming + received },
        // Another sender's separator line is a separator too: framing it would make an empty message.
        { "a separator line of a sender", kFirst, fromSender, kFirst + fromSender },
        // The last message's line is ended first, so the new one never joins it.
        { "an mbox without a final line feed", kThird, kSecond, kThird + "\n" + kSecond },
        { "an empty mbox", QByteArray(), received, kFraming + received },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_KVTempHome home;
        C_ThunderbirdProfile profile(home);
        C_ThunderbirdProfile::Write(profile.LocalDir() + "Inbox", c.mbox);
        const QString saved = home.Sub("saved.eml");
        C_ThunderbirdProfile::Write(saved, c.saved);
        // The folder goes in as a variable because the call rewrites it: the leading slash is
        // dropped and a closing one added.
        QString folder = QStringLiteral("/Local Folders/Inbox");
        EXPECT_TRUE(C_KVThunderbird().RestoreThunderbirdMessage(folder, saved));
        EXPECT_EQ(folder, QStringLiteral("Local Folders/Inbox/"));
        EXPECT_EQ(C_ThunderbirdProfile::Read(profile.LocalDir() + "Inbox"), c.after);
    }
}

TEST(ThunderbirdMessages, ARestoreMakesItsFolderOrSaysWhyNot)
{
    C_KVTempHome home;
    C_ThunderbirdProfile profile(home);
    C_ThunderbirdProfile::Write(profile.LocalDir() + "Inbox", kFirst);
    const QString saved = home.Sub("saved.eml");
    C_ThunderbirdProfile::Write(saved, kSecond);
    C_KVThunderbird thunderbird;

    // A subfolder lies in a directory named after its parent with .sbd added, so Inbox/Restored is
    // the file Restored inside Inbox.sbd. The restore has to create it.
    QString folder = QStringLiteral("Local Folders/Inbox/Restored/");
    EXPECT_TRUE(thunderbird.RestoreThunderbirdMessage(folder, saved));
    EXPECT_EQ(C_ThunderbirdProfile::Read(profile.LocalDir() + "Inbox.sbd/Restored"), kSecond);
    EXPECT_EQ(C_ThunderbirdProfile::Read(profile.LocalDir() + "Inbox"), kFirst);

    // An empty saved message adds nothing, not even an empty message.
    const QString empty = home.Sub("empty.eml");
    // Without this exception, the rule for messages that lack a separator would append the framing
    // alone.
    C_ThunderbirdProfile::Write(empty, QByteArray());
    folder = QStringLiteral("Local Folders/Inbox/");
    EXPECT_TRUE(thunderbird.RestoreThunderbirdMessage(folder, empty));
    EXPECT_EQ(C_ThunderbirdProfile::Read(profile.LocalDir() + "Inbox"), kFirst);

    C_KVReportCapture log;
    EXPECT_FALSE(thunderbird.RestoreThunderbirdMessage(folder, home.Sub("absent.eml")));
    EXPECT_TRUE(log.Texts().isEmpty());
    // A folder can be made below a known account, as Restored was above, but Nobody is not an
    // account of this profile, so the restore fails and says so.
    folder = QStringLiteral("Nobody/Inbox/");
    EXPECT_FALSE(thunderbird.RestoreThunderbirdMessage(folder, saved));
    EXPECT_TRUE(log.Contains(
        "   -Error-Impossible de restaurer le message Thunderbird, le dossier de destination n'existe pas"));
    // Neither failure may have changed a byte of the mbox.
    EXPECT_EQ(C_ThunderbirdProfile::Read(profile.LocalDir() + "Inbox"), kFirst);
}

// InetTimeToStdTime takes its text by reference and uses it up. What is left matters as much as
// the date, since that is where the zone can be found.
TEST(ThunderbirdMessages, MailDates)
{
    struct Case {
        QString text;
        QString date;
        QString rest;
    };
    // Short years depend on their value: 99 becomes 1999, 03 becomes 2003 and 80 stays the year
    // 80. The month dec is understood like Dec, but the unknown name Sept counts as January, and
    // the one-digit hour in 9:05:00 gives midnight. With no word after the time, the time itself
    // stays in the text.
    const Case cases[] = {
        { "Wed, 01 Jan 2003 10:20:30 +0100", "2003-01-01 10:20:30", "+0100" },
        { "1 Feb 99 08:00:00 GMT", "1999-02-01 08:00:00", "GMT" },
        { "5 Mar 03 23:59:59", "2003-03-05 23:59:59", "23:59:59" },
        { "Thu, 5 Sept 2002 10:20:30 +0000", "2002-01-05 10:20:30", "+0000" },
        { "5 dec 2002 9:05:00 +0000", "2002-12-05 00:00:00", "+0000" },
        { "Thu, 5 Dec 2002 10:20:30, (CET)", "2002-12-05 10:20:30", "(CET)" },
        { "Thu, 5 Dec 2002 10:20:30,", "2002-12-05 10:20:30", "10:20:30," },
        // Only the text after the first comma is read.
        { "5 Dec 2002 10:20:30, (CET)", "1970-01-01 00:00:00", "(CET)" },
        // Leading spaces without a comma: the day word is empty and the words shift.
        { "  7 Apr 2004 10:20:30", "2007-01-01 00:00:00", "2004 10:20:30" },
        { "x, Jun 2004", "2004-01-01 00:00:00", "2004" },
        { "5 Dec 0 10:20:30", "2000-12-05 10:20:30", "10:20:30" },
        { "5 Dec 80 10:20:30", "0080-12-05 10:20:30", "10:20:30" },
        { "5 Dec -5 10:20:30", "1995-12-05 10:20:30", "10:20:30" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A copy, because the call changes the text it is given.
        QString text = c.text;
        const QDateTime date = C_KVThunderbird::InetTimeToStdTime(text);
        EXPECT_EQ(date.toString("yyyy-MM-dd hh:mm:ss"), c.date);
        // The zone is not applied: 10:20:30 +0100 stays 10:20:30, labelled as local time, with
        // +0100 left in the text for the caller.
        EXPECT_EQ(date.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(text, c.rest);
    }
    // Where a missing part falls back to a default, an impossible value makes the whole date
    // invalid: February has no 31st, hour 25 is out of range, and 99999999999 does not fit a
    // 32-bit integer.
    for (const QString& impossible : { QStringLiteral("31 Feb 2003 10:20:30"), QStringLiteral("1 Feb 2003 25:20:30"),
             QStringLiteral("99999999999 Feb 2003 10:00:00") }) {
        QString text = impossible;
        EXPECT_FALSE(C_KVThunderbird::InetTimeToStdTime(text).isValid()) << impossible.toStdString();
    }
}

// MessageCore strips what the client may rewrite, so that two copies of one message give equal
// bytes.
TEST(ThunderbirdMessages, AMessageIsTheSameWhateverStatusLinesAndLineEndsThunderbirdGaveIt)
{
    const QByteArray plain = "From someone@example.org Mon Jan  1 00:00:31 2024\nFrom: a@example.org\nSubject: s\n\n"
                             "body\n>From here\n";
    // The same message as plain in another form: the day is 01 instead of a padded 1, the
    // separator ends in CRLF, three status lines follow it, and one more line feed closes the
    // text.
    const QByteArray compacted = "From someone@example.org Mon Jan 01 00:00:31 2024\r\nX-Mozilla-Status: 0000\n"
                                 "X-Mozilla-Status2: 00000000\nX-Mozilla-Keys:                 \n"
                                 "From: a@example.org\nSubject: s\n\nbody\n>From here\n\n";
    struct Case {
        const char* name;
        QByteArray other;
        bool same;
    };
    // In the CRLF row the first replacement also turns the separator's CRLF into CR CR LF, so the
    // second one reduces that to a single CR. Each row expected to differ changes one thing only.
    const Case cases[] = {
        { "status lines added, separator rewritten", compacted, true },
        { "every line end CRLF", QByteArray(compacted).replace("\n", "\r\n").replace("\r\r\n", "\r\n"), true },
        { "status lines in another case", QByteArray(compacted).replace("X-Mozilla-Status:", "x-mozilla-status:"),
            true },
        { "without a separator line", compacted.mid(compacted.indexOf('\n') + 1), true },
        { "a word of the body changed", QByteArray(compacted).replace("body", "Body"), false },
        { "a header changed", QByteArray(compacted).replace("Subject: s", "Subject: t"), false },
        { "a status line in the body is part of it", plain + "X-Mozilla-Status: 0001\n", false },
        { "a line more at the end", plain + "more\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvmail::MessageCore(c.other) == kvmail::MessageCore(plain), c.same);
    }
    // Equal cores could also come from dropping too much, so one is spelled out: the separator and
    // the final line feed are gone, while the headers, the blank line and the quoted >From stay.
    EXPECT_EQ(kvmail::MessageCore(plain), QByteArray("From: a@example.org\nSubject: s\n\nbody\n>From here"));
    EXPECT_TRUE(kvmail::MessageCore(QByteArray()).isEmpty());
}

// Each pair is checked in both directions against fixed text, so a mistake shared by encoder and
// decoder cannot cancel itself out.
TEST(Base64Files, EncodeAndDecode)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    const QString target = dir.filePath("target");
    struct Case {
        QByteArray plain;
        QByteArray coded;
    };
    // Three bytes make four characters, so "abc" fills a group, "ab" needs one "=" and "a" needs
    // two. The last row gives its length, since a plain literal would end at its leading zero
    // byte.
    const Case cases[] = {
        { "abc", "YWJj" },
        { "ab", "YWI=" },
        { "a", "YQ==" },
        { "", "" },
        { QByteArray("\x00\xFF\x10\x80", 4), "AP8QgA==" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coded.toStdString());
        C_ThunderbirdProfile::Write(source, c.plain);
        ASSERT_TRUE(Base64::encode(source, target));
        EXPECT_EQ(C_ThunderbirdProfile::Read(target), c.coded);
        C_ThunderbirdProfile::Write(source, c.coded);
        ASSERT_TRUE(Base64::decode(source, target));
        EXPECT_EQ(C_ThunderbirdProfile::Read(target), c.plain);
    }

    // 769 bytes: 7 is odd, so i * 7 runs through all 256 byte values in every 256 steps, and the
    // one byte beyond 256 * 3 leaves a group that must be padded.
    QByteArray all;
    for (int i = 0; i < 256 * 3 + 1; ++i)
        all += char(i * 7);
    C_ThunderbirdProfile::Write(source, all);
    ASSERT_TRUE(Base64::encode(source, target));
    EXPECT_EQ(C_ThunderbirdProfile::Read(target), all.toBase64());
    ASSERT_TRUE(Base64::decode(target, dir.filePath("back")));
    EXPECT_EQ(C_ThunderbirdProfile::Read(dir.filePath("back")), all);

    // A character outside the alphabet is not skipped: it counts with all its bits set, so a file
    // decodes as the stored ones always did.
    C_ThunderbirdProfile::Write(source, "YW\nj");
    // Y and W give "a" as usual. The line feed's set bits fill the second byte, making FF, and
    // also the top two bits of the third; with j worth 35, or 23 in hex, that byte is C0 + 23 =
    // E3.
    ASSERT_TRUE(Base64::decode(source, target));
    EXPECT_EQ(C_ThunderbirdProfile::Read(target), QByteArray("a\xFF\xE3"));
    // The first "=" in a group's third or fourth place ends the decoding.
    C_ThunderbirdProfile::Write(source, "YQ==YWJj");
    // YQ== gives "a", and the group YWJj behind it, which alone would give "abc", is ignored.
    ASSERT_TRUE(Base64::decode(source, target));
    EXPECT_EQ(C_ThunderbirdProfile::Read(target), QByteArray("a"));

    EXPECT_FALSE(Base64::encode(dir.filePath("absent"), target));
    EXPECT_FALSE(Base64::decode(dir.filePath("absent"), target));
    EXPECT_FALSE(Base64::encode(source, dir.filePath("no/such/folder/target")));
}

// Saving and restoring treat an existing target in opposite ways: a save refuses to overwrite, a
// restore replaces the profile's book.
TEST(ThunderbirdAddressBook, WholeFileCopies)
{
    C_KVTempHome home;
    C_ThunderbirdProfile profile(home);
    C_KVThunderbird thunderbird;
    const QString book = profile.Profile() + "abook.mab";
    const QString copy = home.Sub("copy.mab");
    // The profile has no abook.mab yet. The failed save must not leave a file at copy either, or
    // the next save would be refused.
    EXPECT_FALSE(thunderbird.SaveThunderbirdAddressBook(copy));

    C_ThunderbirdProfile::Write(book, "// <!-- <mdb:mork:z v=\"1.4\"/> -->\nold");
    EXPECT_TRUE(thunderbird.SaveThunderbirdAddressBook(copy));
    EXPECT_EQ(C_ThunderbirdProfile::Read(copy), C_ThunderbirdProfile::Read(book));
    // A copy never lands on an existing file.
    EXPECT_FALSE(thunderbird.SaveThunderbirdAddressBook(copy));

    const QString restored = home.Sub("restored.mab");
    C_ThunderbirdProfile::Write(restored, "new book");
    EXPECT_TRUE(thunderbird.RestoreThunderbirdAddressBook(restored));
    EXPECT_EQ(C_ThunderbirdProfile::Read(book), QByteArray("new book"));

    C_KVReportCapture log;
    EXPECT_FALSE(thunderbird.RestoreThunderbirdAddressBook(home.Sub("absent.mab")));
    // The old book has to survive a restore whose source is missing, so it must not be lost before
    // the new one can be copied.
    EXPECT_EQ(C_ThunderbirdProfile::Read(book), QByteArray("new book"));
    EXPECT_TRUE(log.Contains("   -Error-Impossible d'ecraser l'ancien carnet d'adresses Thunderbird"));
}
