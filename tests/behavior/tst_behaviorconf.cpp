// The Configuration behaviour over a real application centre and settings store: the upload cap and
// its override, the purge, versioning, hidden-files, excluded-hours, restore and connection-type
// settings with their checks and answers, the proxy's checks (run off the caller's thread, the
// password never logged), the whole set read back, and the service's changes re-announced.
#include "behavior/C_KVPrivateBehaviorConf.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/KVLoginItems.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVNet.h"
#include "tests/behavior/KVBehaviorTestKit.h"
#include "tests/support/KVCannedHttpServer.h"

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kvbehaviortest;

namespace {

// Two names look alike here: Conf_() is the behaviour under test, while Conf(key) reads a stored
// setting as text and SetConf(key, value) writes one without going through the behaviour. The
// tests call the first and check its effect with the second.
class BehaviorConf : public BehaviorTest
{
protected:
    // The manager's getter is narrowed with an unchecked static_cast, which holds as long as the
    // manager creates a C_KVPrivateBehaviorConf for this slot.
    C_KVPrivateBehaviorConf& Conf_() { return *static_cast<C_KVPrivateBehaviorConf*>(Manager().GetBehaviorConf()); }
    // Plays the service announcing changed settings. The parameters are a flat list of name,
    // value, name, value, so an odd count leaves a name without its value.
    void Notice(const QStringList& params)
    {
        C_KVCommand notice(CMD_TOOL_CONF_CHANGED);
        for (const QString& param : params)
            notice.AddParam(param);
        // Drained before returning, because the callers count the resulting signals straight after
        // this call.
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
    // The rows run in order on one state, so each starts from the stored value and transport limit
    // the previous one left. Row two repeats 300 and gets no answer. With a cap of 100, 200 is
    // stored and answered but the transport keeps 300; 50 fits under the cap and goes through; -1
    // is stored while the transport keeps 50. In "pause" mode the cap does not hold 400 back, and
    // a cap of one space counts as none.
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
        // The override has to be in place before the call, since the same call both stores the
        // value and decides whether the transport gets it.
        SetConf("bandwidth_overwrite", c.cap);
        SetConf("bandwidth_overwrite_mode", c.mode);
        answers.clear();
        // The 7 is the second value of the setting; it does not influence the transport figure
        // checked here, and must come back unchanged in the answer.
        Conf_().SetConf_Bandwith(c.upload, 7);
        EXPECT_EQ(Conf("bandwith"), QString::number(c.upload));
        EXPECT_EQ(C_KVNet::GetBandWidthUploadLimit(), c.transport);
        // Fatal on purpose: at(0) below would read past the end of an empty spy.
        ASSERT_EQ(answers.count(), c.answered ? 1 : 0);
        if (c.answered) {
            EXPECT_EQ(answers.at(0), QList<QVariant>({ c.upload, 7 }));
        }
    }
    // The limit is static in C_KVNet and outlives the fixture, so the 500 of the last row would
    // otherwise carry over into later tests.
    C_KVNet::SetBandWidthUploadLimit(0);
}

TEST_F(BehaviorConf, EachSettingIsCheckedStoredAndAnswered)
{
    // These options set the accepted range for the number of versions, 2 to 10, against which the
    // 20 and the 1 further down are judged.
    StartCentre({ Option("VERSION_MIN", "2"), Option("VERSION_MAX", "10") });
    // Purge: off keeps the days; on again with the same days announces nothing.
    SetConf("purge_enabled", "1");
    SetConf("purge_min_days", "10");
    QSignalSpy purge(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Purge);
    // -1 stands for "off": it clears purge_enabled but must not overwrite the 10 days, which
    // switching on again relies on.
    Conf_().SetConf_Purge(-1);
    EXPECT_EQ(Conf("purge_enabled"), QString("0"));
    EXPECT_EQ(Conf("purge_min_days"), QString("10"));
    Conf_().SetConf_Purge(10);
    Conf_().SetConf_Purge(30);
    // Three calls, two answers: -1 and 30. The call with 10 in between matches the days still
    // stored and stays silent.
    EXPECT_EQ(purge.count(), 2);
    EXPECT_EQ(purge.at(0).at(0).toInt(), -1);
    EXPECT_EQ(purge.at(1).at(0).toInt(), 30);

    // Versioning: above the maximum refused, below the minimum stored and flagged.
    SetConf("versioning_enable", "1");
    SetConf("max_versioning", "5");
    QSignalSpy versions(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Versionning);
    // 20 is above 10, so the number is refused and 5 stays; the switch was already on, so there is
    // nothing to announce.
    Conf_().SetConf_Versionning(true, 20);
    EXPECT_EQ(versions.count(), 0) << "nothing changed";
    // The same refused 20, but now the switch itself changes. That is answered, with the error and
    // the 5 that was kept rather than the 20 asked for.
    Conf_().SetConf_Versionning(false, 20);
    // 1 is below the minimum of 2, yet it is stored; the error in the answer is then a warning and
    // not a refusal.
    Conf_().SetConf_Versionning(true, 1);
    ASSERT_EQ(versions.count(), 2);
    EXPECT_EQ(versions.at(0).at(0).value<e_KVVersionningError>(), KVVERSIONNING_ABOVE_MAX);
    EXPECT_EQ(versions.at(0).at(2).toInt(), 5);
    EXPECT_EQ(versions.at(1).at(0).value<e_KVVersionningError>(), KVVERSIONNING_BELOW_MIN);
    EXPECT_EQ(Conf("max_versioning"), QString("1"));

    // Excluded hours: a range only when it starts before it ends, days 1 to 7 only.
    QSignalSpy hours(&Conf_(), &C_KVBehaviorConf::ConfUpdate_ExcludeTime);
    // A range over midnight does not start before it ends, so the day is stored as "0". The answer
    // says off but still carries the two times as they were given.
    Conf_().SetConf_ExcludeTime(3, true, QTime(22, 0), QTime(6, 0));
    EXPECT_EQ(Conf("exclude_day3"), QString("0"));
    Conf_().SetConf_ExcludeTime(3, true, QTime(8, 30), QTime(12, 0));
    EXPECT_EQ(Conf("exclude_day3"), QString("08:30-12:00"));
    // 0 and 8 lie just outside the valid days and must be dropped without an answer, which is why
    // the count below stays at two.
    Conf_().SetConf_ExcludeTime(0, true, QTime(8, 30), QTime(12, 0));
    Conf_().SetConf_ExcludeTime(8, true, QTime(8, 30), QTime(12, 0));
    ASSERT_EQ(hours.count(), 2);
    EXPECT_EQ(hours.at(0), QList<QVariant>({ 3, false, QTime(22, 0), QTime(6, 0) }));
    EXPECT_EQ(hours.at(1), QList<QVariant>({ 3, true, QTime(8, 30), QTime(12, 0) }));

    // Restore to the source location stores mail to its origin too, but answers as asked.
    QSignalSpy restore(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Restore);
    Conf_().SetConf_Restore(true, "/Users/anne/R", KVRESTORE_KEEP_EXISTING, false);
    // The call asked for false as its last argument; the stored "1" comes from the first one,
    // restoring to the source location. The answer checked below still says false.
    EXPECT_EQ(Conf("restore_mail_to_origin"), QString("1"));
    EXPECT_EQ(Conf("restore_mode"), QString("2"));
    ASSERT_EQ(restore.count(), 1);
    EXPECT_FALSE(restore.at(0).at(3).toBool());

    // A connection type already so is not answered.
    SetConf("upload_type2", "1");
    QSignalSpy types(&Conf_(), &C_KVBehaviorConf::ConfUpdate_UploadInConnexionType);
    // KVNETTYPE_2G is kept under "upload_type2", so this first call asks for what is already
    // stored and the second one changes it.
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
    // Type 2 is off because of the call above, types 1, 3 and 4 follow the values just written,
    // and type 0 is reported on although this test writes nothing for it.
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
    // A small non-zero bandwidth comes out as 1 instead of vanishing to 0, and an empty one counts
    // as 0. The type is compared without regard to case: "AdMiN" is editable even with spr "0",
    // whereas "user" is editable with spr "1" and not with "0".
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
        // The notice names the bandwidth alone. The type and spr that decide "editable" must
        // therefore be in the store before it is sent.
        Notice({ "sso_bandwidth", c.bandwidth });
    }
    // One announcement per notice, in sending order, so the index of a signal is also the index of
    // its case.
    ASSERT_EQ(sso.count(), 4);
    for (int i = 0; i < 4; ++i) {
        const s_KVSSO_Conf got = sso.at(i).at(0).value<s_KVSSO_Conf>();
        EXPECT_EQ(got.bandwidth, cases[i].want) << i;
        EXPECT_EQ(got.editable, cases[i].editable) << i;
    }

