// The layers' start-up install calls: installed in order they fill every part the centre and the
// lower layers take from above; out of order or twice they are refused with an error line; a part
// found empty when it is needed is an error line and a failure result.
#include "core/C_KVAppCenter.h"
#include "core/C_KVReportManager.h"
#include "core/I_KVClientFactory.h"
#include "core/KVCentreHooks.h"
#include "core/KVCoreLayer.h"
#include "core/command/C_KVCommand.h"
#include "data/KVSelectionMaker.h"
#include "data/KVSelectionParts.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVCoreParts.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVReport.h"
#include "selection/C_KVDataInfoSelection.h"
#include "selection/C_KVWatcherFS.h"
#include "selection/KVSelectionLayer.h"
#include "service/C_KVInternetCheckConnexion.h"
#include "service/KVServiceLayer.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "vault/C_KVVault.h"
#include "vault/I_KVVault.h"
#include "vault/KVVaultLayer.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The empty entries of a set of parts, read slot by slot so that a part added later is checked too.
template <typename Parts> int EmptySlots(const Parts* parts)
{
    // Counting slots by size works only if the structure holds nothing but function pointers. The
    // assertion stops the build when a field of another size breaks that division.
    static_assert(sizeof(Parts) % sizeof(void (*)()) == 0, "parts are function pointers only");
    constexpr size_t kSlots = sizeof(Parts) / sizeof(void (*)());
    void (*entries[kSlots])();
    // Copying the bytes into an array gives access to every slot without naming the fields and
    // without reading the structure through a pointer of another type. parts must not be null.
    std::memcpy(entries, parts, sizeof(Parts));
    int empty = 0;
    for (auto entry : entries)
        empty += entry ? 0 : 1;
    return empty;
}

// Takes the layers out from the top down, the reverse of the install order, because each one rests
// on the layer below.
void UninstallLayers()
{
    KVUninstallSelectionParts();
    KVUninstallVaultParts();
    KVUninstallServiceParts();
    KVUninstallCoreParts();
}

// What the centre says of each part it finds empty.
const char* const kCentreSeamErrors[] = {
    "C_KVAppCenter::Init() > no internet check maker installed",
    "C_KVAppCenter::GetMetaVaultInfo() > no vault layer installed",
    "C_KVGenericFactory::CreateRemoteVault() > no vault layer installed",
    "C_KVAppCenter::CanContinue() > no version gate installed",
    "C_KVAppCenter::SaveConf() > no signed-in test installed",
    "C_KVReportManager::SendLog() > no login name reader",
};

// Adds the error prefix, so that a match proves the line was reported as an error and not merely
// that its text appears.
QString SeamError(const char* text)
{
    return QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QString::fromLatin1(text);
}

// Gives each test empty parts, a temporary home and an application folder with its own
// configuration. The test installs the layers it wants and only then calls Start.
class LayerInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The parts belong to the process, so whatever an earlier test installed has to go first.
        UninstallLayers();
        // Points system-wide INI settings into the temporary home and so keeps the machine's own
        // settings out of the test.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        // The closing slash is needed because file names are appended to this text directly.
        m_app = m_appDir.path() + "/";
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "CoreConf.ini", kvcentre::CoreConf()));
    }
    void TearDown() override
    {
        // The centre goes before the layers: its destructor uses the installed net clean-up and
        // reports an error when it is empty. Deleting null does nothing, which covers the test
        // that starts no centre.
        delete GetAppCenter();
        UninstallLayers();
    }

    C_KVAppCenter* Start()
    {
        CreateAppCenter(15, 0x27, m_app);
        return GetAppCenter();
    }
    // The centre's own log, where its lines go once its report manager exists.
    QString CentreLog() const
    {
        // The log file is stored scrambled and has to be turned back before it can be searched for
        // text. The centre must still exist, as it supplies the path.
        return kvcentre::Unscramble(kvcentre::ReadFile(GetAppCenter()->GetLogPath() + "KVBackup.log"));
    }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    QString m_app;
};

} // namespace

