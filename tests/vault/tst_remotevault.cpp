/*
 * Exercises C_KVVault by calling it directly: configuration, capabilities, path prefixing,
 * temporary names, relayed transfer progress and the answers to requests it turns down. The
 * fixture registers a recorder on a real command switch and makes that switch the service-wide
 * one, so whatever the vault sends can be read back from the recorder. The switch delivers on its
 * own thread, which is why tests wait on the recorder before they read counts or numbers. Incoming
 * reports are built by hand and passed to ReceiveCommand(), so transactions, bases and totals are
 * under the test's control.
 */
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "service/KVServiceAccess.h"
#include "tests/data/KVQStringPrint.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "vault/C_KVVault.h"
#include "vault/C_KVVaultResult.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>

namespace {

class RemoteVault : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so the core layer and the ID are state shared by its tests
    // and are not set up again between them.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        SetDravonixID(15, 0);
    }
    // Only the two relayed progress IDs are registered for the recorder; the NET reports go
    // straight to the vault. The service-wide switch is set last, when the recorder is already in
    // place.
    void SetUp() override
    {
        m_switch.AddReceive(&m_recorder, KVSWITCH_PRIORITY_NORMAL);
        m_switch.RegisterCommandID(CMD_TOOL_UPLOAD_PROGRESS, &m_recorder);
        m_switch.RegisterCommandID(CMD_TOOL_DOWNLOAD_PROGRESS, &m_recorder);
        SetServiceCommandSwitch(&m_switch);
    }
    // Runs before the members are destroyed, so the service layer has let go of m_switch by the
    // time it goes.
    void TearDown() override { SetServiceCommandSwitch(nullptr); }

    // Parameter i is 100 * (i + 1): two parameters give 100 done of 200. The number of parameters
    // is free so that a report of the wrong shape can be built as well.
    static C_KVCommand Progress(uint32_t id, int params, uint64_t transaction)
    {
        C_KVCommand command(id);
        command.SetTransactionID(transaction);
        for (int i = 0; i < params; ++i)
            command.AddParam(static_cast<uint64_t>(100 * (i + 1)));
        return command;
    }

    // Declared first and so destroyed last: the temporary home is there for as long as the other
    // members exist.
    C_KVTempHome m_home;
    kvtest::C_TestFolders m_folders;
    // Before the bus: its delivery thread has ended by the time a recorder goes.
    C_KVCommandRecorder m_recorder;
    C_KVCommandSwitch m_switch;
};

} // namespace

// A refused Init() must leave the root path empty and the init directory 0, which is read after
// both the null and the local configuration. The vault ID is set on its own through SetVaultID().
TEST_F(RemoteVault, InitTakesOnlyARemoteConfiguration)
{
    C_KVVault vault;
    EXPECT_EQ(vault.GetType(), 101);
    EXPECT_FALSE(vault.Init(nullptr));
    C_KVVaultLocalConfig local(QStringLiteral("/x/"));
    EXPECT_FALSE(vault.Init(&local));
    EXPECT_EQ(vault.GetRootPath(), "");
    EXPECT_EQ(vault.GetInitDir(), 0);

    C_KVVaultRemoteConfig remote(QStringLiteral("/Backup/"));
    remote.SetInitId(13000);
    EXPECT_TRUE(vault.Init(&remote));
    EXPECT_EQ(vault.GetRootPath(), "/Backup/");
    EXPECT_EQ(vault.GetInitDir(), 13000);
    vault.SetVaultID(13000);
    EXPECT_EQ(vault.GetVaultID(), 13000);
    EXPECT_TRUE(vault.Shut());
}

// The table is indexed by the numeric value of e_KVVaultCap, so a value inserted in the middle of
// the enum shifts the later entries. Refused are 2, 6, 15, 16 and 17.
TEST_F(RemoteVault, CapabilitiesFollowTheFixedMask)
{
    C_KVVault vault;
    const bool expected[] = { true, true, false, true, true, true, false, true, true, true, true, true, true, true,
        true, false, false, false };
    for (int cap = 0; cap < 18; ++cap)
        EXPECT_EQ(vault.GetVaultCapability(static_cast<e_KVVaultCap>(cap)), expected[cap]) << cap;
}

// Without a root the path stays as it is. With "/R/" the leading slash gives way to the root, so
// "/a" becomes "/R/a" with no double slash; the root has to end in one for that.
TEST_F(RemoteVault, TheRootPathReplacesTheLeadingSlash)
{
    C_KVReportCapture log;
    C_KVVault vault;
    QString path = QStringLiteral("/a");
    vault.AddRootToPath(path);
    EXPECT_EQ(path, "/a");

    vault.SetRootPath(QStringLiteral("/R/"));
    vault.AddRootToPath(path);
    EXPECT_EQ(path, "/R/a");
    QString docs = QStringLiteral("/docs/a.txt");
    vault.AddRootToPath(docs);
    EXPECT_EQ(docs, "/R/docs/a.txt");

    // Both a relative and an empty path stay unchanged, but only the relative one is reported. The
    // log is cleared in between so that the first report cannot be taken for a second.
    QString relative = QStringLiteral("a");
    vault.AddRootToPath(relative);
    EXPECT_EQ(relative, "a");
    EXPECT_TRUE(log.Contains("   -Error-C_KVVault::AddRootToPath() > a is invalid (not starts with /)"));
    log.Clear();
    QString empty;
    vault.AddRootToPath(empty);
    EXPECT_EQ(empty, "");
    EXPECT_FALSE(log.Contains("AddRootToPath"));
}

