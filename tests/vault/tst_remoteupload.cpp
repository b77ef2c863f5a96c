// The remote vault's uploads: the options of each protocol version, the versioning flag, the digest
// sent and checked by the stand-in, the stored item's record read back, and the failures that leave
// no temporary file and the record unchanged.
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVSHA1.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/KVPaths.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVTestLayers.h"
#include "tests/vault/KVTransferTestHost.h"
#include "vault/C_KVRemoteUpload.h"
#include "vault/C_KVRemoteUploadStream.h"
#include "vault/C_KVUploadOptions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using kvtest::ReadFile;
using kvtest::WriteFile;

// The "=" is part of what is compared, so "option1" is not found in "option10=x". A field with
// nothing after the sign counts as present.
bool HasField(const QStringList& fields, const QString& name)
{
    for (const QString& field : fields)
        if (field.startsWith(name + "="))
            return true;
    return false;
}

QString Sha1Of(const QString& path)
{
    C_KVSHA1 sha;
    return sha.ComputeInputFile(path) ? sha.GetHexResult() : QString();
}

TEST(UploadOptions, OptionListGrowsWithTheSessionVersion)
{
    // The two numbers come back as the third and fourth option in decimal: 15 as "15" and 0x27 as
    // "39". They have to be set before the list is built.
    SetDravonixID(15, 0x27);
    struct Case {
        int version;
        int count;
    };
    // Versions 3 and 4 send five options, 5 sends eight and 6 sends ten, but 7 is back to eight:
    // of the versions tried, the two extra options belong to 6 alone and do not carry on upwards.
    for (const Case& c : { Case { 3, 5 }, Case { 4, 5 }, Case { 5, 8 }, Case { 6, 10 }, Case { 7, 8 } }) {
        const QList<QString> options
            = C_KVUploadOptions::Build(c.version, true, "2026-01-02 03:04:05", "meta", "ABC", KV3DESCBC, "a.txt");
        ASSERT_EQ(options.size(), c.count) << "version " << c.version;
        EXPECT_EQ(options.mid(0, 5), QList<QString>({ "O", "2026-01-02 03:04:05", "15", "39", "meta" }));
        // The list counts from 0 and the sent fields from 1, so positions 5 to 7 here are option6
        // to option8 in the upload tests: digest, cipher name and versioning flag.
        if (c.count >= 8) {
            EXPECT_EQ(options.mid(5, 3), QList<QString>({ "SHA1:ABC", "KV3DESCBC", "0" }));
        }
        if (c.count == 10) {
            EXPECT_EQ(options.mid(8), QList<QString>({ "", "" }));
        }
    }
    // The first option is "O" only when overwriting. Without it the place stays in the list,
    // empty, so that the others keep their numbers.
    const QList<QString> plain = C_KVUploadOptions::Build(5, false, "d", QString(), "X", NOT_CRYPTED, "a");
    EXPECT_EQ(plain.at(0), QString());
    EXPECT_EQ(plain.at(6), QString("NOT_CRYPTED"));
    EXPECT_EQ(C_KVUploadOptions::Build(5, false, "d", QString(), "X", KV3DES2, "a").at(6), QString("KV3DES2"));
}

TEST(UploadOptions, VersioningFlagFollowsTheSettings)
{
    C_KVTestCentre centre;
    struct Case {
        const char* enabled;
        const char* extensions;
        const char* name;
        const char* flag;
    };
    // "1" and "-1" switch versioning on, "true" does not. The extension is compared whole and
    // without regard to case: DOC takes a.doc but not a.docx, and a file named just "doc" has no
    // extension. An empty list of extensions takes nothing.
    const Case cases[] = {
        { "", "jpg|DOC", "a.doc", "0" },
        { "1", "jpg|DOC", "a.doc", "1" },
        { "-1", "jpg|DOC", "b.JPG", "1" },
        { "1", "jpg|DOC", "a.docx", "0" },
        { "1", "jpg|DOC", "doc", "0" },
        { "true", "jpg|DOC", "a.doc", "0" },
        { "1", "", "a.doc", "0" },
    };
    for (const Case& c : cases) {
        centre.SetConfValue("versioning_enable", c.enabled, 0);
        centre.SetConfValue("versioning_extension", c.extensions, 0);
        EXPECT_EQ(C_KVUploadOptions::VersioningFlag(c.name), QString(c.flag)) << c.enabled << " " << c.name;
    }
}