TEST_F(LayerInstall, InstalledInOrderNoPartIsEmpty)
{
    // From the bottom up, each with ASSERT, since a layer is refused when the one below it is
    // absent.
    ASSERT_TRUE(KVInstallCoreLayer());
    ASSERT_TRUE(KVInstallServiceLayer());
    ASSERT_TRUE(KVInstallVaultLayer());
    ASSERT_TRUE(KVInstallSelectionLayer());
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);

    // The null checks come first because EmptySlots copies from the pointer without testing it.
    ASSERT_NE(KVGetCoreParts(), nullptr);
    ASSERT_NE(KVGetServiceParts(), nullptr);
    ASSERT_NE(KVGetVaultParts(), nullptr);
    ASSERT_NE(KVGetSelectionParts(), nullptr);
    EXPECT_EQ(EmptySlots(KVGetCoreParts()), 0);
    EXPECT_EQ(EmptySlots(KVGetServiceParts()), 0);
    EXPECT_EQ(EmptySlots(KVGetVaultParts()), 0);
    EXPECT_EQ(EmptySlots(KVGetSelectionParts()), 0);

    // What the parts make is the real thing of each layer.
    EXPECT_NE(dynamic_cast<C_KVInternetCheckConnexion*>(centre->GetInternetCheckConnexion()), nullptr);
    EXPECT_NE(centre->GetMetaVaultInfo(), nullptr);
    // Vault, command, watcher and selection are made for the caller, who has to delete them. The
    // connection check and the vault information above stay with the centre and are only looked
    // at.
    const std::unique_ptr<I_KVVault> remote(centre->GetClientFactory()->CreateRemoteVault());
    EXPECT_NE(dynamic_cast<C_KVVault*>(remote.get()), nullptr);
    const std::unique_ptr<I_KVCommand> command(KVNewCommand(CMD_TOOL_CANCEL_ALL));
    EXPECT_NE(dynamic_cast<C_KVCommand*>(command.get()), nullptr);
    EXPECT_FALSE(GetCryptMachineKey().isEmpty());
    // GetWatcherMaker returns the maker function, and the second pair of parentheses calls it.
    const std::unique_ptr<I_KVWatchFileSystem> watcher(GetWatcherMaker()());
    EXPECT_NE(dynamic_cast<C_KVWatcherFS*>(watcher.get()), nullptr);
    const std::unique_ptr<I_KVDataInfoSelection> selection(NewDataInfoSelection());
    EXPECT_NE(dynamic_cast<C_KVDataInfoSelection*>(selection.get()), nullptr);

    EXPECT_TRUE(centre->CanContinue("http://127.0.0.1:1/gate/checkme.php"));
    EXPECT_TRUE(centre->SaveConf(false));
    const QString log = CentreLog();
    // An empty log would let the loop below pass without proving anything.
    EXPECT_FALSE(log.isEmpty());
    for (const char* error : kCentreSeamErrors)
        EXPECT_FALSE(log.contains(SeamError(error))) << error;
}

TEST_F(LayerInstall, OutOfOrderOrTwiceIsRefusedAndKeepsWhatWasInstalled)
{
    // The steps run in sequence on the same parts, so each one depends on those before it. A null
    // error marks a step that must succeed.
    const struct {
        const char* step;
        bool (*install)();
        bool installed;
        const char* error;
    } steps[] = {
        { "service before core", &KVInstallServiceLayer, false,
            "KVInstallServiceParts() > the layer below is not installed yet" },
        { "vault before service", &KVInstallVaultLayer, false,
            "KVInstallVaultParts() > the layer below is not installed yet" },
        { "selection before vault", &KVInstallSelectionLayer, false,
            "KVInstallSelectionParts() > the layer below is not installed yet" },
        { "core", &KVInstallCoreLayer, true, nullptr },
        { "core twice", &KVInstallCoreLayer, false, "KVInstallCoreParts() > installed twice" },
        { "vault before service, with the core in", &KVInstallVaultLayer, false,
            "KVInstallVaultParts() > the layer below is not installed yet" },
        { "service", &KVInstallServiceLayer, true, nullptr },
        { "service twice", &KVInstallServiceLayer, false, "KVInstallServiceParts() > installed twice" },
        { "vault", &KVInstallVaultLayer, true, nullptr },
        { "vault twice", &KVInstallVaultLayer, false, "KVInstallVaultParts() > installed twice" },
        { "selection", &KVInstallSelectionLayer, true, nullptr },
        { "selection twice", &KVInstallSelectionLayer, false,
            "KVInstallSelectionLayer() > a selection maker is installed already" },
    };
    for (const auto& step : steps) {
        // A new capture for each step, so that an error line from an earlier step cannot satisfy
        // this one.
        C_KVReportCapture log;
        const s_KVCoreParts* before = KVGetCoreParts();
        EXPECT_EQ(step.install(), step.installed) << step.step;
        if (step.error) {
            EXPECT_TRUE(log.Contains(SeamError(step.error))) << step.step;
            // A refused call must leave the core's parts where they were. Before the core is
            // installed both pointers are null.
            EXPECT_EQ(KVGetCoreParts(), before) << step.step;
        } else {
            // A successful install reports nothing at all.
            EXPECT_TRUE(log.Texts().isEmpty()) << step.step;
        }
    }
    ASSERT_NE(KVGetCoreParts(), nullptr);
    // After all the refusals the command maker is still the one that the core layer put in.
    EXPECT_EQ(KVGetCoreParts()->makeCommand, &C_KVCommand::Make);
}