// The number in the name counts calls, not files: no file is made under the first name, yet the
// second call moves on to 2. An earlier call in the same process would shift both expected names.
TEST_F(RemoteVault, TemporaryNamesAreFreshAndFree)
{
    const QString first = C_KVVault::GetATempFileName();
    EXPECT_EQ(first, tmppath() + "vaulttmpfile1");
    // A file left under the next name by an earlier run is gone once the name is handed out.
    QDir().mkpath(tmppath());
    QFile leftover(tmppath() + "vaulttmpfile2");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("old");
    leftover.close();
    const QString second = C_KVVault::GetATempFileName();
    EXPECT_EQ(second, tmppath() + "vaulttmpfile2");
    EXPECT_FALSE(QFile::exists(second));
}

// ReceiveCommand() returns false for a report it relayed and true for one it left alone. Null
// gives false too, so the return value alone does not prove a relay; the recorder does. Uploads
// pass under a transaction the vault was never told of, downloads only under its own or the one
// set for the transfer.
TEST_F(RemoteVault, TransportProgressIsRelayedAsTheInterfacesProgress)
{
    C_KVVault vault;
    C_KVVaultRemoteConfig remote(10000L);
    ASSERT_TRUE(vault.Init(&remote));

    C_KVCommand upload = Progress(CMD_TOOL_NET_UPLOAD_PROGRESS, 2, 77);
    EXPECT_FALSE(vault.ReceiveCommand(&upload));
    ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_UPLOAD_PROGRESS, 1, 10000));
    EXPECT_EQ(m_recorder.Received(CMD_TOOL_UPLOAD_PROGRESS).first().numbers, (QVector<uint64_t> { 100, 200 }));

    // A download's numbers are rebuilt: base 1000 plus 100 done gives 1100, and 5000 comes from
    // SetTransferTotal(). The report's own total of 200 is dropped.
    vault.SetTransferTotal(5000);
    vault.SetTransferBase(1000);
    C_KVCommand own = Progress(CMD_TOOL_NET_DOWNLOAD_PROGRESS, 2, vault.OwnTransaction());
    EXPECT_FALSE(vault.ReceiveCommand(&own));
    ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_DOWNLOAD_PROGRESS, 1, 10000));
    EXPECT_EQ(m_recorder.Received(CMD_TOOL_DOWNLOAD_PROGRESS).first().numbers, (QVector<uint64_t> { 1100, 5000 }));

    // Not relayed: another transaction's download, the wrong number of parameters, other commands.
    C_KVCommand other = Progress(CMD_TOOL_NET_DOWNLOAD_PROGRESS, 2, 78);
    EXPECT_TRUE(vault.ReceiveCommand(&other));
    C_KVCommand three = Progress(CMD_TOOL_NET_UPLOAD_PROGRESS, 3, 77);
    EXPECT_TRUE(vault.ReceiveCommand(&three));
    C_KVCommand unrelated = Progress(CMD_TOOL_UPLOAD_PROGRESS, 2, 77);
    EXPECT_TRUE(vault.ReceiveCommand(&unrelated));
    EXPECT_FALSE(vault.ReceiveCommand(nullptr));

    // A marker through the switch proves that nothing else was sent before it.
    C_KVCommand marker = Progress(CMD_TOOL_UPLOAD_PROGRESS, 2, 1);
    m_switch.SendCommand(&marker);
    ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_UPLOAD_PROGRESS, 2, 10000));
    // Two uploads are the relayed one and the marker.
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_UPLOAD_PROGRESS), 2);
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_DOWNLOAD_PROGRESS), 1);

    // A download in one request runs under its caller's transaction: relayed while it runs.
    vault.SetTransferTotal(300);
    vault.SetTransferBase(0);
    vault.SetTransferTransaction(78);
    EXPECT_FALSE(vault.ReceiveCommand(&other));
    ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_DOWNLOAD_PROGRESS, 2, 10000));
    EXPECT_EQ(m_recorder.Received(CMD_TOOL_DOWNLOAD_PROGRESS).last().numbers, (QVector<uint64_t> { 100, 300 }));
    // Zero ends the acceptance of 78 and must not become a match itself, or the report below with
    // transaction 0 would be taken.
    vault.SetTransferTransaction(0);
    EXPECT_TRUE(vault.ReceiveCommand(&other));
    C_KVCommand none = Progress(CMD_TOOL_NET_DOWNLOAD_PROGRESS, 2, 0);
    EXPECT_TRUE(vault.ReceiveCommand(&none)) << "no transaction of its own: not taken";
}

