// The log upload end to end: a centre writes its logs, a send is requested, and the stand-in
// service holds a gzip file whose content is the bundle, under the query that names it.
#include "core/C_KVAppCenter.h"
#include "core/C_KVReportManager.h"
#include "core/KVCentreHooks.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/KVReport.h"
#include "foundation/KVSystemInfo.h"
#include "service/C_KVNet.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/core/KVStandinCentreTest.h"
#include "tests/service/ServiceTestKit.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class SendLogUploadTest : public C_KVStandinCentreTest
{
protected:
    void SetUp() override
    {
        C_KVStandinCentreTest::SetUp();
        // An assertion that fails in the base SetUp leaves only that function, so without this
        // check the sign-in would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_standin.AddAccount(kvtest::kLogin, kvtest::kPassword));
        ASSERT_EQ(kvtest::SignIn(m_standin), KVNET_OK);
        ASSERT_FALSE(C_KVNet::GetVexgarTicket().isEmpty());
    }
    void TearDown() override
    {
        C_KVStandinCentreTest::TearDown();
        // The ticket is static and outlives the fixture; clearing it keeps the next test from
        // starting signed in.
        C_KVNet::SetVexgarTicket(QString());
    }

    QString Upload(int number) const
    {
        // The number is padded to six digits: Upload(1) ends in "/debug/000001/".
        return m_standin.DataDir() + QString("/debug/%1/").arg(number, 6, 10, QChar('0'));
    }
};

TEST_F(SendLogUploadTest, TheStandinHoldsTheGzippedBundleUnderItsQuery)
{
    C_KVDataLoginInfo login(kvtest::kLogin, kvtest::kPassword);
    // The stored login supplies the address in the query and the "Login" line of the bundle. The
    // crash test stores none, so its query has nothing between "KV_" and "_MAC_".
    m_centre->SetConf("LoginInfo", login.Serialize(), KVCONF_LOCAL);
    const QString ticket = C_KVNet::GetVexgarTicket();
    // The marker shows that log lines reach the bundle; the ticket line after it shows that a
    // secret is masked on the way.
    KVReport("C_Test::Run() > upload marker 4711", KVREPORT_PRIMARY, 1);
    KVReport("C_Test::Run() > VEXGARTICKET=" + ticket, KVREPORT_PRIMARY, 128);

    ASSERT_EQ(m_centre->GetReportManager()->SendLog(
                  m_centre->GetLogPath(), m_centre->GetUrl(KVGATE_DEBUG), KVSENDREPORT_MANUAL),
        0);

    const QString upload = Upload(1);
    EXPECT_EQ(kvcentre::ReadFile(upload + "query"),
        "src=KVBACKUP&id=V1.2.3.4_SEND_MANUAL_KV_user%40example.org_MAC_" + QUrl::toPercentEncoding(GetUserName())
            + "&software=KVBackup");
    const QByteArray kept = kvcentre::ReadFile(upload + "tmp_name");
    ASSERT_GE(kept.size(), 2);
    EXPECT_EQ(kept.left(2), QByteArray("\x1f\x8b"));
    const QByteArray bundle = kvcentre::SystemGunzip(upload + "tmp_name");
    EXPECT_EQ(bundle, kvcentre::ReadFile(m_centre->GetLogPath() + "SendLog.log"));

    // The bundle is scrambled even after unzipping, so the searches below mean something only on
    // the unscrambled text.
    const QString text = kvcentre::Unscramble(bundle);
    EXPECT_TRUE(text.startsWith("KVBACKUP Version : 1.2.3.4\n"));
    EXPECT_TRUE(text.contains("\nLogin : user@example.org\n"));
    EXPECT_TRUE(text.contains("#>C_Test::Run() > upload marker 4711\r\n"));
    EXPECT_TRUE(text.contains("#>C_Test::Run() > VEXGARTICKET=****\r\n"));
    EXPECT_FALSE(text.contains(ticket));
    EXPECT_FALSE(text.contains(kvtest::kPassword));

    // The transport's own fields go along, and nothing else.
    const QString parts = QString::fromUtf8(kvcentre::ReadFile(upload + "parts"));
    // The comparison is exact, so one extra field would fail it. The size is that of the
    // compressed file.
    EXPECT_EQ(parts,
        QString("file tmp_name tmp_name SendLog.gz %1\nfield VEXGARTICKET\nfield VEXGARDEVICE\n").arg(kept.size()));
}

TEST_F(SendLogUploadTest, ACrashDumpTravelsAsASecondFile)
{
    QTemporaryDir crash;
    ASSERT_TRUE(kvcentre::WriteFile(crash.path() + "/dump.dmp", "crash dump bytes"));
    // The crash folder takes the place of the log folder as the source, yet SendLog.log is still
    // found in the centre's log path.
    ASSERT_EQ(
        m_centre->GetReportManager()->SendLog(crash.path(), m_centre->GetUrl(KVGATE_DEBUG), KVSENDREPORT_CRASH), 0);
    const QString upload = Upload(1);
    EXPECT_TRUE(QString::fromUtf8(kvcentre::ReadFile(upload + "query")).contains("_SEND_CRASH_KV__MAC_"));
    EXPECT_EQ(kvcentre::ReadFile(upload + "dump"), QByteArray("crash dump bytes"));
    EXPECT_EQ(kvcentre::SystemGunzip(upload + "tmp_name"), kvcentre::ReadFile(m_centre->GetLogPath() + "SendLog.log"));
}

} // namespace
