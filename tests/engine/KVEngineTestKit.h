// Shared pieces of the engine's tests: a real application centre over a temporary HOME, started from a
// CoreConf.ini with the options a test gives, and readers of the files the engine stores.
#pragma once

#include "core/C_KVAppCenter.h"
#include "data/KVDataTypes.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVStoredPairs.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvengine {

// A core option entry of the given JSON value ("true", "5", "\"KV3DES2\"").
inline QString Option(const QString& name, const QString& json)
{
    return QStringLiteral(R"({"name": "%1", "description": "", "value": %2})").arg(name, json);
}

inline int FileMode(const QString& path)
{
    return static_cast<int>(QFileInfo(path).permissions()
        & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
}
// What FileMode gives for 0600.
inline int OwnerOnly()
{
    return static_cast<int>(QFile::ReadOwner | QFile::WriteOwner);
}

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        // Of the service layer only its answer to "is an account signed in": no account is.
        if (!KVGetServiceParts()) {
            s_KVServiceParts parts;
            parts.signedIn = [] { return false; };
            ASSERT_TRUE(KVInstallServiceParts(parts));
        }
        RegisterDataTypes();
    }
    void TearDown() override { delete GetAppCenter(); }

    // A new centre (the old one goes first, saving its settings) over the same HOME.
    C_KVAppCenter* StartCentre(const QStringList& options = {})
    {
        delete GetAppCenter();
        const QString app = m_appDir.path() + "/";
        EXPECT_TRUE(kvcentre::WriteFile(app + "CoreConf.ini", kvcentre::CoreConf(options)));
        CreateAppCenter(15, 0x27, app);
        EXPECT_NE(GetAppCenter(), nullptr);
        return GetAppCenter();
    }

    QString UserPath() const { return m_home.DataHome() + "KVClient/KVBackup/"; }
    QString LogPath() const { return m_home.StateHome() + "KVClient/KVBackup/Log/"; }
    QString CachePath() const { return m_home.CacheHome() + "KVClient/KVBackup/cache/"; }
    QString AppPath() const { return m_appDir.path() + "/"; }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
};

} // namespace kvengine

namespace kvengine {

// Every log file of the log folder as text (scrambled ones unscrambled); complete once the centre that
// wrote them is gone.
inline QString AllLogs(const QString& logPath)
{
    QString text;
    const QDir folder(logPath);
    for (const QString& name : folder.entryList(QDir::Files)) {
        const QByteArray bytes = kvcentre::ReadFile(folder.filePath(name));
        text += kvcentre::Unscramble(bytes) + "\n" + QString::fromUtf8(bytes) + "\n";
    }
    return text;
}

} // namespace kvengine