// Within one download the relayed figure is base plus done, held at the total of 10 and at no less
// than the figure before. Third step: 6 + 6 = 12 becomes 10. Fourth: 6 + 1 = 7 stays at 10. Last:
// 10 + 4 = 14 becomes 10.
TEST_F(RemoteVault, LateDownloadReportsNeitherOvershootNorGoBack)
{
    C_KVVault vault;
    C_KVVaultRemoteConfig remote(10000L);
    ASSERT_TRUE(vault.Init(&remote));
    // A file of two blocks, 6 + 4 bytes; each step sets the base the worker has reached and relays one
    // report of the block transport, as the switch delivers it.
    struct Step {
        uint64_t base;
        // Counted from the start of the block, not of the file.
        uint64_t done;
        uint64_t shown;
    };
    const Step steps[] = {
        { 0, 2, 2 },
        { 0, 6, 6 },
        // The first block's last report arrives after the second block started.
        { 6, 6, 10 },
        { 6, 1, 10 },
        { 6, 4, 10 },
        // A report past the file's end of the last block.
        { 10, 4, 10 },
    };
    vault.SetTransferBase(0);
    vault.SetTransferTotal(10);
    QVector<uint64_t> expected;
    for (const Step& step : steps) {
        vault.SetTransferBase(step.base);
        C_KVCommand report(CMD_TOOL_NET_DOWNLOAD_PROGRESS);
        report.SetTransactionID(vault.OwnTransaction());
        report.AddParam(step.done);
        // The size of the block, 6 or 4. It must not reach the listener, as the second relayed
        // number is checked against the total of the file.
        report.AddParam(static_cast<uint64_t>(step.base < 6 ? 6 : 4));
        EXPECT_FALSE(vault.ReceiveCommand(&report));
        expected << step.shown;
    }
    // A new download starts from its own base again.
    vault.SetTransferBase(3);
    vault.SetTransferTotal(8);
    C_KVCommand first(CMD_TOOL_NET_DOWNLOAD_PROGRESS);
    first.SetTransactionID(vault.OwnTransaction());
    first.AddParam(uint64_t(1));
    first.AddParam(uint64_t(5));
    EXPECT_FALSE(vault.ReceiveCommand(&first));
    // 3 + 1 = 4, below the 10 already shown: the highest figure of the finished download must not
    // carry over.
    expected << 4;

    ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_DOWNLOAD_PROGRESS, expected.size(), 10000));
    QVector<uint64_t> relayed;
    for (const auto& received : m_recorder.Received(CMD_TOOL_DOWNLOAD_PROGRESS)) {
        ASSERT_EQ(received.numbers.size(), 2);
        relayed << received.numbers.at(0);
        // The list has already grown by this entry, so its size runs from 1 to 7: the first six
        // reports carry the total 10, the seventh 8.
        EXPECT_EQ(received.numbers.at(1), relayed.size() < expected.size() ? 10u : 8u);
    }
    EXPECT_EQ(relayed, expected);
}

// 13 answers the operations that are not offered, 21 the records that cannot be listed. In both
// cases the outputs must stay as the caller left them.
TEST_F(RemoteVault, OperationsItDoesNotOfferAndBadRecords)
{
    C_KVReportCapture log;
    C_KVVault vault;
    C_KVDataFolderInfo folder(QStringLiteral("/a/"), 10000, QStringLiteral("-"));
    I_KVChildInfo* child = nullptr;
    EXPECT_EQ(vault.Req_GETCHILDINFO(1, &folder, &child, true, true), 13);
    EXPECT_EQ(child, nullptr);
    C_KVVaultResult results;
    EXPECT_EQ(vault.Req_EXIST_LIST(1, { &folder }, &results), 13);
    EXPECT_EQ(results.count(), 0u);

    // Used only as a recognisable non-null address and not dereferenced by the test. Had a refused
    // Req_LIST() written to its output, even a null, the last comparison would show it.
    I_KVDataContainer* untouched = reinterpret_cast<I_KVDataContainer*>(&vault);
    EXPECT_EQ(vault.Req_LIST(1, nullptr, untouched, s_KVLISTOptions()), 21);
    EXPECT_TRUE(log.Contains("C_KVVault::Req_LIST() > bad data info"));
    // Not null, but turned down with the same 21 as the null record; only the logged message tells
    // the two refusals apart.
    C_KVDataFileInfo local(QStringLiteral("/a/b"), 100000, QStringLiteral("-"));
    EXPECT_EQ(vault.Req_LIST(1, &local, untouched, s_KVLISTOptions()), 21);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVault::Req_LIST() : data is not a remoteFile"));
    EXPECT_EQ(untouched, reinterpret_cast<I_KVDataContainer*>(&vault));
}
