// HTTPS to the stand-in with a certificate authority made for the test: a trusted certificate is
// accepted, one the client does not trust is refused, and verification goes off only on request.
#include "service/C_KVNet.h"
#include "tests/service/ServiceTestKit.h"

#include "foundation/KVPaths.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVTestCertificates.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kvtest;

class NetTlsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_certificates = new C_KVTestCertificates;
        ASSERT_TRUE(s_certificates->Ok()) << s_certificates->Error().toStdString();
        s_other = new C_KVTestCertificates(QStringLiteral("Someone Else CA"));
        ASSERT_TRUE(s_other->Ok()) << s_other->Error().toStdString();
        s_standin = new C_KVStandinLauncher;
        s_standin->UseTls(s_certificates->ServerCertFile(), s_certificates->ServerKeyFile(), s_certificates->CaFile());
        ASSERT_TRUE(s_standin->Start()) << s_standin->Output().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_standin;
        delete s_other;
        delete s_certificates;
    }
    void SetUp() override
    {
        QDir().mkpath(appath());
        C_KVNet::SetSSLVerifyPeer(true);
    }
    void TearDown() override { C_KVNet::SetSSLVerifyPeer(true); }

    // The application folder's "cacert.pem" is what the client trusts.
    void Trust(const QString& caFile)
    {
        // QFile::copy() does not overwrite, so the old file has to go first. An empty path stops
        // after this step and leaves the client with no authority file.
        QFile::remove(appath() + QStringLiteral("cacert.pem"));
        if (!caFile.isEmpty()) {
            ASSERT_TRUE(QFile::copy(caFile, appath() + QStringLiteral("cacert.pem")));
        }
    }

    e_KVNetResult Ping(QString& reply, const QString& host = QStringLiteral("127.0.0.1"))
    {
        C_KVNet net;
        const QString url = QStringLiteral("https://%1:%2/gate/ping.php").arg(host).arg(s_standin->Port());
        return net.RequestForm(0, url, nullptr, nullptr, QString(), reply, QString(), false);
    }

    static C_KVTestCertificates* s_certificates;
    static C_KVTestCertificates* s_other;
    static C_KVStandinLauncher* s_standin;
    C_TestFolders m_folders;
    C_KVTestCentre m_centre;
};
C_KVTestCertificates* NetTlsTest::s_certificates = nullptr;
C_KVTestCertificates* NetTlsTest::s_other = nullptr;
C_KVStandinLauncher* NetTlsTest::s_standin = nullptr;

TEST_F(NetTlsTest, TrustedCertificateIsAcceptedByAddressAndName)
{
    Trust(s_certificates->CaFile());
    QString reply;
    EXPECT_EQ(Ping(reply), KVNET_OK);
    EXPECT_EQ(reply, QStringLiteral("1"));
    EXPECT_EQ(Ping(reply, QStringLiteral("localhost")), KVNET_OK);
}

TEST_F(NetTlsTest, CertificateTheClientDoesNotTrustIsRefused)
{
    // The first round trusts an unrelated authority, the second has no file at all. A missing file
    // must end in a refusal too, not in skipped verification.
    for (const QString& ca : { s_other->CaFile(), QString() }) {
        Trust(ca);
        QString reply;
        EXPECT_EQ(Ping(reply), KVNET_TLS_FAILURE) << ca.toStdString();
        EXPECT_TRUE(reply.isEmpty());
    }
}

TEST_F(NetTlsTest, VerificationGoesOffOnlyWithTheCoreOptionToo)
{
    // With the wrong authority in place, a ping can pass only when verification is really off.
    // Clearing the switch alone is not enough, nor with the option at "true"; it takes "false" as
    // well, and setting the switch again refuses even though the option stays "false".
    Trust(s_other->CaFile());
    QString reply;
    C_KVNet::SetSSLVerifyPeer(false);
    EXPECT_EQ(Ping(reply), KVNET_TLS_FAILURE);
    m_centre.SetCoreOption(QStringLiteral("SSL_VERIFY_HOST"), QStringLiteral("true"));
    EXPECT_EQ(Ping(reply), KVNET_TLS_FAILURE);
    m_centre.SetCoreOption(QStringLiteral("SSL_VERIFY_HOST"), QStringLiteral("false"));
    EXPECT_EQ(Ping(reply), KVNET_OK);
    C_KVNet::SetSSLVerifyPeer(true);
    EXPECT_EQ(Ping(reply), KVNET_TLS_FAILURE);
}

TEST_F(NetTlsTest, PlainHttpToTheTlsPortFails)
{
    C_KVNet net;
    QString reply;
    const e_KVNetResult result
        = net.RequestForm(0, QStringLiteral("http://127.0.0.1:%1/gate/ping.php").arg(s_standin->Port()), nullptr,
            nullptr, QString(), reply, QString(), false);
    // Which failure comes back is left open; only success would be wrong.
    EXPECT_NE(result, KVNET_OK);
}
