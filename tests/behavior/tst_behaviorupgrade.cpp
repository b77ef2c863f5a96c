// The Upgrade behaviour on a real switch: availability, download start and progress forwarded only
// while a download runs, the manual installation request, and the build version kept filled without
// saving when nothing changed.
#include "behavior/C_KVPrivateBehaviorUpgrade.h"
#include "tests/behavior/KVBehaviorTestKit.h"

using namespace kvbehaviortest;

namespace {

// Drives the upgrade behaviour by sending engine commands over the switch and comparing the
// signals, log lines and configuration that come out. Signals are gathered as text in a single
// list, so their order is checked along with their values. OnDisk() replaces the application
// centre within a test, so what follows it works on a fresh centre, and an object fetched through
// Upgrade() must not be kept across that call.
class BehaviorUpgrade : public BehaviorTest
{
protected:
    C_KVPrivateBehaviorUpgrade& Upgrade()
    {
        return *static_cast<C_KVPrivateBehaviorUpgrade*>(Manager().GetBehaviorUpgrade());
    }
    // The stored value of a key, as a centre reading the file afresh sees it; this centre goes.
    QString OnDisk(const char* key)
    {
        // The manager and recorder go before the centre they work with. Closing then discards
        // unsaved changes, so the new centre finds only what was explicitly saved earlier.
        m_manager.reset();
        m_recorder.reset();
        GetAppCenter()->DiscardConfOnClose();
        delete GetAppCenter();
        CreateAppCenter(15, 0x27, m_app);
        GetAppCenter()->LoadConf(true);
        return Conf(key);
    }
};

TEST_F(BehaviorUpgrade, ProgressIsForwardedOnlyBetweenADownloadStartAndTheNextReport)
{
    QStringList told;
    QObject watcher;
    QObject::connect(&Upgrade(), &C_KVBehaviorUpgrade::Ret_UpgradeAvailable, &watcher,
        [&](bool isNew, QString version) { told << QString("available %1 '%2'").arg(isNew).arg(version); });
    QObject::connect(&Upgrade(), &C_KVBehaviorUpgrade::Ret_UpgradeDownloadStart, &watcher, [&] { told << "start"; });
    QObject::connect(&Upgrade(), &C_KVBehaviorUpgrade::Ret_UpgradeDownloadProgress, &watcher,
        [&](ulong64 done, ulong64 all) { told << QString("progress %1/%2").arg(done).arg(all); });
    const auto progress = [&](uint64_t done, uint64_t all) {
        C_KVCommand command(CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS);
        command.AddParam(done);
        command.AddParam(all);
        Send(command);
    };
    // No download has started yet, so this 10/1000 must leave no trace in the list.
    progress(10, 1000);
    C_KVCommand start(CMD_TOOL_DOWNLOAD_START);
    Send(start);
    progress(100, 1000);
    // Any availability report ends the forwarding, even one that says no new version: 100/1000
    // passes before it, 200/1000 after it does not.
    C_KVCommand available(CMD_TOOL_UPGRADE_AVAILABLE);
    available.AddParam(false);
    available.AddParam(QString());
    Send(available);
    progress(200, 1000);
    // The version parameter is left out on purpose: an incomplete report must raise no signal.
    C_KVCommand half(CMD_TOOL_UPGRADE_AVAILABLE);
    half.AddParam(true);
    Send(half);
    Drain();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(told, QStringList({ "start", "progress 100/1000", "available 0 ''" }));
    int lines = 0;
    for (const C_KVReportCapture::Line& line : m_capture->Lines()) {
        if (line.text.startsWith("C_KVPrivateBehaviorUpgrade::ReceiveCommand() > ")) {
            ++lines;
            EXPECT_EQ(line.level, KVREPORT_PRIMARY);
            EXPECT_EQ(line.tag, 0x6004u);
        }
    }
    EXPECT_EQ(lines, 2);
}

TEST_F(BehaviorUpgrade, TheManualInstallationIsAskedOfTheEngine)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_UPDATE });
    Upgrade().StartManualUpgrade();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_UPDATE, 1));
    bool install = false;
    EXPECT_TRUE(recorder.First(CMD_TOOL_UPDATE)->GetParam(0, &install));
    EXPECT_TRUE(install);
    EXPECT_TRUE(m_capture->Contains("C_KVPrivateBehaviorUpgrade::StartManualUpgrade() > start upgrade of version"));
}

TEST_F(BehaviorUpgrade, TheBuildVersionIsFilledOnceAndAnUnchangedOneIsNotSaved)
{
    Upgrade().UIConnected();
    EXPECT_EQ(Conf("BUILD_VERSION"), QString("1.2.3.4")) << "the application's version on a first start";
    EXPECT_EQ(OnDisk("BUILD_VERSION"), QString("1.2.3.4"));
    SetConf("BUILD_VERSION", "1.2.3.9");
    Upgrade().UIConnected();
    EXPECT_EQ(Conf("BUILD_VERSION"), QString("1.2.3.9")) << "a stored value stays";

    // An unsaved probe tells whether the store was saved.
    GetAppCenter()->SaveConf(false);
    SetConf("probe", "1");
    Upgrade().SetVersion("1.2.3.9");
    EXPECT_TRUE(OnDisk("probe").isEmpty()) << "the same version writes and saves nothing";
    // The previous OnDisk() dropped the unsaved probe with its centre, so it is set again. This
    // time the version differs, and saving it writes the whole store, probe included.
    SetConf("probe", "1");
    Upgrade().SetVersion("2.0.0.1");
    EXPECT_EQ(OnDisk("probe"), QString("1"));
    EXPECT_EQ(Conf("BUILD_VERSION"), QString("2.0.0.1"));
}

} // namespace