    // The notice below carries just the number of versions; the "on" expected in its answer comes
    // from this stored value.
    SetConf("versioning_enable", "1");
    QSignalSpy versions(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Versionning);
    QSignalSpy hidden(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Save);
    Notice({ "max_versioning", "7", "hidden" });
    ASSERT_EQ(versions.count(), 1);
    // The 7 comes from the notice itself: the test does not write max_versioning to the store.
    EXPECT_EQ(versions.at(0), QList<QVariant>({ QVariant::fromValue(KVVERSIONNING_OK), true, 7 }));
    EXPECT_EQ(hidden.count(), 0) << "the unpaired last parameter is ignored";
}

TEST_F(BehaviorConf, TheProxyIsCheckedOffTheCallersThreadAndAFailedTrialRolledBack)
{
    // The old proxy is put both in the store and in the transport's static state, so that a
    // rollback can be checked on each side.
    SetConf("proxy_enabled", "0");
    SetConf("proxy_address", "old.example.org");
    SetConf("proxy_port", "3128");
    C_KVNet::SetProxyConf("old.example.org", "3128");
    C_KVNet::m_useProxy = false;
    // As the receiver living on this thread, it makes answers emitted from another thread arrive
    // queued, so the list is touched by this thread alone. Answers emitted on this thread are
    // delivered at once.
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
    // The expected codes follow the checks: 1 for no address, 2 for no port, 3 for a port that is
    // not a number from 0 to 65535, 4 for a password without a login.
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
        // No waiting here: these refusals are answered before the call returns, unlike the trial
        // below.
        ASSERT_EQ(answers.size(), 1) << c.result;
        // A refusal answers with the settings still in force, not with the rejected ones, so the
        // interface can put its fields back.
        EXPECT_EQ(answers.at(0), QList<QVariant>({ c.result, false, "old.example.org", "3128" }));
    }

    // Port 0 passes the checks; the trial through it cannot reach the service and is rolled back.
    answers.clear();
    // Emptied so that the two log checks below concern this trial's lines and not those of the
    // refused cases.
    m_capture->Clear();
    Conf_().SetConf_Proxy(true, "127.0.0.1", "0", "anne", "pr0xy-secret");
    // The trial runs on another thread and its answer is queued to this one, hence the wait.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !answers.isEmpty(); }, 60000));
    EXPECT_EQ(answers.at(0), QList<QVariant>({ 5, false, "old.example.org", "3128" }));
    EXPECT_EQ(C_KVNet::GetProxyConf(), QString("old.example.org:3128"));
    EXPECT_FALSE(C_KVNet::m_useProxy);
    EXPECT_EQ(Conf("proxy_address"), QString("old.example.org"));
    // The two checks belong together: the missing password alone would also pass if nothing had
    // been logged, and the mask shows that a line was.
    EXPECT_FALSE(m_capture->Contains("pr0xy-secret"));
    EXPECT_TRUE(m_capture->Contains("****"));

    answers.clear();
    // Switching off needs no address and no trial. The empty fields must not replace the stored
    // address and port, which the answer repeats.
    Conf_().SetConf_Proxy(false, "", "", "", "");
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.at(0), QList<QVariant>({ 6, false, "old.example.org", "3128" }));
}

} // namespace

