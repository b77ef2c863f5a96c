// The remote vault's downloads against the stand-in: files of every size round-trip identical, plain
// or encrypted, in one request below the block threshold and in ranged blocks from it on; a cut
// download resumes from its offset; a damaged block is caught; the destination only ever receives a
// complete file.
#include "core/ValueList.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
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
#include "tests/vault/KVTransferTestHost.h"
#include "vault/C_KVDownloadResume.h"
#include "vault/C_KVRemoteDownload.h"
#include "vault/C_KVRemoteUpload.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kMiB = 1048576;
// Serves both as the size from which a file is fetched in blocks and as the length of one block.
// The ranges expected below put it at 2097152 bytes.
constexpr quint64 kThreshold = C_KVRemoteDownload::kBlockThreshold;

// The same size and seed give the same bytes on every run. Tests use different seeds so that
// content from the wrong file would not compare equal. The size must fit an int.
QByteArray Pattern(quint64 size, quint32 seed)
{
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    QRandomGenerator random(seed);
    // Whole words first, then the tail byte by byte. With 10 bytes the words go to offsets 0 and
    // 4, and the second loop starts at 10 & ~3 = 8 and fills bytes 8 and 9. With size 0 neither
    // loop runs.
    for (int i = 0; i + 4 <= bytes.size(); i += 4) {
        const quint32 word = random.generate();
        memcpy(bytes.data() + i, &word, 4);
    }
    for (int i = bytes.size() & ~3; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(random.generate());
    return bytes;
}

using kvtest::ReadFile;
using kvtest::WriteFile;

// The plain size whose encrypted form has the stored size wanted, or the next one above.
quint64 PlainSizeFor(quint64 stored, e_KVCrypto crypto)
{
    if (crypto == NOT_CRYPTED)
        return stored;
    // Starts a little below the wanted size to keep the search short. The test against 64 matters
    // because the type is unsigned: for a stored size of 1 the subtraction would wrap to a huge
    // number.
    quint64 plain = stored > 64 ? stored - 64 : 0;
    // Encrypted sizes may grow in steps, so the result can lie above the wanted size. For a stored
    // size of 0 the loop does not run and the plain size is 0.
    while (C_KVToolCrypt::GetCryptedSize(plain, crypto) < stored)
        ++plain;
    return plain;
}

class RemoteDownload : public kvtest::TransferFixture
{
protected:
    void SetUp() override
    {
        kvtest::TransferFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(m_home.Sub("restore")));
    }

    // Stores bytes as name in /docs/ and gives the stored item's record.
    C_KVDataRemoteFileInfo Store(const QString& name, const QByteArray& bytes, e_KVCrypto crypto)
    {
        // Kept outside the restore folder, so the source files are not counted when a test lists
        // what a download left there.
        const QString source = m_home.Sub("source-" + name);
        EXPECT_TRUE(WriteFile(source, bytes));
        C_KVDataRemoteFileInfo record;
        record.SetName(name);
        record.SetAbsolutePath("/docs/");
        record.SetDateLastModif("2026-01-02 03:04:05");
        record.SetVaultID(7);
        C_KVRemoteUpload upload(m_host);
        // The upload completes the record: the size, crypto and service id that the tests read
        // afterwards, and pass on to the download, come from here. EXPECT is used because the
        // function returns a value.
        EXPECT_EQ(upload.Put(0, source, &record, true, crypto), KVNET_OK);
        return record;
    }
    QString Destination(const QString& name) { return m_home.Sub("restore/" + name); }
    int DownloadRequests() { return m_standin.Output().count("/gate/download.php"); }
    // Empty if the last download request had no Range header. The 14 is the length of the prefix
    // "header Range: ", so the result starts at "bytes=".
    QString LastRange()
    {
        for (const QString& line : m_standin.LastRequest("download"))
            if (line.startsWith("header Range: "))
                return line.mid(14);
        return QString();
    }
    // Nothing of ours left behind: no temporary file, no resume state, no partial file at the restore place.
    void ExpectNoLeftovers()
    {
        // The folders are checked for plain files, for resume entries of any type and for .part
        // files in that order. A folder that does not exist lists as empty and passes too.
        EXPECT_TRUE(QDir(tmppath()).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(
            QDir(C_KVDownloadResume::RootFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(QDir(m_home.Sub("restore")).entryList({ "*.part" }, QDir::Files).isEmpty());
    }
};

TEST_F(RemoteDownload, FilesOfEverySizeRoundTripIdentical)
{
    struct Case {
        quint64 stored;
        e_KVCrypto crypto;
    };
    // The sizes are those of the stored, possibly encrypted, file. They sit on both sides of the
    // block threshold, at the empty file, and at lengths that do not fill the last block.
    const Case cases[] = {
        { 0, NOT_CRYPTED },
        { 1, NOT_CRYPTED },
        { kThreshold - 1, NOT_CRYPTED },
        { kThreshold, NOT_CRYPTED },
        { kThreshold + 1, NOT_CRYPTED },
        { 50 * kMiB, NOT_CRYPTED },
        { 0, KV3DESCBC },
        { 1, KV3DES2 },
        { kThreshold - 1, KV3DESCBC },
        { kThreshold, KV3DESCBC },
        { 5 * kMiB + 3, KV3DESCBC },
    };
    int index = 0;
    for (const Case& c : cases) {
        const quint64 plain = PlainSizeFor(c.stored, c.crypto);
        // The increment comes before the name is built, so the first file has seed 1 and is called
        // "f1.bin".
        const QByteArray bytes = Pattern(plain, ++index);
        const QString name = QString("f%1.bin").arg(index);
        const C_KVDataRemoteFileInfo record = Store(name, bytes, c.crypto);
        const quint64 stored = record.GetSize();
        // Not an equality, since PlainSizeFor may land above the wanted size. The checks below
        // therefore use the size from the record and not the one in the table.
        ASSERT_GE(stored, c.stored);
        ASSERT_EQ(record.GetCrypto(), c.crypto);

        const int before = DownloadRequests();
        QString destination = Destination(name);
        C_KVRemoteDownload download(m_host);
        ASSERT_EQ(download.Get(5, &record, destination, KVGETROLE_FETCH), KVNET_OK) << "stored size " << stored;
        EXPECT_TRUE(ReadFile(destination) == bytes) << "stored size " << stored;
        // Rounds up to whole blocks: a size of exactly the threshold gives 1, one byte more gives
        // 2, and 50 MiB gives 25. A smaller file must not ask for any block.
        const int blocks = stored >= kThreshold ? static_cast<int>((stored + kThreshold - 1) / kThreshold) : 0;
        EXPECT_EQ(DownloadRequests() - before, blocks) << "stored size " << stored;
        // Progress is measured in stored bytes, so for an encrypted file it is the encrypted size
        // and not the length of the restored file.
        EXPECT_EQ(m_host.transferTotal, stored);
        ExpectNoLeftovers();
    }
}

TEST_F(RemoteDownload, BlocksAskForExactRanges)
{
    C_KVRemoteDownload download(m_host);
    const C_KVDataRemoteFileInfo exact = Store("exact.bin", Pattern(kThreshold, 1), NOT_CRYPTED);
    QString destination = Destination("exact.bin");
    ASSERT_EQ(download.Get(0, &exact, destination, KVGETROLE_FETCH), KVNET_OK);
    // Both ends of a range are inclusive, so a block of 2097152 bytes ends at 2097151. A file of
    // exactly the threshold is one full block, with no empty second request.
    EXPECT_EQ(LastRange(), QString("bytes=0-2097151"));
    const QStringList body = kvtest::Lines(m_standin.LastRequest("download"), "body");
    ASSERT_EQ(body.size(), 1);
    EXPECT_EQ(body.first(), "id=" + exact.GetServerDirectoryID() + "&ticket=" + C_KVNet::GetVexgarTicket());

    const int before = DownloadRequests();
    const C_KVDataRemoteFileInfo five = Store("five.bin", Pattern(5 * kMiB, 2), NOT_CRYPTED);
    destination = Destination("five.bin");
    ASSERT_EQ(download.Get(0, &five, destination, KVGETROLE_FETCH), KVNET_OK);
    // 5 MiB is fetched as 2, 2 and 1 MiB. The last block starts at 2 * 2097152 = 4194304 and ends
    // at the last byte of the file, 5242880 - 1.
    EXPECT_EQ(DownloadRequests() - before, 3);
    EXPECT_EQ(LastRange(), QString("bytes=4194304-5242879"));
    EXPECT_EQ(m_host.transferBase, 5 * kMiB);
}

TEST_F(RemoteDownload, ACutDownloadResumesFromItsOffset)
{
    const QByteArray bytes = Pattern(5 * kMiB, 3);
    const C_KVDataRemoteFileInfo record = Store("cut.bin", bytes, NOT_CRYPTED);
    C_KVServer& server = m_host.TransferServer();
    // Cut while the second block comes in.
    m_host.onDownloadProgress = [&](quint64 base) {
        if (base >= kThreshold)
            server.Cancel_old(0);
    };
    QString destination = Destination("cut.bin");
    // An older file stands at the destination so that the test can tell a download that leaves it
    // alone from one that truncates it before failing.
    ASSERT_TRUE(WriteFile(destination, "the good old file"));
    C_KVRemoteDownload download(m_host);
    ASSERT_EQ(download.Get(0, &record, destination, KVGETROLE_FETCH), KVNET_CANCELLED);
    EXPECT_EQ(ReadFile(destination), QByteArray("the good old file"));

    // A separate object with the same id reads the state from disk. Its offset covers whole
    // blocks: the part of the second block that had come in before the cancel does not count.
    C_KVDownloadResume probe(record.GetServerDirectoryID());
    ASSERT_TRUE(probe.Load());
    EXPECT_EQ(probe.Offset(), kThreshold);
    ValueList state(probe.StateFile());
    ASSERT_TRUE(state.Load(false));
    EXPECT_EQ(state["DID"], record.GetServerDirectoryID());
    EXPECT_EQ(state["offset"], QString::number(kThreshold));
    EXPECT_TRUE(state["tmpFile"].startsWith(C_KVDownloadResume::RootFolder()));
    EXPECT_TRUE(state["tmpFile"].contains("vaulttmpfile"));
    // Bytes of a block whose offset was never saved are dropped on resume.
    {
        // If the resume appended after these bytes instead of cutting back to the saved offset,
        // the comparison with the original at the end would fail.
        QFile partial(probe.TemporaryFile());
        ASSERT_TRUE(partial.open(QIODevice::Append));
        partial.write("bytes past the saved offset");
    }

    // The hook has to go before the retry, or it would cancel the resumed second block again. The
    // cancel itself also stays in force until UnCancel.
    m_host.onDownloadProgress = nullptr;
    server.UnCancel();
    const int before = DownloadRequests();
    ASSERT_EQ(download.Get(0, &record, destination, KVGETROLE_FETCH), KVNET_OK);
    // From the saved 2 MiB on, 3 MiB remain, which makes one full block and one of 1 MiB. Starting
    // over would take three requests.
    EXPECT_EQ(DownloadRequests() - before, 2);
    EXPECT_TRUE(ReadFile(destination) == bytes);
    ExpectNoLeftovers();
}

TEST_F(RemoteDownload, AStateWhosePartialFileIsShortStartsOver)
{
    const QByteArray bytes = Pattern(3 * kMiB, 4);
    const C_KVDataRemoteFileInfo record = Store("short.bin", bytes, KV3DESCBC);
    {
        C_KVDownloadResume state(record.GetServerDirectoryID());
        // The path given here is only a proposal for the name: the file is kept in the resume
        // folder of the id. That is why the bytes below are written to TemporaryFile().
        ASSERT_TRUE(state.Start(tmppath() + "vaulttmpfile900"));
        ASSERT_TRUE(WriteFile(state.TemporaryFile(), "tiny"));
        // The state now claims 2 MiB while the file holds 4 bytes, so its offset cannot be used.
        ASSERT_TRUE(state.SaveOffset(kThreshold));
    }
    const int before = DownloadRequests();
    QString destination = Destination("short.bin");
    C_KVRemoteDownload download(m_host);
    ASSERT_EQ(download.Get(0, &record, destination, KVGETROLE_FETCH), KVNET_OK);
    // Two requests prove the fresh start. A resume from the claimed offset would have asked for
    // the second block alone.
    EXPECT_EQ(DownloadRequests() - before, 2);
    EXPECT_TRUE(ReadFile(destination) == bytes);
    ExpectNoLeftovers();
}

TEST_F(RemoteDownload, EachBlockHasSixAttempts)
{
    const QByteArray bytes = Pattern(kThreshold + 10, 5);
    const C_KVDataRemoteFileInfo record = Store("retry.bin", bytes, NOT_CRYPTED);
    C_KVRemoteDownload download(m_host);
    QString destination = Destination("retry.bin");

    // The first block takes all five failures and succeeds on its last permitted attempt; the
    // second block then has its own count.
    ASSERT_TRUE(m_standin.SetFault("download", { { "status", "500" }, { "count", "5" } }));
    ASSERT_EQ(download.Get(0, &record, destination, KVGETROLE_FETCH), KVNET_OK) << "the sixth attempt brings the block";
    EXPECT_TRUE(ReadFile(destination) == bytes);

    C_KVReportCapture capture;
    // The file of the first download is removed so that its absence after the failure means
    // something.
    QFile::remove(destination);
    // One failure more than above uses up all six attempts for the same block, and the download
    // gives up with its own error code.
    ASSERT_TRUE(m_standin.SetFault("download", { { "status", "500" }, { "count", "6" } }));
    EXPECT_EQ(download.Get(0, &record, destination, KVGETROLE_FETCH), KVNET_BLOCK_RETRIES_EXHAUSTED);
    EXPECT_TRUE(capture.Contains("C_KVVault::Req_GETBlock() : too much retry for downloading a block"));
    EXPECT_FALSE(QFile::exists(destination));
    C_KVDownloadResume kept(record.GetServerDirectoryID());
    EXPECT_TRUE(kept.Load()) << "the state stays for a later resume";

    // A block of another length than asked counts as a failed attempt.
    ASSERT_TRUE(m_standin.SetFault("download", { { "status", "200" }, { "body", "short" }, { "count", "6" } }));
    EXPECT_EQ(download.Get(0, &record, destination, KVGETROLE_FETCH), KVNET_BLOCK_RETRIES_EXHAUSTED);

    ASSERT_TRUE(m_standin.ClearFaults());
    // Repeated exhaustion must not spoil the kept state: once the service answers properly, the
    // same record downloads completely and the state is cleared away.
    ASSERT_EQ(download.Get(0, &record, destination, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_TRUE(ReadFile(destination) == bytes);
    ExpectNoLeftovers();
}

TEST_F(RemoteDownload, ADamagedBlockIsCaughtAndTheDestinationKept)
{
    C_KVReportCapture capture;
    const QByteArray bytes = Pattern(3 * kMiB, 6);
    // The two files take different ways through the download: the large one comes plain in blocks,
    // the small one encrypted in a single request. Both must end at the same check.
    const C_KVDataRemoteFileInfo large = Store("damaged.bin", bytes, NOT_CRYPTED);
    const C_KVDataRemoteFileInfo small = Store("small.bin", Pattern(1000, 7), KV3DESCBC);
    for (const C_KVDataRemoteFileInfo* record : { &large, &small }) {
        QFile stored(m_standin.DataDir() + "/files/" + record->GetServerDirectoryID());
        ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
        // One byte is overwritten 100 bytes before the end. The length stays the same, so neither
        // the size check nor the block length can notice it. The QFile closes at the end of the
        // round, which puts the change on disk before any download.
        stored.seek(stored.size() - 100);
        stored.write("X");
    }
    C_KVRemoteDownload download(m_host);
    for (const C_KVDataRemoteFileInfo* record : { &large, &small }) {
        QString destination = Destination(record->GetName());
        ASSERT_TRUE(WriteFile(destination, "the good old file"));
        EXPECT_EQ(download.Get(0, record, destination, KVGETROLE_FETCH), KVNET_LOCAL_FILE_ERROR)
            << record->GetName().toStdString();
        EXPECT_EQ(ReadFile(destination), QByteArray("the good old file"));
        // The resume state has to go as well here, unlike after exhausted retries: its blocks are
        // bad, and keeping them would make each later attempt fail in the same way.
        ExpectNoLeftovers();
    }
    EXPECT_TRUE(capture.Contains("SHA1 different after get ! cannot restore"));
}

TEST_F(RemoteDownload, AFailedDownloadLeavesTheDestinationAsItWas)
{
    C_KVRemoteDownload download(m_host);
    C_KVDataRemoteFileInfo record = Store("gone.bin", Pattern(100, 8), NOT_CRYPTED);
    // Only the name in the record changes, and that is enough to make this single-request download
    // fail.
    record.SetName("not-there.bin");
    QString destination = Destination("gone.bin");
    ASSERT_TRUE(WriteFile(destination, "the good old file"));
    EXPECT_EQ(download.Get(0, &record, destination, KVGETROLE_FETCH), 31 + 16);
    EXPECT_EQ(ReadFile(destination), QByteArray("the good old file"));

    // The size the record promises is checked.
    C_KVDataRemoteFileInfo sized = Store("sized.bin", Pattern(100, 9), NOT_CRYPTED);
    // The stored file has 100 bytes, so a difference of a single byte must be refused even though
    // the content itself arrives undamaged.
    sized.SetSize(99);
    EXPECT_EQ(download.Get(0, &sized, destination, KVGETROLE_FETCH), KVNET_LOCAL_FILE_ERROR);
    EXPECT_EQ(ReadFile(destination), QByteArray("the good old file"));
    ExpectNoLeftovers();

    m_host.TransferServer().Cancel_old(0);
    // The right size is put back so that the cancel is the one thing left that can stop the
    // download. It was given before Get began and must still be honoured.
    sized.SetSize(100);
    EXPECT_EQ(download.Get(0, &sized, destination, KVGETROLE_FETCH), KVNET_CANCELLED);
    m_host.TransferServer().UnCancel();
}

TEST_F(RemoteDownload, ArgumentsAndFolders)
{
    C_KVReportCapture capture;
    C_KVRemoteDownload download(m_host);
    QString destination = Destination("x");
    EXPECT_EQ(download.Get(0, nullptr, destination, KVGETROLE_FETCH), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(capture.Contains("C_KVVault::Req_GET() : I_KVDataInfo == NULL"));

    const int before = DownloadRequests();
    C_KVDataFolderInfo folder;
    folder.SetAbsolutePath("/docs/sub/");
    QString made = m_home.Sub("restore/a/b/c");
    // For a folder record Get creates the destination folder with its missing parents and asks for
    // no block.
    EXPECT_EQ(download.Get(0, &folder, made, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_TRUE(QFileInfo(made).isDir());
    // A plain file stands where a parent folder would be needed, so the folder cannot be made and
    // the call must report it.
    ASSERT_TRUE(WriteFile(m_home.Sub("restore/file"), "x"));
    QString blocked = m_home.Sub("restore/file/sub");
    EXPECT_EQ(download.Get(0, &folder, blocked, KVGETROLE_FETCH), KVNET_DOWNLOAD_FOLDER_FAILED);
    EXPECT_EQ(DownloadRequests(), before);

    // The service id of a large file names a folder of ours: one that would lead elsewhere is refused.
    C_KVDataRemoteFileInfo large;
    large.SetName("large.bin");
    large.SetAbsolutePath("/docs/");
    // The size must lie above the threshold, since it is the block download that uses the id as a
    // folder name.
    large.SetSize(3 * kMiB);
    // An empty id would mean the common root itself, the ones with ".." climb out of it, "/etc" is
    // absolute and "a/b" would nest. Each is refused before anything is fetched.
    for (const char* id : { "", "../x", "/etc", "a/b", ".." }) {
        large.SetServerDirectoryID(id);
        EXPECT_EQ(download.Get(0, &large, destination, KVGETROLE_FETCH), KVNET_BAD_PARAMETER) << id;
    }
    EXPECT_TRUE(capture.Contains("C_KVVault::Req_GETBlock() : invalid VexgarGateID"));
    EXPECT_FALSE(QFile::exists(m_home.Sub("x")));
}

TEST_F(RemoteDownload, ALostSessionSignsInAgainAndTheBlockComesAnyway)
{
    const QByteArray bytes = Pattern(kThreshold + 5, 10);
    // Plain, so that no key request renews the session before the blocks do.
    const C_KVDataRemoteFileInfo record = Store("session.bin", bytes, NOT_CRYPTED);
    const QString oldTicket = C_KVNet::GetVexgarTicket();
    // The ticket is ended on the service's side only, so the client still holds it and learns of
    // the loss from the answer to its first block request.
    ASSERT_TRUE(m_standin.Control({ { "action", "expire" }, { "ticket", oldTicket } }));
    QString destination = Destination("session.bin");
    C_KVRemoteDownload download(m_host);
    ASSERT_EQ(download.Get(0, &record, destination, KVGETROLE_FETCH), KVNET_OK);
    // The file needs two blocks but just one sign-in, which shows that the second block uses the
    // renewed ticket.
    EXPECT_EQ(m_host.signIns, 1);
    EXPECT_NE(C_KVNet::GetVexgarTicket(), oldTicket);
    EXPECT_TRUE(ReadFile(destination) == bytes);
}

TEST_F(RemoteDownload, AStoredVersionComesBackByItsId)
{
    // Both settings must be in place before the uploads, because it is the second upload under the
    // same name that turns the first content into a version.
    m_centre.SetConfValue("versioning_enable", "1", 0);
    m_centre.SetConfValue("versioning_extension", "bin", 0);
    const QByteArray first = Pattern(500, 11);
    Store("v.bin", first, KV3DESCBC);
    const C_KVDataRemoteFileInfo current = Store("v.bin", Pattern(700, 12), KV3DESCBC);
    ASSERT_NE(current.GetVersionInfo(), nullptr);
    EXPECT_EQ(current.GetVersionInfo()->GetNbVersions(), 1);

    // The version's own record: its size and digest as the service kept them; the stand-in's first version is 1.
    C_KVDataRemoteFileInfo version(current);
    // Get compares the size it receives with the record, so the encrypted size of the 500 old
    // bytes is needed in place of that of the 700 new ones.
    version.SetSize(C_KVToolCrypt::GetCryptedSize(500, KV3DESCBC));
    // The copied digest belongs to the newer content and would make the check after the download
    // fail.
    version.SetDigest(QString());
    auto* info = new C_KVVersionInfo(1, version.GetSize());
    info->SetVersionID(1);
    // The record takes over the version info, so it is not deleted here.
    version.SetVersionInfo(info);
    QString destination = Destination("v.bin");
    C_KVRemoteDownload download(m_host);
    ASSERT_EQ(download.Get(0, &version, destination, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_TRUE(ReadFile(destination) == first);
    // The version id travels in this field of the request; without it the service would have no
    // way to tell the older content from the current one.
    EXPECT_TRUE(kvtest::Lines(m_standin.LastRequest("main"), "field").contains("option1=1"));
}

TEST_F(RemoteDownload, ACancelDuringTheDecryptionKeepsTheDestinationAndTheBlocks)
{
    const QByteArray smallBytes = Pattern(1000, 13);
    const QByteArray largeBytes = Pattern(3 * kMiB, 14);
    const C_KVDataRemoteFileInfo small = Store("small.bin", smallBytes, KV3DESCBC);
    const C_KVDataRemoteFileInfo large = Store("large.bin", largeBytes, KV3DESCBC);
    C_KVServer& server = m_host.TransferServer();
    // The key is had once the file is down, right before it is decrypted.
    m_host.onKeyGiven = [&]() { server.Cancel_old(0); };
    C_KVRemoteDownload download(m_host);
    for (const C_KVDataRemoteFileInfo* record : { &small, &large }) {
        SCOPED_TRACE(record->GetName().toStdString());
        QString destination = Destination(record->GetName());
        ASSERT_TRUE(WriteFile(destination, "the good old file"));
        // The cancel falls after the transfer and before the result is in place, so the old file
        // must survive and the temporary files must be gone for both sizes.
        EXPECT_EQ(download.Get(0, record, destination, KVGETROLE_FETCH), KVNET_CANCELLED);
        EXPECT_EQ(ReadFile(destination), QByteArray("the good old file"));
        EXPECT_TRUE(QDir(tmppath()).entryList(QDir::Files).isEmpty());
        // Needed within the loop, or the large file would be cancelled before its first block and
        // would never reach the decryption.
        server.UnCancel();
    }
    // No partial file stands beside the two destinations. The names are listed in the default
    // order, by name.
    EXPECT_EQ(QDir(m_home.Sub("restore")).entryList(QDir::Files), QStringList({ "large.bin", "small.bin" }));
    C_KVDownloadResume kept(large.GetServerDirectoryID());
    ASSERT_TRUE(kept.Load());
    // The offset equals the full stored size, which means that every block was saved before the
    // cancel.
    EXPECT_EQ(kept.Offset(), large.GetSize());

    // The large file's blocks are all on disk: the next attempt only decrypts them.
    m_host.onKeyGiven = nullptr;
    const int before = DownloadRequests();
    for (const C_KVDataRemoteFileInfo* record : { &small, &large }) {
        QString destination = Destination(record->GetName());
        ASSERT_EQ(download.Get(0, record, destination, KVGETROLE_FETCH), KVNET_OK);
        // Comparing the addresses picks the content that belongs to the record of this round.
        EXPECT_TRUE(ReadFile(destination) == (record == &small ? smallBytes : largeBytes));
    }
    // The large file asks for no block again. The small one is fetched anew, but by the request
    // that this count leaves out.
    EXPECT_EQ(DownloadRequests(), before);
    ExpectNoLeftovers();
}

TEST(DownloadResume, OnlyTheLatestInterruptedDownloadIsKeptAndARunningOneIsNeverTouched)
{
    C_KVTempHome home;
    QDir().mkpath(C_KVDownloadResume::RootFolder());
    {
        C_KVDownloadResume old("100");
        ASSERT_TRUE(old.Start(tmppath() + "vaulttmpfile1"));
    }
    C_KVDownloadResume running("200");
    // Starting a download clears the leftover of "100", whose object no longer exists. The one
    // started below must spare "200", because running is still alive.
    ASSERT_TRUE(running.Start(tmppath() + "vaulttmpfile2"));
    // The file is created so that it exists by the time the state is loaded again below.
    ASSERT_TRUE(WriteFile(running.TemporaryFile(), QByteArray()));
    EXPECT_FALSE(QFileInfo::exists(C_KVDownloadResume::RootFolder() + "100"));
    C_KVDownloadResume other("300");
    ASSERT_TRUE(other.Start(tmppath() + "vaulttmpfile3"));
    EXPECT_TRUE(QFileInfo::exists(running.StateFile()));
    EXPECT_TRUE(running.Load());
    // Of the path given to Start just the file name is kept; the folder becomes the one named
    // after the id.
    EXPECT_EQ(running.TemporaryFile(), C_KVDownloadResume::RootFolder() + "200/vaulttmpfile2");

    // A state that names a file outside its own folder is not taken.
    ValueList state(other.StateFile());
    ASSERT_TRUE(state.Load(false));
    state["tmpFile"] = home.Sub("elsewhere");
    // The foreign file really exists, so Load can refuse the state only for the place it names and
    // not for a missing file.
    ASSERT_TRUE(WriteFile(home.Sub("elsewhere"), "x"));
    ASSERT_TRUE(state.Save(false));
    EXPECT_FALSE(other.Load());
    // A slash would make the id a path of two parts; a plain number is accepted.
    EXPECT_FALSE(C_KVDownloadResume::IsUsableId("1/2"));
    EXPECT_TRUE(C_KVDownloadResume::IsUsableId("12345"));
}

} // namespace
