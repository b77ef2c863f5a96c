// What the service client reaches of the centre: the application centre's command switch,
// connectivity checker and gate list once a centre exists, the installed ones before and after it.
#include "core/C_KVAppCenter.h"
#include "core/KVCentreHooks.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "foundation/KVCommandID.h"
#include "service/C_KVInternetCheckConnexion.h"
#include "service/KVServiceAccess.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks which command switch, connectivity checker and gate list the service access functions
// hand out. SetUp installs the fixture's own three; a centre created later takes precedence with
// the objects it has, and deleting it brings the installed ones back. The centre and the installed
// pointers are global state, so TearDown removes both before the fixture's members are destroyed.
class ServiceAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        // Moves the system-wide INI settings into the temporary home, so that those of the machine
        // do not affect the result.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        m_app = m_appDir.path() + "/";
        // Has to exist before a test creates the centre, which is given this folder.
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "CoreConf.ini", kvcentre::CoreConf()));
        m_installed.AddReceive(&m_installedRecorder, KVSWITCH_PRIORITY_NORMAL);
        m_installed.RegisterCommandID(CMD_TOOL_SESSION_EXPIRED, &m_installedRecorder);
        SetServiceCommandSwitch(&m_installed);
        SetInternetCheckConnexion(&m_installedChecker);
        SetServiceUrls(&m_installedUrls);
    }
    void TearDown() override
    {
        // A test may have deleted its centre already. This relies on GetAppCenter returning null
        // from then on, since deleting null does nothing.
        delete GetAppCenter();
        KVUninstallServiceParts();
        SetServiceCommandSwitch(nullptr);
        SetInternetCheckConnexion(nullptr);
        SetServiceUrls(nullptr);
    }
    // Used both before a centre exists and after its deletion. The host in the ping address tells
    // whose gate list answered.
    void ExpectTheInstalledOnes()
    {
        EXPECT_EQ(GetServiceCommandSwitch(), &m_installed);
        EXPECT_EQ(GetInternetCheckConnexion(), &m_installedChecker);
        EXPECT_EQ(GetServiceUrl(KVGATE_PING), QString("http://installed.invalid/base/gate/ping.php"));
    }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    QString m_app;
    // Before the bus: its delivery thread has ended by the time the recorder goes.
    C_KVCommandRecorder m_installedRecorder;
    C_KVCommandSwitch m_installed;
    C_KVInternetCheckConnexion m_installedChecker;
    C_KVServerUrls m_installedUrls { QStringLiteral("http://installed.invalid/base") };
};

} // namespace

TEST_F(ServiceAccess, TheCentresObjectsServeWhileItExists)
{
    ExpectTheInstalledOnes();

    // Comes before the centre is created because it supplies the maker of the connectivity
    // checker; the next test skips it and its centre has no checker.
    ASSERT_TRUE(kvtest::InstallServiceLayer());
    // The flags 0x27 include the bit 0x04, the switch flag, which the next test leaves out with
    // 0x23.
    CreateAppCenter(15, 0x27, m_app);
    C_KVAppCenter* centre = GetAppCenter();
    ASSERT_NE(centre, nullptr);
    ASSERT_NE(centre->GetCmdSwitch(), nullptr);
    ASSERT_NE(centre->GetInternetCheckConnexion(), nullptr);
    EXPECT_EQ(GetServiceCommandSwitch(), centre->GetCmdSwitch());
    EXPECT_EQ(
        static_cast<I_KVInternetCheckConnexion*>(GetInternetCheckConnexion()), centre->GetInternetCheckConnexion());
    EXPECT_EQ(GetServiceUrl(KVGATE_PING), centre->GetUrl(KVGATE_PING));
    EXPECT_TRUE(GetServiceUrl(KVGATE_PING).startsWith("http://127.0.0.1:1/base/"));

    // What the service client posts travels on the centre's bus, not on the installed one.
    C_KVCommandRecorder centreRecorder;
    centre->GetCmdSwitch()->AddReceive(&centreRecorder, KVSWITCH_PRIORITY_NORMAL);
    centre->GetCmdSwitch()->RegisterCommandID(CMD_TOOL_SESSION_EXPIRED, &centreRecorder);
    C_KVCommand expired(CMD_TOOL_SESSION_EXPIRED);
    EXPECT_TRUE(SendServiceCommand(&expired));
    EXPECT_TRUE(centreRecorder.WaitFor(CMD_TOOL_SESSION_EXPIRED, 1, 10000));
    centre->GetCmdSwitch()->RemoveReceive(&centreRecorder);
    // That a command did not arrive cannot be waited for, so a marker follows on the installed
    // bus. Once the marker is there, a session notice posted earlier on the same bus would have
    // been recorded too, provided delivery keeps the order.
    C_KVCommand marker(CMD_TOOL_CANCEL_ALL);
    m_installed.RegisterCommandID(CMD_TOOL_CANCEL_ALL, &m_installedRecorder);
    ASSERT_TRUE(m_installed.SendCommand(&marker));
    ASSERT_TRUE(m_installedRecorder.WaitFor(CMD_TOOL_CANCEL_ALL, 1, 10000));
    EXPECT_EQ(m_installedRecorder.Count(CMD_TOOL_SESSION_EXPIRED), 0);

    delete centre;
    ExpectTheInstalledOnes();
    // The count on the installed recorder was 0 while the centre existed, so the one awaited here
    // can only be this command.
    C_KVCommand again(CMD_TOOL_SESSION_EXPIRED);
    EXPECT_TRUE(SendServiceCommand(&again));
    EXPECT_TRUE(m_installedRecorder.WaitFor(CMD_TOOL_SESSION_EXPIRED, 1, 10000));
}

TEST_F(ServiceAccess, WhatTheCentreLacksComesFromTheInstalledOnes)
{
    // Without the switch flag and without a checker maker.
    CreateAppCenter(15, 0x23, m_app);
    C_KVAppCenter* centre = GetAppCenter();
    ASSERT_NE(centre, nullptr);
    ASSERT_EQ(centre->GetCmdSwitch(), nullptr);
    ASSERT_EQ(centre->GetInternetCheckConnexion(), nullptr);
    EXPECT_EQ(GetServiceCommandSwitch(), &m_installed);
    EXPECT_EQ(GetInternetCheckConnexion(), &m_installedChecker);
    // The fallback works object by object: this centre lacks a switch and a checker, yet its gate
    // list still wins over the installed one.
    EXPECT_EQ(GetServiceUrl(KVGATE_PING), centre->GetUrl(KVGATE_PING));
}