namespace {

// A proxy that answers every request with the ping gate's "1": the check through it connects.
const QByteArray kConnectingProxy = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\n1";

TEST_F(BehaviorConf, AWorkingProxyIsStoredAndAppliedAndTheSameOneAgainChangesNothing)
{
    // The server counts its connections, which lets the test tell a check really made through the
    // proxy from an answer given without one.
    C_KVCannedHttpServer proxy(kConnectingProxy);
    const QString port = QString::number(proxy.Port());
    SetConf("proxy_enabled", "0");
    C_KVNet::m_useProxy = false;
    QObject interface;
    QList<QList<QVariant>> answers;
    // The lambda's own port parameter hides the outer variable, so what is recorded is the port in
    // the answer and not the one asked for.
    QObject::connect(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Proxy, &interface,
        [&](e_KVProxyError result, bool enabled, QString address, QString port, QString login, QString) {
            answers << QList<QVariant>({ int(result), enabled, address, port, login });
        });
    // Makes one request and checks its single answer. Code 0 means checked and applied, and must
    // have cost at least one new connection; code 6 comes without that requirement. The ASSERT
    // macros leave this lambda only, not the test.
    const auto request = [&](bool enabled, int want) {
        answers.clear();
        const int before = proxy.Connections();
        Conf_().SetConf_Proxy(enabled, "127.0.0.1", port, "anne", "pr0xy-secret");
        ASSERT_TRUE(kvtest::WaitUntil([&] { return !answers.isEmpty(); }, 60000));
        // Gives a surplus second answer time to arrive, so the count below can catch it.
        Settle();
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers.at(0), QList<QVariant>({ want, enabled, "127.0.0.1", port, "anne" }));
        if (want == 0) {
            EXPECT_GT(proxy.Connections(), before) << "checked through the proxy";
        }
    };
    // Switched on: checked through it, stored and in force.
    request(true, 0);
    EXPECT_EQ(Conf("proxy_enabled"), QString("1"));
    EXPECT_EQ(Conf("proxy_port"), port);
    // Set to "1" here after a check that succeeded with a login.
    EXPECT_EQ(Conf("proxy_user_validated"), QString("1"));
    EXPECT_EQ(C_KVNet::GetProxyConf(), "127.0.0.1:" + port);
    EXPECT_TRUE(C_KVNet::m_useProxy);
    // The same again while on: nothing applied. Off, then on with the stored values: applied again.
    request(true, 6);
    request(false, 6);
    EXPECT_FALSE(C_KVNet::m_useProxy);
    EXPECT_EQ(Conf("proxy_enabled"), QString("0"));
    // The stored address, port and login are the same as before, but the proxy is no longer in
    // force. Comparing stored values alone would wrongly give 6; the switch counts as a change and
    // the check is made again.
    request(true, 0);
    EXPECT_TRUE(C_KVNet::m_useProxy);
    EXPECT_FALSE(m_capture->Contains("pr0xy-secret"));
    // Proxy state is static in C_KVNet, so it is cleared to keep later tests from going through a
    // server that is gone.
    C_KVNet::m_useProxy = false;
    C_KVNet::SetProxyConf(QString(), QString());
}

