// The Configuration behaviour over a real application centre and settings store: the upload cap and
// its override, the purge, versioning, hidden-files, excluded-hours, restore and connection-type
// settings with their checks and answers, the proxy's checks (run off the caller's thread, the
// password never logged), the whole set read back, and the service's changes re-announced.
#include "behavior/C_KVPrivateBehaviorConf.h"
#include "service/C_KVNet.h"
#include "tests/behavior/KVBehaviorTestKit.h"

using namespace kvbehaviortest;

namespace {

class BehaviorConf : public BehaviorTest
{
protected:
    C_KVPrivateBehaviorConf& Conf_() { return *static_cast<C_KVPrivateBehaviorConf*>(Manager().GetBehaviorConf()); }
    void Notice(const QStringList& params)
    {
        C_KVCommand notice(CMD_TOOL_CONF_CHANGED);
        for (const QString& param : params)
            notice.AddParam(param);
        Send(notice);
        Drain();
    }
};

TEST_F(BehaviorConf, TheUploadCapReachesTheTransportUnlessAnOverrideHolds)
{
    QSignalSpy answers(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Bandwith);
    struct Case {
        QString cap, mode;
        int upload;
        qint64 transport;
        bool answered;
    };
    const Case cases[] = {
        { "", "", 300, 300, true },
        { "", "", 300, 300, false },
        { "100", "", 200, 300, true },
        { "100", "", 50, 50, true },
        { "100", "", -1, 50, true },
        { "100", "pause", 400, 400, true },
        { " ", "", 500, 500, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upload);
        SetConf("bandwidth_overwrite", c.cap);
        SetConf("bandwidth_overwrite_mode", c.mode);
        answers.clear();
        Conf_().SetConf_Bandwith(c.upload, 7);
        EXPECT_EQ(Conf("bandwith"), QString::number(c.upload));
        EXPECT_EQ(C_KVNet::GetBandWidthUploadLimit(), c.transport);
        ASSERT_EQ(answers.count(), c.answered ? 1 : 0);
        if (c.answered) {
            EXPECT_EQ(answers.at(0), QList<QVariant>({ c.upload, 7 }));
        }
    }
    C_KVNet::SetBandWidthUploadLimit(0);
}

TEST_F(BehaviorConf, EachSettingIsCheckedStoredAndAnswered)
{
    StartCentre({ Option("VERSION_MIN", "2"), Option("VERSION_MAX", "10") });
    // Purge: off keeps the days; on again with the same days announces nothing.
    SetConf("purge_enabled", "1");
    SetConf("purge_min_days", "10");
    QSignalSpy purge(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Purge);
    Conf_().SetConf_Purge(-1);
    EXPECT_EQ(Conf("purge_enabled"), QString("0"));
    EXPECT_EQ(Conf("purge_min_days"), QString("10"));
    Conf_().SetConf_Purge(10);
    Conf_().SetConf_Purge(30);
    EXPECT_EQ(purge.count(), 2);
    EXPECT_EQ(purge.at(0).at(0).toInt(), -1);
    EXPECT_EQ(purge.at(1).at(0).toInt(), 30);

    // Versioning: above the maximum refused, below the minimum stored and flagged.
    SetConf("versioning_enable", "1");
    SetConf("max_versioning", "5");
    QSignalSpy versions(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Versionning);
    Conf_().SetConf_Versionning(true, 20);
    EXPECT_EQ(versions.count(), 0) << "nothing changed";
    Conf_().SetConf_Versionning(false, 20);
    Conf_().SetConf_Versionning(true, 1);
    ASSERT_EQ(versions.count(), 2);
    EXPECT_EQ(versions.at(0).at(0).value<e_KVVersionningError>(), KVVERSIONNING_ABOVE_MAX);
    EXPECT_EQ(versions.at(0).at(2).toInt(), 5);
    EXPECT_EQ(versions.at(1).at(0).value<e_KVVersionningError>(), KVVERSIONNING_BELOW_MIN);
    EXPECT_EQ(Conf("max_versioning"), QString("1"));

    // Excluded hours: a range only when it starts before it ends, days 1 to 7 only.
    QSignalSpy hours(&Conf_(), &C_KVBehaviorConf::ConfUpdate_ExcludeTime);
    Conf_().SetConf_ExcludeTime(3, true, QTime(22, 0), QTime(6, 0));
    EXPECT_EQ(Conf("exclude_day3"), QString("0"));
    Conf_().SetConf_ExcludeTime(3, true, QTime(8, 30), QTime(12, 0));
    EXPECT_EQ(Conf("exclude_day3"), QString("08:30-12:00"));
    Conf_().SetConf_ExcludeTime(0, true, QTime(8, 30), QTime(12, 0));
    Conf_().SetConf_ExcludeTime(8, true, QTime(8, 30), QTime(12, 0));
    ASSERT_EQ(hours.count(), 2);
    EXPECT_EQ(hours.at(0), QList<QVariant>({ 3, false, QTime(22, 0), QTime(6, 0) }));
    EXPECT_EQ(hours.at(1), QList<QVariant>({ 3, true, QTime(8, 30), QTime(12, 0) }));

    // Restore to the source location stores mail to its origin too, but answers as asked.
    QSignalSpy restore(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Restore);
    Conf_().SetConf_Restore(true, "/Users/anne/R", KVRESTORE_KEEP_EXISTING, false);
    EXPECT_EQ(Conf("restore_mail_to_origin"), QString("1"));
    EXPECT_EQ(Conf("restore_mode"), QString("2"));
    ASSERT_EQ(restore.count(), 1);
    EXPECT_FALSE(restore.at(0).at(3).toBool());

    // A connection type already so is not answered.
    SetConf("upload_type2", "1");
    QSignalSpy types(&Conf_(), &C_KVBehaviorConf::ConfUpdate_UploadInConnexionType);
    Conf_().SetConf_UploadInConnexionType(KVNETTYPE_2G, true);
    Conf_().SetConf_UploadInConnexionType(KVNETTYPE_2G, false);
    EXPECT_EQ(types.count(), 1);
    EXPECT_EQ(Conf("upload_type2"), QString("0"));

    // Everything read back: the connection types as stored.
    SetConf("upload_type1", "0");
    SetConf("upload_type3", "1");
    SetConf("upload_type4", "0");
    types.clear();
    Conf_().AskConf();
    QList<QPair<int, bool>> reported;
    for (const QList<QVariant>& one : types)
        reported << qMakePair(int(one.at(0).value<e_KVNetworkType>()), one.at(1).toBool());
    EXPECT_EQ(
        reported, (QList<QPair<int, bool>> { { 0, true }, { 1, false }, { 2, false }, { 3, true }, { 4, false } }));
}

TEST_F(BehaviorConf, TheServicesChangesAreAnnouncedAndTheManagedBandwidthWorkedOut)
{
    QSignalSpy sso(&Conf_(), &C_KVBehaviorConf::ConfUpdate_SSO);
    struct Case {
        QString bandwidth, type, spr;
        int want;
        bool editable;
    };
    const Case cases[] = {
        { "5", "", "", 1, false },
        { "1000", "AdMiN", "0", 128, true },
        { "0", "user", "1", 0, true },
        { "", "user", "0", 0, false },
    };
    for (const Case& c : cases) {
        SetConf("sso_bandwidth", c.bandwidth);
        SetConf("sso_user_type", c.type);
        SetConf("sso_user_spr", c.spr);
        Notice({ "sso_bandwidth", c.bandwidth });
    }
    ASSERT_EQ(sso.count(), 4);
    for (int i = 0; i < 4; ++i) {
        const s_KVSSO_Conf got = sso.at(i).at(0).value<s_KVSSO_Conf>();
        EXPECT_EQ(got.bandwidth, cases[i].want) << i;
        EXPECT_EQ(got.editable, cases[i].editable) << i;
    }

    SetConf("versioning_enable", "1");
    QSignalSpy versions(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Versionning);
    QSignalSpy hidden(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Save);
    Notice({ "max_versioning", "7", "hidden" });
    ASSERT_EQ(versions.count(), 1);
    EXPECT_EQ(versions.at(0), QList<QVariant>({ QVariant::fromValue(KVVERSIONNING_OK), true, 7 }));
    EXPECT_EQ(hidden.count(), 0) << "the unpaired last parameter is ignored";
}

TEST_F(BehaviorConf, TheProxyIsCheckedOffTheCallersThreadAndAFailedTrialRolledBack)
{
    SetConf("proxy_enabled", "0");
    SetConf("proxy_address", "old.example.org");
    SetConf("proxy_port", "3128");
    C_KVNet::SetProxyConf("old.example.org", "3128");
    C_KVNet::m_useProxy = false;
    QObject interface;
    QList<QList<QVariant>> answers;
    QObject::connect(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Proxy, &interface,
        [&](e_KVProxyError result, bool enabled, QString address, QString port, QString, QString) {
            answers << QList<QVariant>({ int(result), enabled, address, port });
        });
    struct Case {
        QString address, port, login, password;
        int result;
    };
    const Case refused[] = {
        { "", "8080", "", "", 1 },
        { "proxy.example.org", "", "", "", 2 },
        { "proxy.example.org", "65536", "", "", 3 },
        { "proxy.example.org", "-1", "", "", 3 },
        { "proxy.example.org", "80a", "", "", 3 },
        { "proxy.example.org", "8080", "", "secret-1", 4 },
    };
    for (const Case& c : refused) {
        answers.clear();
        Conf_().SetConf_Proxy(true, c.address, c.port, c.login, c.password);
        ASSERT_EQ(answers.size(), 1) << c.result;
        EXPECT_EQ(answers.at(0), QList<QVariant>({ c.result, false, "old.example.org", "3128" }));
    }

    // Port 0 passes the checks; the trial through it cannot reach the service and is rolled back.
    answers.clear();
    m_capture->Clear();
    Conf_().SetConf_Proxy(true, "127.0.0.1", "0", "anne", "pr0xy-secret");
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !answers.isEmpty(); }, 60000));
    EXPECT_EQ(answers.at(0), QList<QVariant>({ 5, false, "old.example.org", "3128" }));
    EXPECT_EQ(C_KVNet::GetProxyConf(), QString("old.example.org:3128"));
    EXPECT_FALSE(C_KVNet::m_useProxy);
    EXPECT_EQ(Conf("proxy_address"), QString("old.example.org"));
    EXPECT_FALSE(m_capture->Contains("pr0xy-secret"));
    EXPECT_TRUE(m_capture->Contains("****"));

    answers.clear();
    Conf_().SetConf_Proxy(false, "", "", "", "");
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.at(0), QList<QVariant>({ 6, false, "old.example.org", "3128" }));
}

} // namespace