TEST(UploadOptions, DigestIsTheFileSha1UnlessTheDebugOptionForcesIt)
{
    C_KVTempHome home;
    C_KVTestCentre centre;
    const QString path = home.Sub("f");
    ASSERT_TRUE(WriteFile(path, "abc"));
    QString digest;
    ASSERT_TRUE(C_KVUploadOptions::Digest(path, digest));
    EXPECT_EQ(digest, QString("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    EXPECT_FALSE(C_KVUploadOptions::Digest(home.Sub("missing"), digest));
    centre.SetDebugOption("SHA1", "forced-text");
    // The same missing path that failed above now succeeds: with the option set the file is not
    // needed, and the text is handed on without being checked for the form of a digest.
    ASSERT_TRUE(C_KVUploadOptions::Digest(home.Sub("missing"), digest));
    EXPECT_EQ(digest, QString("forced-text"));
}

class RemoteUpload : public kvtest::TransferFixture
{
protected:
    void SetUp() override
    {
        kvtest::TransferFixture::SetUp();
        m_source = m_home.Sub("source.txt");
        // This text is 24 bytes long, closing line end included, which is the size the tests
        // expect for a clear upload.
        ASSERT_TRUE(WriteFile(m_source, "the content of the file\n"));
    }

    // The path is the one seen inside the vault. The root is put in front for sending: "/docs/"
    // goes out as "/Backup/docs/".
    C_KVDataRemoteFileInfo Target(const QString& name, const QString& path = "/docs/")
    {
        C_KVDataRemoteFileInfo record;
        record.SetName(name);
        record.SetAbsolutePath(path);
        record.SetDateLastModif("2026-01-02 03:04:05");
        record.SetVaultID(7);
        return record;
    }
    // Looks at plain files only, and a temporary folder that does not exist counts as empty as
    // well, so a test that removes the folder must make it again before relying on this.
    bool TmpIsEmpty() { return QDir(tmppath()).entryList(QDir::Files).isEmpty(); }

    QString m_source;
};

TEST_F(RemoteUpload, PutSendsTheOptionsOfItsVersionAndReadsTheStoredRecordBack)
{
    struct Case {
        int version;
        int options;
    };
    for (const Case& c : { Case { 4, 5 }, Case { 5, 8 }, Case { 6, 10 } }) {
        C_KVServer::SetSessionVersion(c.version, "PUT");
        C_KVDataRemoteFileInfo record = Target(QString("v%1.txt").arg(c.version));
        record.SetMetaData("kind=1");
        C_KVRemoteUpload upload(m_host);
        ASSERT_EQ(upload.Put(3, m_source, &record, false, NOT_CRYPTED), KVNET_OK) << c.version;
        const QStringList fields = Fields();
        EXPECT_TRUE(fields.contains("command=PUT"));
        EXPECT_TRUE(fields.contains("param1=/Backup/docs/"));
        EXPECT_TRUE(fields.contains(QString("param2=v%1.txt").arg(c.version)));
        // The highest option must be there and the next one must not, which fixes the count
        // exactly: in version 4, option5 is sent and option6 is not.
        EXPECT_TRUE(HasField(fields, QString("option%1").arg(c.options)));
        EXPECT_FALSE(HasField(fields, QString("option%1").arg(c.options + 1)));
        EXPECT_TRUE(fields.contains("option2=2026-01-02 03:04:05"));
        EXPECT_TRUE(fields.contains("option3=15"));
        EXPECT_TRUE(fields.contains("option4=39"));
        EXPECT_TRUE(fields.contains("option5=kind=1"));
        if (c.version > 4) {
            EXPECT_TRUE(fields.contains("option6=SHA1:" + Sha1Of(m_source)));
            EXPECT_TRUE(fields.contains("option7=NOT_CRYPTED"));
            EXPECT_TRUE(fields.contains("option8=0"));
        }
        EXPECT_EQ(record.GetSize(), 24u);
        EXPECT_FALSE(record.GetServerDirectoryID().isEmpty());
        // The service is told "/Backup/docs/", but the record keeps the path inside the vault, so
        // reading the reply must not put the full one in its place.
        EXPECT_EQ(record.GetAbsolutePath(), QString("/docs/"));
        EXPECT_FALSE(record.GetDepositDate().isEmpty());
        if (c.version > 4) {
            EXPECT_EQ(record.GetDigest(), Sha1Of(m_source));
        }
    }
}

TEST_F(RemoteUpload, BeforeVersionFourTheReplyIsTheStoredName)
{
    C_KVServer::SetSessionVersion(3, "PUT");
    C_KVDataRemoteFileInfo record = Target("old.txt");
    C_KVRemoteUpload upload(m_host);
    ASSERT_EQ(upload.Put(0, m_source, &record, false, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(record.GetName(), QString("old.txt"));
    // The length of a date such as "2026-01-02 03:04:05". The reply is only a name, so the record
    // gets a deposit date all the same, while its id has nothing to come from and stays empty.
    EXPECT_EQ(record.GetDepositDate().size(), 19);
    EXPECT_TRUE(record.GetServerDirectoryID().isEmpty());
}

TEST_F(RemoteUpload, EncryptedUploadDigestsTheCopySentAndRemovesIt)
{
    C_KVDataRemoteFileInfo record = Target("secret.txt");
    C_KVRemoteUpload upload(m_host);
    ASSERT_EQ(upload.Put(0, m_source, &record, false, KV3DESCBC), KVNET_OK);
    EXPECT_EQ(m_host.keyRequests, 1);
    EXPECT_TRUE(Fields().contains("option7=KV3DESCBC"));
    EXPECT_EQ(record.GetCrypto(), KV3DESCBC);
    // The digest and the size in the record are those of the enciphered copy, since that is what
    // the service holds and checks. The digest of the source must not appear here.
    EXPECT_NE(record.GetDigest(), Sha1Of(m_source));
    EXPECT_EQ(record.GetSize(), C_KVToolCrypt::GetCryptedSize(24, KV3DESCBC));
    EXPECT_TRUE(TmpIsEmpty());
    EXPECT_TRUE(QFile::exists(m_source));
}

TEST_F(RemoteUpload, TheFileEncryptedWhileSentIsStoredInTheEncryptedFileFormatAlsoWhenPostedAgain)
{
    // No key request on the way, so that the refusal below falls on the upload itself.
    const QByteArray key = QByteArray::fromHex("0123456789abcdeffedcba9876543210");
    m_host.ForceKey(key);
    C_KVToolCrypt crypt;
    C_KVRemoteUpload upload(m_host);
    const int chunk = C_KVRemoteUploadStream::kChunkSize;
    // Enciphered with its header and whole blocks, the largest body that still waits in memory.
    const int inMemory = (static_cast<int>(C_KVRemoteUploadStream::kMemorySpool) - C_KVToolCrypt::kHeaderSize) / 8 * 8;
    // About the cipher's 8-byte blocks, the chunks the file is read in, and the spool in memory or in a
    // file.
    for (const int size : { 0, 1, 8, 9, chunk - 1, chunk, chunk + 1, 3 * chunk + 5, inMemory, inMemory + 1 }) {
        const QString source = m_home.Sub(QString("plain%1.bin").arg(size));
        QByteArray bytes(size, Qt::Uninitialized);
        // The pattern repeats only after 256 bytes, so a shift by fewer bytes than that shows in
        // the comparison, and sizes that differ modulo 256 start differently. For size 9 the first
        // bytes are 9, 140 and 15, as 2 * 131 + 9 = 271 and 271 - 256 = 15.
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + size) & 0xff);
        ASSERT_TRUE(WriteFile(source, bytes));
        unsigned char keyBytes[16];
        std::memcpy(keyBytes, key.constData(), 16);
        // The plain file cipher makes the reference: what arrives must equal, byte for byte, what
        // it writes with the same key. expected.bin is written anew for each size.
        ASSERT_TRUE(crypt.cryptFile(source, m_home.Sub("expected.bin"), keyBytes, 16, KV3DESCBC, false, false));
        const QByteArray expected = ReadFile(m_home.Sub("expected.bin"));
        // The enciphered bytes of a small file wait in memory, those of a larger one in an unnamed file of
        // the temporary folder; without the folder they are enciphered again while sent.
        for (const bool spooled : { true, false }) {
            if (!spooled) {
                ASSERT_TRUE(QDir(tmppath()).removeRecursively());
            }
            for (const bool refusedFirst : { false, true }) {
                // A busy service makes the upload post again: the file is sent again from its first byte.
                const QMap<QString, QString> busy { { "status", "503" }, { "retry_after", "0" }, { "count", "1" } };
                if (refusedFirst) {
                    ASSERT_TRUE(m_standin.SetFault("main", busy));
                }
                const QString where = QString("%1 %2 %3").arg(size).arg(spooled).arg(refusedFirst);
                // Every combination gets a name of its own, such as s9-1-0.bin, because the upload
                // is asked not to overwrite and would be refused on a name already stored.
                C_KVDataRemoteFileInfo record
                    = Target(QString("s%1-%2-%3.bin").arg(size).arg(spooled).arg(refusedFirst));
                ASSERT_EQ(upload.Put(0, source, &record, false, KV3DESCBC), KVNET_OK) << where.toStdString();
                EXPECT_EQ(ReadFile(m_standin.DataDir() + "/files/" + record.GetServerDirectoryID()), expected)
                    << where.toStdString();
                EXPECT_EQ(record.GetSize(), static_cast<uint64_t>(expected.size()));
                EXPECT_EQ(record.GetDigest(), Sha1Of(m_home.Sub("expected.bin")));
                EXPECT_TRUE(Fields().contains("option6=SHA1:" + Sha1Of(m_home.Sub("expected.bin"))));
            }
            // The folder removed above has to be back before the next size, whose first turn
            // spools into it, and before the check of TmpIsEmpty at the end.
            ASSERT_TRUE(QDir().mkpath(tmppath()));
        }
    }
    EXPECT_TRUE(TmpIsEmpty());
    m_host.ForceKey(QByteArray());
}

// On the wire, as the stand-in received them: the ticket, then every field in name order, the digest
// among them, then the file; an encrypted upload the same as a clear one.
TEST_F(RemoteUpload, EveryFieldGoesInNameOrderBeforeTheFilePart)
{
    C_KVRemoteUpload upload(m_host);
    for (const e_KVCrypto crypto : { NOT_CRYPTED, KV3DES2, KV3DESCBC }) {
        C_KVDataRemoteFileInfo record = Target(QString("order%1.txt").arg(crypto));
        ASSERT_EQ(upload.Put(0, m_source, &record, false, crypto), KVNET_OK) << crypto;
        QStringList names;
        QStringList kinds;
        // A line is a kind followed by a text: "field param2=a.txt" gives the name up to "=", and
        // a "file" line gives the name up to the next space. Other kinds are passed over.
        for (const QString& line : m_standin.LastRequest("main")) {
            const QString kind = line.section(' ', 0, 0);
            if (kind == "field" || kind == "file") {
                kinds << kind;
                names << line.section(' ', 1).section(kind == "file" ? ' ' : '=', 0, 0);
            }
        }
        ASSERT_GE(names.size(), 3) << crypto;
        EXPECT_EQ(names.first(), QString("VEXGARTICKET")) << crypto;
        EXPECT_EQ(kinds.last(), QString("file")) << crypto;
        EXPECT_EQ(kinds.count("file"), 1) << crypto;
        QStringList fields = names.mid(1, names.size() - 2);
        QStringList sorted = fields;
        // Sorted by character and not by number, so option10 would stand before option2.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(fields, sorted) << crypto;
        EXPECT_TRUE(fields.contains("option6")) << crypto;
        EXPECT_TRUE(fields.contains("param2")) << crypto;
        EXPECT_TRUE(TmpIsEmpty());
    }
}

TEST_F(RemoteUpload, AFileThatShrinksWhileSentIsNotStored)
{
    const QString source = m_home.Sub("shrinks.bin");
    ASSERT_TRUE(WriteFile(source, QByteArray(200000, 's')));
    // Cut after its length was taken: the bytes the header promises are no longer there when sent.
    m_host.onKeyGiven = [&] { QFile::resize(source, 1000); };
    C_KVDataRemoteFileInfo record = Target("shrinks.bin");
    C_KVRemoteUpload upload(m_host);
    // The upload has to be encrypted for the cut to happen, as the hook runs when the key is
    // handed over. Of 200000 bytes only 1000 are left, and the upload must end as a local file
    // error rather than store a short file.
    EXPECT_EQ(upload.Put(0, source, &record, false, KV3DESCBC), KVNET_LOCAL_FILE_ERROR);
    // The hook holds source by reference, so it is taken off before that variable goes.
    m_host.onKeyGiven = nullptr;
    EXPECT_TRUE(record.GetServerDirectoryID().isEmpty());
    EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(RemoteUpload, FailuresLeaveTheRecordAndNoTemporaryFile)
{
    C_KVReportCapture capture;
    C_KVRemoteUpload upload(m_host);
    C_KVDataRemoteFileInfo record = Target("a.txt");

    EXPECT_EQ(upload.Put(0, QString(), &record, false, NOT_CRYPTED), KVNET_BAD_PARAMETER);
    EXPECT_EQ(upload.Put(0, m_source, nullptr, false, NOT_CRYPTED), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(capture.Contains("C_KVVault::Req_PUT() : I_KVDataInfo == NULL"));

    // An all-zero key is refused by the cipher.
    m_host.ForceKey(QByteArray(16, '\0'));
    EXPECT_EQ(upload.Put(0, m_source, &record, false, KV3DES2), KVNET_LOCAL_FILE_ERROR);
    EXPECT_TRUE(TmpIsEmpty());
    m_host.ForceKey(QByteArray());

    // The stand-in checks the digest against what it received.
    m_centre.SetDebugOption("SHA1", "0000000000000000000000000000000000000000");
    // The refusal comes from the service, as 38 + 16 = 54, after the file was sent. The enciphered
    // copy must be gone by then too.
    EXPECT_EQ(upload.Put(0, m_source, &record, false, KV3DESCBC), 38 + 16);
    EXPECT_TRUE(TmpIsEmpty());
    EXPECT_EQ(m_host.badLogins, QList<e_KVNetResult>({ 38 + 16 }));
    EXPECT_TRUE(record.GetServerDirectoryID().isEmpty());
    m_centre.SetDebugOption("SHA1", QString());

    ASSERT_EQ(upload.Put(0, m_source, &record, false, NOT_CRYPTED), KVNET_OK);
    C_KVDataRemoteFileInfo again = Target("a.txt");
    EXPECT_EQ(upload.Put(0, m_source, &again, false, NOT_CRYPTED), 30 + 16) << "exists, no overwrite";
    EXPECT_EQ(upload.Put(0, m_source, &again, true, NOT_CRYPTED), KVNET_OK);
}

TEST_F(RemoteUpload, NamesAndPathsUpTo255Characters)
{
    C_KVRemoteUpload upload(m_host);
    // 251 characters and ".txt" make 255, the longest name allowed; 252 make 256 and are refused.
    C_KVDataRemoteFileInfo longest = Target(QString(251, 'n') + ".txt");
    EXPECT_EQ(upload.Put(0, m_source, &longest, false, KV3DES2), KVNET_OK);
    C_KVDataRemoteFileInfo tooLong = Target(QString(252, 'n') + ".txt");
    EXPECT_EQ(upload.Put(0, m_source, &tooLong, false, KV3DES2), KVNET_NAME_TOO_LONG);
    // The path is measured too: 254 letters and two slashes make 256, refused although the name is
    // a single letter.
    C_KVDataRemoteFileInfo deep = Target("a", "/" + QString(254, 'p') + "/");
    EXPECT_EQ(upload.Put(0, m_source, &deep, false, NOT_CRYPTED), KVNET_NAME_TOO_LONG);
    EXPECT_TRUE(TmpIsEmpty());
    unsigned long long folder = 1;
    EXPECT_EQ(upload.PutById(m_source, folder, QString(256, 'n'), "d", false, KV3DES2), KVNET_NAME_TOO_LONG);
    EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(RemoteUpload, UploadEmptyDebugOptionKeepsTheSizeBefore)
{
    m_centre.SetDebugOption("UplaodEmpty", "YES");
    C_KVDataRemoteFileInfo record = Target("e.txt");
    // A size that cannot come from the 24-byte source. It must survive although the rest of the
    // upload succeeds.
    record.SetSize(1234);
    C_KVRemoteUpload upload(m_host);
    ASSERT_EQ(upload.Put(0, m_source, &record, false, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(record.GetSize(), 1234u);
}

TEST_F(RemoteUpload, VersionsAreKeptWhenTheSettingsAskForThem)
{
    m_centre.SetConfValue("versioning_enable", "1", 0);
    m_centre.SetConfValue("versioning_extension", "jpg|DOC", 0);
    C_KVRemoteUpload upload(m_host);
    C_KVDataRemoteFileInfo record = Target("a.doc");
    ASSERT_EQ(upload.Put(0, m_source, &record, true, NOT_CRYPTED), KVNET_OK);
    EXPECT_TRUE(Fields().contains("option8=1"));
    EXPECT_EQ(record.GetVersionInfo(), nullptr);
    ASSERT_TRUE(WriteFile(m_source, "second"));
    ASSERT_EQ(upload.Put(0, m_source, &record, true, NOT_CRYPTED), KVNET_OK);
    ASSERT_NE(record.GetVersionInfo(), nullptr);
    // One earlier version of 24 bytes, the first content, is kept beside the current 6 bytes of
    // "second": the size of the versions does not take in the current file.
    EXPECT_EQ(record.GetVersionInfo()->GetNbVersions(), 1);
    EXPECT_EQ(record.GetVersionInfo()->GetSizeVersions(), 24u);
    EXPECT_EQ(record.GetSize(), 6u);

    C_KVDataRemoteFileInfo other = Target("a.docx");
    ASSERT_EQ(upload.Put(0, m_source, &other, true, NOT_CRYPTED), KVNET_OK);
    // The second upload replaces the first, but "docx" is not in the settings, so no version is
    // kept.
    ASSERT_EQ(upload.Put(0, m_source, &other, true, NOT_CRYPTED), KVNET_OK);
    EXPECT_TRUE(Fields().contains("option8=0"));
    EXPECT_EQ(other.GetVersionInfo(), nullptr);
}

TEST_F(RemoteUpload, PutByIdStoresIntoTheFolderAndGivesTheStoredId)
{
    C_KVRemoteUpload upload(m_host);
    C_KVDataRemoteFileInfo first = Target("first.txt");
    // This upload also makes /docs/, which the upload by id needs as its folder 2.
    ASSERT_EQ(upload.Put(0, m_source, &first, false, NOT_CRYPTED), KVNET_OK);
    const unsigned long long storedFirst = first.GetServerDirectoryID().toULongLong();

    // The stand-in numbers folders from the root down: "/" then "/docs/".
    unsigned long long folder = 2;
    // folder is both input and output: 2 goes in as the folder's id and the id of the stored file
    // comes out, so a caller that needs the folder's id again must keep it elsewhere.
    ASSERT_EQ(upload.PutById(m_source, folder, "second.txt", "2026-03-04 05:06:07", false, KV3DESCBC), KVNET_OK);
    EXPECT_EQ(folder, storedFirst + 1);
    const QStringList fields = Fields();
    EXPECT_TRUE(fields.contains("command=PUT_BY_ID"));
    EXPECT_TRUE(fields.contains("param1=2"));
    EXPECT_TRUE(fields.contains("param2=second.txt"));
    EXPECT_TRUE(fields.contains("option2=2026-03-04 05:06:07"));
    EXPECT_TRUE(fields.contains("option5="));
    EXPECT_TRUE(fields.contains("option7=KV3DESCBC"));
    EXPECT_TRUE(TmpIsEmpty());

    unsigned long long missing = 999;
    EXPECT_EQ(upload.PutById(m_source, missing, "third.txt", "d", false, NOT_CRYPTED), 31 + 16);
    // A failure leaves the folder's id in place, so the same variable can be used to try again.
    EXPECT_EQ(missing, 999u);
    EXPECT_EQ(upload.PutById(QString(), missing, "third.txt", "d", false, NOT_CRYPTED), KVNET_BAD_PARAMETER);

    // Before version 4 the reply is not a listing line: the id stays.
    C_KVServer::SetSessionVersion(3, "PUT_BY_ID");
    unsigned long long kept = 2;
    ASSERT_EQ(upload.PutById(m_source, kept, "fourth.txt", "d", false, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(kept, 2u);
}

TEST_F(RemoteUpload, CancelledSessionSendsNothing)
{
    C_KVRemoteUpload upload(m_host);
    C_KVDataRemoteFileInfo record = Target("c.txt");
    // The cancel lasts until UnCancel: both uploads below meet it, and the first does not use it
    // up.
    m_host.TransferServer().Cancel_old(0);
    EXPECT_EQ(upload.Put(0, m_source, &record, false, NOT_CRYPTED), KVNET_CANCELLED);
    // The key cannot be fetched on a cancelled session; the failed encryption counts as the cancel.
    EXPECT_EQ(upload.Put(0, m_source, &record, false, KV3DES2), KVNET_CANCELLED);
    EXPECT_TRUE(TmpIsEmpty());
    EXPECT_TRUE(record.GetServerDirectoryID().isEmpty());
    m_host.TransferServer().UnCancel();
    EXPECT_EQ(upload.Put(0, m_source, &record, false, KV3DES2), KVNET_OK);
}

TEST_F(RemoteUpload, ACancelStopsTheEncryptionOfALargeFile)
{
    // Sparse, over 1 GiB: encrypting it whole would take minutes.
    const QString large = m_home.Sub("large.bin");
    const qint64 size = (qint64(1) << 30) + 5;
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    C_KVServer& server = m_host.TransferServer();
    // The cancel comes while the key is handed over: late enough that the upload has begun, early
    // enough that the enciphering still has the whole file ahead of it.
    m_host.onKeyGiven = [&]() { server.Cancel_old(0); };
    C_KVDataRemoteFileInfo record = Target("large.bin");
    C_KVRemoteUpload upload(m_host);
    for (bool byId : { false, true }) {
        unsigned long long folder = 2;
        const e_KVNetResult result = byId ? upload.PutById(large, folder, "large.bin", "d", false, KV3DESCBC)
                                          : upload.Put(0, large, &record, false, KV3DESCBC);
        EXPECT_EQ(result, KVNET_CANCELLED) << byId;
        EXPECT_EQ(folder, 2u);
        EXPECT_TRUE(TmpIsEmpty());
        EXPECT_EQ(QFileInfo(large).size(), size);
        EXPECT_TRUE(record.GetServerDirectoryID().isEmpty());
        // The key request was the last one: nothing was stored.
        EXPECT_TRUE(Fields().filter("command=PUT").isEmpty());
        // The second round needs a live session: still cancelled, it would stop at the key request
        // and never reach the enciphering.
        server.UnCancel();
    }
    // Without this the last upload would be cancelled by its own key request.
    m_host.onKeyGiven = nullptr;
    EXPECT_EQ(upload.Put(0, m_source, &record, false, KV3DESCBC), KVNET_OK);
}

// A prepared stream tells the progress of both passes, the enciphering for the digest as the first
// half, and the transport then leaves its own reports out; unprepared, the sending is the whole. The
// reports before the end share the process's one a second, so the first pass may have none here.
TEST(UploadStreamProgress, BothPassesCountAndTheFirstIsTheFirstHalf)
{
    ASSERT_TRUE(kvtest::InstallCoreLayer());
    C_KVTempHome temp;
    ASSERT_TRUE(QDir().mkpath(temp.Sub("stream")));
    const QString source = temp.Sub("stream/plain.bin");
    ASSERT_TRUE(WriteFile(source, QByteArray(3 * C_KVRemoteUploadStream::kChunkSize + 5, 'p')));
    const QByteArray key = QByteArray::fromHex("0123456789abcdeffedcba9876543210");
    for (const bool prepared : { true, false }) {
        SCOPED_TRACE(prepared);
        C_KVRemoteUploadStream stream(source, KV3DESCBC, temp.Sub("stream/"), [] { return false; });
        ASSERT_TRUE(stream.Open());
        ASSERT_TRUE(stream.SetKey(reinterpret_cast<const unsigned char*>(key.constData())));
        // The transport leaves out its own reports when this is true, so it must stay false until
        // a receiver has been set.
        EXPECT_FALSE(stream.ReportsProgress());
        QList<QPair<quint64, quint64>> reports;
        stream.SetProgress([&reports](quint64 done, quint64 total) { reports << qMakePair(done, total); });
        EXPECT_TRUE(stream.ReportsProgress());
        // The length is that of the enciphered output, not of the plain file, as the comparison
        // with the bytes read shows.
        const quint64 length = quint64(stream.Length());
        // If the output had 100 bytes, a prepared stream would count to 200: up to 100 while
        // preparing, the rest while sending. Unprepared, it would count to 100.
        const quint64 total = prepared ? 2 * length : length;
        if (prepared) {
            ASSERT_TRUE(stream.Prepare());
            for (const auto& report : reports)
                EXPECT_LE(report.first, length) << "the first pass is the first half";
        }
        QByteArray sent;
        char buffer[10000];
        for (qint64 read = 0; (read = stream.Read(buffer, sizeof(buffer))) > 0;)
            sent.append(buffer, int(read));
        EXPECT_EQ(quint64(sent.size()), length);
        ASSERT_FALSE(reports.isEmpty());
        // The closing report is not held back by the limit of one a second, so it is the one
        // report that can be relied on here.
        EXPECT_EQ(reports.last(), qMakePair(total, total));
        // One total throughout and no step back, also from the first pass to the second; a
        // progress bar fed with these figures would otherwise jump.
        for (int i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].second, total) << i;
            if (i > 0) {
                EXPECT_GE(reports[i].first, reports[i - 1].first) << i;
            }
        }
    }
}

// Small files sent one after the other report their ends, and beyond that no more than once a second
// among them all: each stream's start is no reason for a report of its own.
TEST(UploadStreamProgress, StreamsInARowShareOneReportASecond)
{
    ASSERT_TRUE(kvtest::InstallCoreLayer());
    C_KVTempHome temp;
    ASSERT_TRUE(QDir().mkpath(temp.Sub("row")));
    const QString source = temp.Sub("row/small.bin");
    ASSERT_TRUE(WriteFile(source, QByteArray(2 * C_KVRemoteUploadStream::kChunkSize + 3, 's')));
    const QByteArray key = QByteArray::fromHex("0123456789abcdeffedcba9876543210");
    constexpr int kStreams = 6;
    int finals = 0;
    int others = 0;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < kStreams; ++n) {
        C_KVRemoteUploadStream stream(source, KV3DESCBC, temp.Sub("row/"), [] { return false; });
        ASSERT_TRUE(stream.Open());
        ASSERT_TRUE(stream.SetKey(reinterpret_cast<const unsigned char*>(key.constData())));
        stream.SetProgress([&](quint64 done, quint64 total) { ++(done == total ? finals : others); });
        ASSERT_TRUE(stream.Prepare());
        char buffer[10000];
        while (stream.Read(buffer, sizeof(buffer)) > 0) { }
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(finals, kStreams) << "every stream tells its end";
    // The 1 is for a report let through at the very start, and after that there is one per
    // interval. With an interval of 1000 ms, a run of 2500 ms may bring 1 + 2 = 3, however many
    // streams it held.
    EXPECT_LE(others, 1 + elapsed / C_KVRemoteUploadStream::kReportEveryMs) << "in " << elapsed << " ms";
}

// The session's file ciphers take the session's cancel: a run stops at the chunk after it.
TEST(SessionCiphers, ACancelOfTheSessionStopsARunningCipherAtItsNextChunk)
{
    ASSERT_TRUE(kvtest::InstallCoreLayer());
    C_KVTempHome temp;
    ASSERT_TRUE(QDir().mkpath(temp.Sub("ciphers")));
    const auto path = [&](const QString& name) { return temp.Sub("ciphers/" + name); };
    // More than four chunks, so that a cancel at the first report still has most of the file
    // before it.
    const QByteArray plain = QByteArray(4 * C_KVToolCrypt::kChunkSize + 5, 'p');
    ASSERT_TRUE(WriteFile(path("plain"), plain));
    // Both cancelled runs are given this file as their target. They must leave it as it was, so a
    // target that exists may not be touched before the new content is complete.
    ASSERT_TRUE(WriteFile(path("kept"), "earlier content"));
    QByteArray key = QByteArray::fromHex("0123456789abcdeffedcba9876543210");
    auto* bytes = reinterpret_cast<unsigned char*>(key.data());

    C_KVServer server;
    // Cancels from inside the first progress report, so the cipher is mid-file when it comes.
    struct C_CancelOnProgress : I_KVCommandReceive {
        C_KVServer* server = nullptr;
        int seen = 0;
        // Counts each report but cancels at the first alone. Since the count must stay at 1, a
        // chunk reported after the cancel would show.
        bool ReceiveCommand(I_KVCommand*) override
        {
            if (++seen == 1)
                server->Cancel_old(0);
            return true;
        }
    } canceller;
    canceller.server = &server;
    C_KVToolCrypt& crypt = server.CryptTool();
    C_KVToolDeCrypt& decrypt = server.DecryptTool();

    crypt.SetReceive(&canceller);
    EXPECT_FALSE(crypt.cryptFile(path("plain"), path("kept"), bytes, 16, KV3DESCBC, true, false));
    EXPECT_EQ(canceller.seen, 1);
    EXPECT_EQ(ReadFile(path("kept")), QByteArray("earlier content"));
    // The cancel must be lifted before the full run. canceller is still attached, but its count
    // goes on from 1 to 2 and so it does not cancel again.
    server.UnCancel();
    ASSERT_TRUE(crypt.cryptFile(path("plain"), path("crypted"), bytes, 16, KV3DESCBC, false, false));

    // Back to 0, so that the first report of the deciphering cancels again.
    canceller.seen = 0;
    decrypt.SetReceive(&canceller);
    EXPECT_FALSE(decrypt.decryptFile(path("crypted"), path("kept"), bytes, 16, true, false));
    EXPECT_EQ(canceller.seen, 1);
    EXPECT_EQ(ReadFile(path("kept")), QByteArray("earlier content"));
    server.UnCancel();
    ASSERT_TRUE(decrypt.decryptFile(path("crypted"), path("back"), bytes, 16, false, false));
    EXPECT_EQ(ReadFile(path("back")), plain);
    // The four are plain, kept, crypted and back; a fifth would be the remains of a cancelled run.
    EXPECT_EQ(QDir(temp.Sub("ciphers")).entryList(QDir::Files).size(), 4) << "no partial file beside them";
}

} // namespace