// A proxy that takes the connection and never answers: the caller has its thread back while the check
// waits, and hears the outcome when it ends.
TEST_F(BehaviorConf, TheProxyCheckNeverHoldsTheCallersThread)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // The port stays 0 from the zeroed structure, which lets the system pick a free one;
    // getsockname then writes the real port into the same structure.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // Nothing ever calls accept. The system completes the connection from the backlog, so the
    // check gets connected and then waits for a reply that does not come.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString port = QString::number(ntohs(address.sin_port));
    SetConf("proxy_enabled", "0");
    C_KVNet::m_useProxy = false;
    QObject interface;
    QList<int> answers;
    QObject::connect(&Conf_(), &C_KVBehaviorConf::ConfUpdate_Proxy, &interface,
        [&](e_KVProxyError result, bool, QString, QString, QString, QString) { answers << int(result); });

    Conf_().SetConf_Proxy(true, "127.0.0.1", port, "", "");
    // The check's connection waits in the proxy's queue, unanswered, while this thread goes on.
    pollfd waiting { listener, POLLIN, 0 };
    // A listening socket polls as readable once a connection is queued. The zero timeout makes it
    // a plain test that WaitUntil repeats.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ::poll(&waiting, 1, 0) == 1; }, 60000));
    // The check has connected but has no reply yet; an answer at this point would mean it had not
    // waited for the proxy.
    EXPECT_TRUE(answers.isEmpty());
    ::close(listener);
    // Closing the listener drops the connection still in its queue, so the check can end. The long
    // limit leaves room for further attempts.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !answers.isEmpty(); }, 120000));
    EXPECT_EQ(answers, QList<int>({ KVPROXY_CHECK_FAILED }));
    EXPECT_FALSE(C_KVNet::m_useProxy);
    EXPECT_EQ(Conf("proxy_enabled"), QString("0"));
}

