// Shared pieces of the software-update tests: a throw-away Ed25519 key pair that signs files the
// way the update gate publishes them, an updater whose hooks record what the cycle told them, and a
// client centre over a temporary application folder pointed at the stand-in.
#pragma once

#include "core/C_KVAppCenter.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVToolCRC.h"
#include "service/C_KVNet.h"
#include "service/C_KVUpgrade.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <gtest/gtest.h>
#include <memory>

namespace kvupdate {

class C_TestSigner
{
public:
    C_TestSigner()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
    {
    }
    ~C_TestSigner() { EVP_PKEY_free(m_key); }
    C_TestSigner(const C_TestSigner&) = delete;
    C_TestSigner& operator=(const C_TestSigner&) = delete;

    // Base64 of the 32 raw bytes, as the core option holds it.
    QString PublicKey() const
    {
        unsigned char raw[32];
        size_t length = sizeof(raw);
        EVP_PKEY_get_raw_public_key(m_key, raw, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(length)).toBase64());
    }
    QByteArray Sign(const QByteArray& message) const
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        unsigned char signature[64];
        size_t length = sizeof(signature);
        const bool ok = EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key) == 1
            && EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                   size_t(message.size()))
                == 1;
        EVP_MD_CTX_free(context);
        return ok ? QByteArray(reinterpret_cast<const char*>(signature), int(length)) : QByteArray();
    }
    // Writes the file and, unless unsigned, its signature beside it.
    bool Publish(const QString& path, const QByteArray& content, bool sign = true) const
    {
        return kvcentre::WriteFile(path, content) && (!sign || kvcentre::WriteFile(path + ".sig", Sign(content)));
    }

private:
    EVP_PKEY* m_key;
};

inline QString CrcOf(const QByteArray& bytes)
{
    return C_KVToolCRC::ToText(
        C_KVToolCRC::Update(0, reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size())));
}

// Records the commands of the given identifiers that cross the centre's bus.
class C_BusProbe
{
public:
    C_BusProbe(C_KVAppCenter* centre, const QList<uint32_t>& ids)
        : m_bus(centre->GetCmdSwitch())
    {
        m_bus->AddReceive(&m_recorder, KVSWITCH_PRIORITY_NORMAL);
        for (uint32_t id : ids)
            m_bus->RegisterCommandID(id, &m_recorder);
    }
    ~C_BusProbe() { m_bus->RemoveReceive(&m_recorder); }
    C_BusProbe(const C_BusProbe&) = delete;
    C_BusProbe& operator=(const C_BusProbe&) = delete;

    int Count(uint32_t id) const { return m_recorder.Count(id); }
    QList<C_KVCommandRecorder::s_Received> Seen(uint32_t id) const { return m_recorder.Received(id); }

private:
    I_KVCommandSwitch* m_bus;
    C_KVCommandRecorder m_recorder;
};

// The update action's part of the cycle, recording what it is told.
class C_TestUpgrade : public C_KVUpgrade
{
public:
    ~C_TestUpgrade() override { Stop(); }

    bool proceedOnStart = true;
    QList<bool> begins;
    QList<bool> ends;
    QList<unsigned long> waits;

protected:
    void StartUpdateProcess(bool& proceed) override { proceed = proceedOnStart; }
    void UpdateBegin(bool& proceed) override { begins << proceed; }
    void UpdateEnd(bool ok) override { ends << ok; }
    // The back-off and network waits are recorded, not slept.
    void Wait(unsigned long milliseconds) override { waits << milliseconds; }
};

// A client centre whose application folder is a temporary one (with a blank in its path), signing
// key that of the test, service the stand-in.
class C_UpdateFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataTypes();
        ASSERT_TRUE(m_standin.Start()) << m_standin.Output().toStdString();
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        m_app = m_appRoot.path() + "/app folder/";
        QStringList extra = Extra();
        extra << QString(R"({"name": "UPDATE_SIGNING_KEY", "description": "", "value": "%1"})").arg(SigningKey());
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "CoreConf.ini", kvcentre::CoreConf(extra, m_standin.BaseUrl())));
        ASSERT_TRUE(kvcentre::WriteFile(m_app + "options.txt", ""));
        ASSERT_TRUE(kvtest::InstallServiceLayer());
        CreateAppCenter(15, 0x27, m_app);
        m_centre = GetAppCenter();
        ASSERT_NE(m_centre, nullptr);
        C_KVNet::SetVexgarTicket(QString());
    }
    void TearDown() override
    {
        delete GetAppCenter();
        C_KVNet::SetVexgarTicket(QString());
    }
    virtual QStringList Extra() const { return {}; }
    virtual QString SigningKey() const { return m_signer.PublicKey(); }

    QString UpdateFolder() const { return m_standin.DataDir() + "/update/"; }
    QString Downloads() const { return m_app + "Installer/InstallFiles/"; }
    // The next answer of the update gate, as it stands.
    bool AnswerOnce(const QString& reply)
    {
        return m_standin.SetFault("update", { { "status", "200" }, { "body", reply }, { "count", "1" } });
    }
    void SetDebugOption(const QString& line) { ASSERT_TRUE(kvcentre::WriteFile(m_app + "options.txt", line.toUtf8())); }

    C_KVTempHome m_home;
    QTemporaryDir m_appRoot;
    QString m_app;
    C_KVStandinLauncher m_standin;
    C_TestSigner m_signer;
    C_KVAppCenter* m_centre = nullptr;
};

} // namespace kvupdate
