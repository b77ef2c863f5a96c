// The fixture of the service session's tests: the real stand-in on loopback (one per test program),
// its gates installed as the service's, a command switch whose notices are recorded, a test centre
// for the settings, and the process-wide sign-in state reset around every test.
#pragma once

#include "service/C_KVInternetCheckConnexion.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"

#include "core/C_KVServerUrls.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVTestLayers.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kvtest {

class ServerFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        RegisterDataTypes();
        SetDravonixID(15, 0);
        s_standin = new C_KVStandinLauncher;
        ASSERT_TRUE(s_standin->Start()) << s_standin->Output().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_standin;
        s_standin = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_standin->ClearFaults());
        ResetSession();
        m_switch.AddReceive(&m_recorder, KVSWITCH_PRIORITY_NORMAL);
        for (uint32_t id : { CMD_TOOL_SESSION_EXPIRED, CMD_TOOL_START_LOGIN_ERROR, CMD_TOOL_GUI_NOTIFY,
                 CMD_TOOL_RETRY_WAIT_BEGIN, CMD_TOOL_RETRY_WAIT_END, CMD_TOOL_NETWORK_STATUS })
            m_switch.RegisterCommandID(id, &m_recorder);
        SetServiceCommandSwitch(&m_switch);
        SetServiceUrls(&m_urls);
        SetInternetCheckConnexion(&m_checker);
        m_login = NewAccount();
        m_outputMark = s_standin->Output().size();
    }
    void TearDown() override
    {
        SetInternetCheckConnexion(nullptr);
        SetServiceUrls(nullptr);
        SetServiceCommandSwitch(nullptr);
        ResetSession();
    }
    static void ResetSession()
    {
        C_KVServer::ForgetSignIn();
        C_KVServer::ClearSessionVersions();
        C_KVServer::SetSessionVersion(1, QStringLiteral("init"));
        C_KVServer::SetSessionVersion(6, QStringLiteral("default"));
        C_KVServer::SetSessionVersion(3, QStringLiteral("LOGIN"));
        C_KVServer::SetMaxRetryOn503(C_KVServer::kDefaultMaxRetry);
        C_KVServer::EnableWaitOnRetryForAllReq(true);
        C_KVServer::SetAutoLogin(false);
        C_KVServer::SetExternalLogin(nullptr);
    }
    // A fresh account on the stand-in, so that no test sees another's sets or settings.
    static QString NewAccount(const QString& password = QStringLiteral("pass-word1"))
    {
        static std::atomic<int> counter { 0 };
        const QString login = QStringLiteral("user%1@example.org").arg(++counter);
        EXPECT_TRUE(s_standin->AddAccount(login, password));
        return login;
    }
    static C_KVDataLoginInfo Record(
        const QString& login, const QString& password = QStringLiteral("pass-word1"), const QString& set = QString())
    {
        C_KVDataLoginInfo record(login, password);
        C_KVDataBackupInfo backup;
        backup.m_name = set;
        record.SetBackupInfo(&backup);
        return record;
    }
    // The request text (field "ZORMIT") the main gate last received, in the stand-in's escaped form.
    static QString LastZormit()
    {
        for (const QString& line : s_standin->LastRequest(QStringLiteral("main")))
            if (line.startsWith(QLatin1String("field ZORMIT=")))
                return line.mid(13);
        return QString();
    }
    // Delivery on the switch is asynchronous: a marker notice proves everything before it arrived.
    void Settle()
    {
        C_KVCommand marker(CMD_TOOL_RETRY_WAIT_END);
        marker.AddParam(static_cast<uint16_t>(4242));
        m_switch.SendCommand(&marker);
        QDeadlineTimer deadline(10000);
        for (;;) {
            bool seen = false;
            for (const auto& command : m_recorder.Received(CMD_TOOL_RETRY_WAIT_END))
                seen = seen || command.numbers.value(0) == 4242;
            if (seen || deadline.hasExpired())
                break;
            QThread::msleep(2);
        }
    }
    // Requests of that name the main gate answered during this test, from the stand-in's request log.
    int Requests(const QString& command) const
    {
        return s_standin->Output().mid(m_outputMark).count(QStringLiteral(" main ") + command + QLatin1Char(' '));
    }
    QVector<uint64_t> Values(uint32_t id) const
    {
        QVector<uint64_t> values;
        for (const auto& command : m_recorder.Received(id))
            values << command.numbers.value(0);
        return values;
    }

    static C_KVStandinLauncher* s_standin;
    C_KVTestCentre m_centre;
    C_KVCommandRecorder m_recorder;
    C_KVCommandSwitch m_switch;
    C_KVServerUrls m_urls { s_standin->BaseUrl() };
    C_KVInternetCheckConnexion m_checker;
    QString m_login;
    int m_outputMark = 0;
};

inline C_KVStandinLauncher* ServerFixture::s_standin = nullptr;

} // namespace kvtest