TEST_F(BehaviorConf, TheOtherSettingsAreStoredAndAnsweredAndTheDefaultsRestored)
{
    // These options are the product defaults told and stored in the second half: 250 for the
    // bandwidth, 45 days, 4 versions. SYSTEM_FILES_DISABLE also acts in the first half, where it
    // keeps the system files setting off.
    StartCentre({ Option("SYSTEM_FILES_DISABLE", "true"), Option("UPLOAD_BANDWIDTH", "250"),
        Option("PURGE_MIN_DAYS", "45"), Option("VERSION_ENABLE", "true"), Option("VERSION_DEFAULT", "4"),
        Option("SHOW_HIDDEN", "true"), Option("UPLOAD_IN_WLAN", "true"),
        Option("UPLOAD_IN_MOBILE_3G_CONNEXION", "true"), Option("ICON_OVERLAY_DISPLAY", "true") });
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_OVERLAY_DISPLAY });
    // Every answer of the behaviour, as a short text, in order.
    QStringList said;
    C_KVBehaviorConf* conf = &Conf_();
    // Connected without a receiver object, these lambdas run directly inside the emit. That is why
    // the texts can be compared right after the setters, with no waiting.
    QObject::connect(
        conf, &C_KVBehaviorConf::ConfUpdate_AutoStart, [&](bool on) { said << QString("auto %1").arg(on); });
    QObject::connect(conf, &C_KVBehaviorConf::ConfUpdate_Speed, [&](bool on) { said << QString("speed %1").arg(on); });
    QObject::connect(conf, &C_KVBehaviorConf::ConfUpdate_Save,
        [&](bool hidden, bool system) { said << QString("save %1 %2").arg(hidden).arg(system); });
    QObject::connect(
        conf, &C_KVBehaviorConf::ConfUpdate_Reporting, [&](bool on) { said << QString("reporting %1").arg(on); });
    QObject::connect(conf, &C_KVBehaviorConf::ConfUpdate_StartBackupTime,
        [&](QDateTime when) { said << "first " + when.toString("yyyy-MM-dd hh:mm:ss"); });
    QObject::connect(conf, &C_KVBehaviorConf::ConfUpdate_IconOverlayDisplay,
        [&](bool on) { said << QString("overlay %1").arg(on); });
    QObject::connect(conf, &C_KVBehaviorConf::ConfUpdate_Bandwith,
        [&](int up, int down) { said << QString("bandwidth %1 %2").arg(up).arg(down); });
    QObject::connect(
        conf, &C_KVBehaviorConf::ConfUpdate_Purge, [&](int days) { said << QString("purge %1").arg(days); });
    QObject::connect(conf, &C_KVBehaviorConf::ConfUpdate_Versionning, [&](e_KVVersionningError r, bool on, int n) {
        said << QString("versions %1 %2 %3").arg(int(r)).arg(on).arg(n);
    });
    QObject::connect(conf, &C_KVBehaviorConf::ConfUpdate_UploadInConnexionType,
        [&](e_KVNetworkType type, bool on) { said << QString("type %1 %2").arg(int(type)).arg(on); });
    QObject::connect(conf, &C_KVBehaviorConf::ConfUpdate_ExcludeTime,
        [&](int day, bool on, QTime, QTime) { said << QString("hours %1 %2").arg(day).arg(on); });
    QObject::connect(conf, &C_KVBehaviorConf::ConfUpdate_Restore,
        [&](bool origin, QString path, e_KVRestoreOverwriteType mode, bool mail) {
            said << QString("restore %1 %2 %3 %4").arg(origin).arg(path).arg(int(mode)).arg(mail);
        });

    // The login item follows the setting (the desktop keeps it in its autostart folder).
    ASSERT_TRUE(QDir().mkpath(m_home.Sub(".config/autostart")));
    const QString item = LoginItemPathFor(appath());
    // Switching the login item sends no answer: there is no "auto" text in the list compared
    // below, although restoring the defaults does give one.
    conf->SetConf_AutoStart(true);
    EXPECT_TRUE(CAIsApplicationALoginItem(item));
    EXPECT_EQ(Conf("auto_start"), QString("1"));
    conf->SetConf_AutoStart(false);
    EXPECT_FALSE(CAIsApplicationALoginItem(item));
    EXPECT_EQ(Conf("auto_start"), QString("0"));

    SetConf("normal_speed", "1");
    conf->SetConf_Speed(true);
    conf->SetConf_Speed(false);
    SetConf("hidden", "0");
    SetConf("system", "0");
    // Nothing changes here: hidden files are already off and the request for system files is
    // overruled. The next call does change hidden files and is answered with system still 0.
    conf->SetConf_Save(false, true);
    conf->SetConf_Save(true, true);
    conf->SetConf_Reporting(false);
    conf->SetConf_StartBackupTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    // The second extension contains the separator used in the store, so it has to be escaped when
    // written; the Split below must give back two entries and not three.
    conf->SetConf_VersionningExtension({ "doc", "a|b" });
    conf->SetConf_IconOverlayDisplay(false);
    EXPECT_EQ(said, QStringList({ "speed 0", "save 1 0", "reporting 0", "first 2026-03-04 05:06:07", "overlay 0" }))
        << "an unchanged speed or hidden-files setting is not answered, system files stay off";
    EXPECT_EQ(Conf("normal_speed"), QString("0"));
    EXPECT_EQ(Conf("system"), QString("0"));
    EXPECT_EQ(Conf("kvbackup_reporting"), QString("0"));
    EXPECT_EQ(Conf("start_backup_time"), QString("2026-03-04 05:06:07"));
    EXPECT_EQ(Split(Conf("versioning_extension"), QLatin1Char('|')), QStringList({ "doc", "a|b" }));
    EXPECT_EQ(Conf("icon_overlay"), QString("0"));
    Drain();
    ASSERT_EQ(recorder.Count(CMD_TOOL_OVERLAY_DISPLAY), 2) << "the overlay notice and the marker";
    bool shown = true;
    // The first one recorded is the notice, sent before the drain, and its parameter repeats the
    // new setting.
    EXPECT_TRUE(recorder.First(CMD_TOOL_OVERLAY_DISPLAY)->GetParam(0, &shown));
    EXPECT_FALSE(shown);

    // The products defaults: told without storing anything, then stored.
    said.clear();
    conf->AskConf_DefaultBandwith();
    conf->AskConf_DefaultPurge();
    conf->AskConf_DefaultVersionning();
    conf->AskConf_DefaultSave();
    conf->AskConf_DefaultRestore();
    conf->AskConf_DefaultUploadInConnexionType();
    conf->AskConf_DefaultIconOverlayDisplay();
    // The two spaces in the restore text surround an empty path. The order is that of the calls
    // above.
    EXPECT_EQ(said,
        QStringList({ "bandwidth 250 0", "purge 45", "versions 0 1 4", "save 1 0", "restore 1  1 1", "type 1 1",
            "type 2 0", "type 3 0", "type 4 0", "overlay 1" }));
    // Still the "0" stored earlier, although the default just told is 1: asking for a default must
    // leave the store alone.
    EXPECT_EQ(Conf("icon_overlay"), QString("0"));
    said.clear();
    // An excluded range is planted so that the reset has something to clear; it is expected as "0"
    // in the table below.
    SetConf("exclude_day2", "08:00-09:00");
    conf->SetConf_ToDefault();
    QStringList hours;
    for (int day = 1; day <= 7; ++day)
        hours << QString("hours %1 0").arg(day);
    // The comparison is exact, order included, so reordering the steps of SetConf_ToDefault fails
    // here. Neither a "first" nor a "restore" text is expected.
    EXPECT_EQ(said,
        hours
            + QStringList({ "auto 1", "speed 1", "versions 0 1 4", "bandwidth 250 0", "purge 45", "save 1 0",
                "reporting 1", "type 1 1", "type 2 0", "type 3 0", "type 4 0", "overlay 1" }));
    // purge_enabled is on because a default number of days exists, and start_backup_time keeps the
    // date set earlier: the reset leaves it out.
    const QMap<QString, QString> stored
        = { { "auto_start", "1" }, { "normal_speed", "1" }, { "versioning_enable", "1" }, { "max_versioning", "4" },
              { "bandwith", "250" }, { "purge_min_days", "45" }, { "purge_enabled", "1" }, { "hidden", "1" },
              { "system", "0" }, { "kvbackup_reporting", "1" }, { "upload_type0", "1" }, { "upload_type1", "1" },
              { "upload_type2", "0" }, { "upload_type3", "1" }, { "upload_type4", "0" }, { "icon_overlay", "1" },
              { "exclude_day2", "0" }, { "start_backup_time", "2026-03-04 05:06:07" } };
    for (auto it = stored.begin(); it != stored.end(); ++it)
        EXPECT_EQ(Conf(it.key().toLatin1().constData()), it.value()) << it.key().toStdString();
}