TEST_F(LayerInstall, APartFoundEmptyIsAnErrorAndAFailure)
{
    {
        // Without the core layer: no command, no machine key.
        C_KVReportCapture log;
        // No centre exists yet, so these errors reach the capture. Once the centre has its report
        // manager, its lines have to be looked up in the log file instead.
        EXPECT_EQ(KVNewCommand(CMD_TOOL_CANCEL_ALL), nullptr);
        EXPECT_TRUE(GetCryptMachineKey().isEmpty());
        EXPECT_TRUE(log.Contains(SeamError("KVNewCommand() > no command maker installed")));
        EXPECT_TRUE(log.Contains(SeamError("GetCryptMachineKey() > no machine key source installed")));
    }

    // A centre over the core layer alone.
    ASSERT_TRUE(KVInstallCoreLayer());
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    // From here on each call runs into an empty part and has to return its failure value, leaving
    // its line in the log that is searched below.
    EXPECT_EQ(centre->GetInternetCheckConnexion(), nullptr);
    EXPECT_EQ(centre->GetMetaVaultInfo(), nullptr);
    EXPECT_EQ(centre->GetClientFactory()->CreateRemoteVault(), nullptr);
    // The version gate fails open, as when it cannot be reached, but no longer silently.
    EXPECT_TRUE(centre->CanContinue("http://127.0.0.1:1/gate/checkme.php"));
    EXPECT_TRUE(centre->SaveConf(false));
    auto* manager = static_cast<C_KVReportManager*>(centre->GetReportManager());
    ASSERT_NE(manager, nullptr);
    // Without a login name reader the sending stops before the bundle is built, so the result is 0
    // and no SendLog.gz appears.
    EXPECT_EQ(manager->SendLog(centre->GetLogPath(), "http://127.0.0.1:1/gate/debug.php", KVSENDREPORT_MANUAL), 0);
    EXPECT_FALSE(QFileInfo::exists(centre->GetUserPath() + "SendLog.gz")) << "nothing was built to be sent";

    const QString log = CentreLog();
    for (const char* error : kCentreSeamErrors)
        EXPECT_TRUE(log.contains(SeamError(error))) << error;

    // The service's parts but for the transport: the bundle is built, and not sent.
    s_KVServiceParts parts;
    // Only this reader is filled in and the transport stays null. An empty name is enough to get
    // SendLog past its first check.
    parts.loginNameOf = [](const QString&) { return QString(); };
    ASSERT_TRUE(KVInstallServiceParts(parts));
    // The result is 0 again, but from a later step: the bundle now exists, and it is the absent
    // transport that ends the call.
    EXPECT_EQ(manager->SendLog(centre->GetLogPath(), "http://127.0.0.1:1/gate/debug.php", KVSENDREPORT_MANUAL), 0);
    EXPECT_TRUE(QFileInfo::exists(centre->GetUserPath() + "SendLog.gz"));
    EXPECT_TRUE(CentreLog().contains(SeamError("C_KVReportManager::SendLog() > no transport")));

    // The capture has to be in place before the delete, because the error comes from the
    // destructor itself, when the centre's own log can no longer be read through it.
    C_KVReportCapture closing;
    delete centre;
    EXPECT_TRUE(closing.Contains(SeamError("C_KVAppCenter::~C_KVAppCenter() > no net clean-up installed")));
}
