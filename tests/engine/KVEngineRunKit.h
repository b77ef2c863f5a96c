// Shared pieces of the tests that run the whole engine: a temporary HOME and application folder, the
// stand-in on loopback as the service, InitCore/StartCore/ShutCore in the test process, a second
// engine as another process (this test program started again), and readers of what the engine stored.
#pragma once

#include "core/C_KVAppCenter.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/KVDataTypes.h"
#include "engine/KVEngine.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "tests/support/KVWaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kvrun {

// The variables that make this test program the second engine of another test.
inline const char* ChildModeVariable()
{
    return "KV_ENGINE_CHILD";
}
inline const char* ChildAppVariable()
{
    return "KV_ENGINE_APP";
}

// Every file below a folder with its bytes, for a byte-for-byte comparison.
inline QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, kvcentre::ReadFile(path));
    }
    return files;
}

// The core options of an engine at full speed: the throttles of copies and encryption never pause and,
// with runAtOnce, a run follows the last at once. The engine takes them from the options at every start.
inline QStringList FullSpeedOptions(bool runAtOnce)
{
    QStringList options = { R"({"name": "CPU_LOW", "description": "", "value": 100})",
        R"({"name": "CPU_HIGH", "description": "", "value": 100})" };
    if (runAtOnce)
        options << R"({"name": "WAIT_BETWEEN_BACKUP", "description": "", "value": 0})";
    return options;
}

class EngineRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        RegisterDataTypes();
        ASSERT_TRUE(kvtest::InstallSelectionLayer());
        ASSERT_TRUE(m_standin.Start(StandinArguments())) << m_standin.Output().toStdString();
        m_app = m_appDir.path() + "/";
        WriteOptions(CoreOptions());
    }
    void TearDown() override
    {
        m_recorder.reset();
        ShutCore();
        delete GetAppCenter();
    }
    virtual QStringList StandinArguments() const { return {}; }
    // The core options of the deployment under test, beside the service's addresses.
    virtual QStringList CoreOptions() const { return {}; }

    // An account on the stand-in, no wait before the compare, and the engine at full speed; the extra
    // core options on top.
    void FullSpeedAccount(const QString& login, const QString& password, bool runAtOnce, const QStringList& extra = {})
    {
        ASSERT_TRUE(m_standin.AddAccount(login, password));
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "options.txt", "WaitBeforeCompare=0\n"));
        WriteOptions(FullSpeedOptions(runAtOnce) + extra);
    }
    void WriteOptions(const QStringList& extra)
    {
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "CoreConf.ini", kvcentre::CoreConf(extra, m_standin.BaseUrl())));
    }
    QString UserPath() const { return m_home.DataHome() + "KVClient/KVBackup/"; }
    QString TmpPath() const { return m_home.CacheHome() + "KVClient/KVBackup/Tmp/KVBackup/"; }
    QString LogPath() const { return m_home.StateHome() + "KVClient/KVBackup/Log/"; }
    QString CachePath() const { return m_home.CacheHome() + "KVClient/KVBackup/cache/"; }
    QString RecoveryPath() const { return UserPath() + "recover/"; }
    QString SettingsFile() const { return UserPath() + "LocalConfig.cfg"; }

    // Writes settings through a centre of its own, saved when it goes.
    void Seed(const QMap<QString, QString>& values)
    {
        CreateAppCenter(15, 0x27, m_app);
        ASSERT_NE(GetAppCenter(), nullptr);
        GetAppCenter()->LoadConf(true);
        for (auto it = values.begin(); it != values.end(); ++it)
            GetAppCenter()->SetConf(it.key(), it.value(), KVCONF_LOCAL);
        delete GetAppCenter();
    }
    // The account's backup set "My Mac" made on the stand-in and its login stored, uploads allowed on
    // every connection, nothing selected for backup; the extra settings on top. Before the engine starts.
    void SeedAccountWithSet(const QString& user, const QString& password, const QMap<QString, QString>& extra = {})
    {
        C_KVDataLoginInfo login(user, password);
        C_KVDataBackupInfo backup;
        backup.m_name = "My Mac";
        login.SetBackupInfo(&backup);
        QMap<QString, QString> settings = { { "LoginInfo", login.Serialize() }, { "send_crypted", "KV3DESCBC" },
            { "normal_speed", "1" }, { "cpu_low", "100" }, { "cpu_high", "100" } };
        for (int type = 0; type < 5; ++type)
            settings.insert(QString("upload_type%1").arg(type), "1");
        for (int category = 0; category < 7; ++category)
            settings.insert(QString("SR0C%1").arg(category), "0");
        for (auto it = extra.begin(); it != extra.end(); ++it)
            settings.insert(it.key(), it.value());
        Seed(settings);
        C_KVServerUrls urls(m_standin.BaseUrl());
        SetServiceUrls(&urls);
        C_KVServer server;
        const e_KVNetResult made = server.Req_MKBACKUPACCOUNT(&login);
        SetServiceUrls(nullptr);
        ASSERT_EQ(made, KVNET_OK);
    }
    // A stored setting, read through a centre of its own (no engine may run).
    QString Stored(const QString& key)
    {
        CreateAppCenter(15, 0x27, m_app);
        C_KVAppCenter* centre = GetAppCenter();
        if (!centre)
            return "<no centre>";
        centre->LoadConf(true);
        const QString value = centre->ConfExists(key) ? centre->GetConf(key) : QString("<absent>");
        centre->DiscardConfOnClose();
        delete centre;
        return value;
    }

    // InitCore, with a recorder on the new centre's bus for the identifiers.
    bool Init(const QList<uint32_t>& ids = {})
    {
        const bool started = InitCore(m_app);
        if (GetAppCenter() && !ids.isEmpty())
            m_recorder = std::make_unique<C_KVCommandRecorder>(GetAppCenter()->GetCmdSwitch(), ids);
        return started;
    }
    void Shut()
    {
        m_recorder.reset();
        ShutCore();
    }

    // This test program again, as another engine process over the same HOME ("second": starts and
    // ends; "run": starts and stays until killed).
    std::unique_ptr<QProcess> StartChild(const QString& mode)
    {
        auto child = std::make_unique<QProcess>();
        child->setProgram(QCoreApplication::applicationFilePath());
        child->setArguments({ "--gtest_filter=EngineChild.Run" });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(ChildModeVariable(), mode);
        env.insert(ChildAppVariable(), m_app);
        env.insert("HOME", m_home.Path());
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start();
        return child;
    }
    // Waits until the child printed the text (or ended); its output so far.
    static QByteArray WaitForOutput(QProcess& child, const QByteArray& text, QByteArray& output)
    {
        kvtest::WaitUntil(
            [&] {
                output += child.readAll();
                return output.contains(text) || child.state() == QProcess::NotRunning;
            },
            60000);
        output += child.readAll();
        return output;
    }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    QString m_app;
    C_KVStandinLauncher m_standin;
    std::unique_ptr<C_KVCommandRecorder> m_recorder;
};

// The tests of one part of the engine without the engine itself: the same HOME and stand-in, and an
// application centre over them.
class CentreRun : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        CreateAppCenter(15, 0x27, m_app);
        ASSERT_NE(GetAppCenter(), nullptr);
    }
};

} // namespace kvrun
