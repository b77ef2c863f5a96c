// A fixture with a real application centre whose service addresses are the stand-in's on loopback,
// in a temporary HOME, with the service layer installed.
#pragma once

#include "core/C_KVAppCenter.h"
#include "data/KVDataTypes.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class C_KVStandinCentreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataTypes();
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        const QString app = m_appDir.path() + "/";
        ASSERT_TRUE(kvcentre::WriteFile(app + "CoreConf.ini", kvcentre::CoreConf({}, m_standin.BaseUrl())));
        ASSERT_TRUE(kvtest::InstallServiceLayer());
        CreateAppCenter(15, 0x27, app);
        m_centre = GetAppCenter();
        ASSERT_NE(m_centre, nullptr);
    }
    void TearDown() override { delete GetAppCenter(); }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    C_KVStandinLauncher m_standin;
    C_KVAppCenter* m_centre = nullptr;
};