// The user's speed choice, stored through the Conf behaviour, sets the period of every throttle counter
// made after it; the pause stays that of "cpu_low". A counter made before keeps its own.
TEST_F(BehaviorConf, TheSpeedChoiceReachesEveryCounterMadeAfterIt)
{
    // Called at both ends of the test, since the speed settings are remembered statically and
    // would otherwise pass from one test to another.
    C_KVSlowDown::ForgetSpeedSettings();
    SetConf("cpu_low", "10");
    SetConf("cpu_high", "100");
    C_KVPrivateBehaviorConf& conf = Conf_();
    conf.SetConf_Speed(true);
    // Made at normal speed with one step, so its period is 1. The last case below has the same
    // arguments at the other speed and gets 2, which lets the final check tell a kept period from
    // a changed one.
    const C_KVSlowDown before(1, 40);
    struct Case {
        bool normal;
        int steps;
        int base;
        int period;
        int pause;
    };
    // With these two settings the period is twice the steps when not normal (5 gives 10) and a
    // fifth of them when normal (50 gives 10), never below 1. The pause is five times the base at
    // either speed (30 gives 150). The last row repeats the first, to show that switching back
    // takes effect.
    const Case cases[] = {
        { false, 1, 40, 2, 200 },
        { false, 5, 30, 10, 150 },
        { false, 50, 10, 100, 50 },
        { true, 1, 40, 1, 200 },
        { true, 5, 30, 1, 150 },
        { true, 50, 10, 10, 50 },
        { false, 1, 40, 2, 200 },
    };
    for (const Case& c : cases) {
        conf.SetConf_Speed(c.normal);
        // Built after the choice is stored and anew for each row, because a counter takes its
        // period when it is made.
        const C_KVSlowDown counter(c.steps, c.base);
        EXPECT_EQ(counter.GetPeriod(), c.period) << "normal " << c.normal << ", " << c.steps << " x " << c.base;
        EXPECT_EQ(counter.GetPause(), c.pause) << "normal " << c.normal << ", " << c.steps << " x " << c.base;
    }
    EXPECT_EQ(before.GetPeriod(), 1);
    C_KVSlowDown::ForgetSpeedSettings();
}

} // namespace
