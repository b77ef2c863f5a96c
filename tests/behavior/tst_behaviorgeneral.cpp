// The General behaviour on a real switch: start results of each start-up command, updates, shares,
// connectivity and notifications turned into signals, what a late interface receives, the translated
// texts stored and handed on, and the account's web page opened without its ticket reaching the log.
#include "behavior/C_KVPrivateBehaviorGeneral.h"
#include "platform/I_KVDesktop.h"
#include "service/C_KVNet.h"
#include "tests/behavior/KVBehaviorTestKit.h"

#include <functional>

using namespace kvbehaviortest;

namespace {

// Takes the place of the real desktop, so no browser opens during the test and the addresses can
// be read back.
class C_RecordingDesktop : public I_KVDesktop
{
public:
    void ShowAlert(const QString&, const QString&) override { }
    // Reports success, so the behaviour carries on as if the page had been opened.
    bool OpenUrl(const QString& text) override
    {
        opened << text;
        return true;
    }
    QStringList opened;
};

class BehaviorGeneral : public BehaviorTest
{
protected:
    // Looks the behaviour up on each call instead of keeping a pointer, since tests may replace
    // what the fixture has built. The cast relies on the manager creating the private class.
    C_KVPrivateBehaviorGeneral& General()
    {
        return *static_cast<C_KVPrivateBehaviorGeneral*>(Manager().GetBehaviorGeneral());
    }
};

using Fill = std::function<void(C_KVCommand&)>;

// Runs a table of commands through the switch and compares the Start signals each one causes. A
// login error must also leave its code in the log.
TEST_F(BehaviorGeneral, EachStartUpCommandGivesItsStartResult)
{
    struct Case {
        const char* what;
        uint32_t id;
        // May be left empty, in which case the command is sent without parameters.
        Fill fill;
        // The expected signals in order; an empty list means that no start result may be emitted.
        QList<int> starts;
    };
    // The value is captured by copy because the returned function runs later, when this call's
    // parameter no longer exists.
    const auto u16 = [](uint16_t value) { return Fill([value](C_KVCommand& c) { c.AddParam(value); }); };
    // Adds the flags in list order, so { false, false } becomes parameters 0 and 1 of the command.
    const auto bools = [](QList<bool> values) {
        return Fill([values](C_KVCommand& c) {
            for (bool value : values)
                c.AddParam(value);
        });
    };
    // For an install, kind 3 gives 4, and another kind or a missing one gives 2. An end with false
    // gives 16 only if a second false follows; with true, or with no second flag, nothing is
    // signalled. Unknown and missing login codes share 17.
    const Case cases[] = {
        { "install, a login without a set", CMD_TOOL_MUST_INSTALL, u16(3), { 4 } },
        { "install, no login", CMD_TOOL_MUST_INSTALL, u16(1), { 2 } },
        { "install, another kind", CMD_TOOL_MUST_INSTALL, u16(2), { 2 } },
        { "install without its kind", CMD_TOOL_MUST_INSTALL, Fill(), { 2 } },
        { "started", CMD_TOOL_BACKUP_INIT_END, bools({ true }), { 0 } },
        { "started offline", CMD_TOOL_BACKUP_INIT_END, bools({ false, false }), { 16 } },
        { "refused without the second flag", CMD_TOOL_BACKUP_INIT_END, bools({ false }), {} },
        { "refused while online", CMD_TOOL_BACKUP_INIT_END, bools({ false, true }), {} },
        { "an end without its flag", CMD_TOOL_BACKUP_INIT_END, Fill(), {} },
        { "login refused", CMD_TOOL_START_LOGIN_ERROR, u16(17), { 1 } },
        { "login refused again", CMD_TOOL_START_LOGIN_ERROR, u16(58), { 1 } },
        { "restored elsewhere", CMD_TOOL_START_LOGIN_ERROR, u16(721), { 8 } },
        { "restored elsewhere too", CMD_TOOL_START_LOGIN_ERROR, u16(722), { 8 } },
        { "removed elsewhere", CMD_TOOL_START_LOGIN_ERROR, u16(725), { 10 } },
        { "banished", CMD_TOOL_START_LOGIN_ERROR, u16(83), { 11 } },
        { "merging", CMD_TOOL_START_LOGIN_ERROR, u16(1537), { 12 } },
        { "unmerging", CMD_TOOL_START_LOGIN_ERROR, u16(1538), { 13 } },
        { "unmerging too", CMD_TOOL_START_LOGIN_ERROR, u16(1540), { 13 } },
        { "account type", CMD_TOOL_START_LOGIN_ERROR, u16(130), { 14 } },
        { "code 177", CMD_TOOL_START_LOGIN_ERROR, u16(177), { 15 } },
        { "unknown code", CMD_TOOL_START_LOGIN_ERROR, u16(999), { 17 } },
        { "no code", CMD_TOOL_START_LOGIN_ERROR, Fill(), { 17 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new spy and a cleared capture for each row keep the signals and log lines of earlier
        // rows out of this one.
        QSignalSpy starts(&General(), &C_KVBehaviorGeneral::Start);
        m_capture->Clear();
        C_KVCommand command(c.id);
        // Calling an empty std::function throws, so rows without a fill skip this step.
        if (c.fill)
            c.fill(command);
        Send(command);
        // Lets the command be worked off before the signals are counted; without it, an empty
        // result could just mean that it was too early.
        Drain();
        QList<int> got;
        for (e_KVStart start : First<e_KVStart>(starts))
            got << start;
        EXPECT_EQ(got, c.starts);
        if (c.id == CMD_TOOL_START_LOGIN_ERROR) {
            // Starts at 0 for the row without a code, whose log line is then expected to end in 0.
            uint16_t code = 0;
            command.GetParam(0, &code);
            const QString line = QStringLiteral("   -Error-CMD_TOOL_START_LOGIN_ERROR : ") + QString::number(code);
            bool logged = false;
            for (const C_KVReportCapture::Line& one : m_capture->Lines())
                logged = logged || (one.text == line && one.level == KVREPORT_ERROR && one.tag == 2048);
            EXPECT_TRUE(logged) << line.toStdString();
        }
    }
}

// Sends all the commands first and checks afterwards, so each comparison covers the number and
// order of one signal's emissions. Commands without their value are mixed in and must add nothing.
TEST_F(BehaviorGeneral, UpdatesSharesConnectivityAndNotificationsBecomeSignals)
{
    QSignalSpy updateStart(&General(), &C_KVBehaviorGeneral::UpdateStart);
    QSignalSpy updateEnd(&General(), &C_KVBehaviorGeneral::UpdateEnd);
    QSignalSpy shares(&General(), &C_KVBehaviorGeneral::ShareCreated);
    QSignalSpy statuses(&General(), &C_KVBehaviorGeneral::NetworkStatusChanged);
    QSignalSpy types(&General(), &C_KVBehaviorGeneral::NetworkTypeChanged);
    QSignalSpy notices(&General(), &C_KVBehaviorGeneral::GUINotify);

    // Four states yield three signals, one start and two ends with true and then false, so one of
    // the states is passed over without a signal.
    for (uint32_t state : { 35u, 36u, 34u, 37u }) {
        C_KVCommand update(CMD_TOOL_UPDATE_STATE);
        update.AddParam(state);
        Send(update);
    }
    C_KVCommand bareUpdate(CMD_TOOL_UPDATE_STATE);
    Send(bareUpdate);

    C_KVCommand shared(CMD_RET_SHARE);
    // The parameters are a status, the link, a text that is not a name, and then the file names.
    // The names therefore start at the fourth parameter, and "not a file name" must not show up in
    // the signal.
    shared.AddParam(uint16_t(0));
    shared.AddParam(QStringLiteral("https://share.example/abc"));
    shared.AddParam(QStringLiteral("not a file name"));
    shared.AddParam(QStringLiteral("one.txt"));
    shared.AddParam(QStringLiteral("two.txt"));
    Send(shared);
    // A status other than 0 turns the flag to false, but the link is still passed on. With no
    // further parameters the list of names is empty.
    C_KVCommand failed(CMD_RET_SHARE);
    failed.AddParam(uint16_t(5));
    failed.AddParam(QStringLiteral("https://share.example/failed"));
    Send(failed);

    C_KVCommand status(CMD_TOOL_NETWORK_STATUS);
    status.AddParam(uint16_t(2));
    Send(status);
    C_KVCommand type(CMD_TOOL_NETWORK_TYPE);
    type.AddParam(uint16_t(3));
    Send(type);
    C_KVCommand notice(CMD_TOOL_GUI_NOTIFY);
    notice.AddParam(int16_t(7));
    Send(notice);
    // A notification without its number must be dropped, so the expected list holds only the 7.
    C_KVCommand bareNotice(CMD_TOOL_GUI_NOTIFY);
    Send(bareNotice);
    Drain();

    EXPECT_EQ(updateStart.count(), 1);
    EXPECT_EQ(First<bool>(updateEnd), QList<bool>({ true, false }));
    ASSERT_EQ(shares.count(), 2);
    EXPECT_TRUE(shares.at(0).at(0).toBool());
    EXPECT_EQ(shares.at(0).at(1).toString(), QString("https://share.example/abc"));
    EXPECT_EQ(shares.at(0).at(2).toStringList(), QStringList({ "one.txt", "two.txt" }));
    EXPECT_FALSE(shares.at(1).at(0).toBool());
    EXPECT_EQ(shares.at(1).at(1).toString(), QString("https://share.example/failed"));
    EXPECT_TRUE(shares.at(1).at(2).toStringList().isEmpty());
    EXPECT_EQ(First<e_KVNetworkStatus>(statuses), QList<e_KVNetworkStatus>({ KVNETSTATUS_OFFLINE }));
    EXPECT_EQ(First<e_KVNetworkType>(types), QList<e_KVNetworkType>({ KVNETTYPE_3G }));
    EXPECT_EQ(First<e_KVGUINotify>(notices), QList<e_KVGUINotify>({ static_cast<e_KVGUINotify>(7) }));
}

// Plays an interface that attaches at three moments: before any start result, after all three
// values are known, and after a status without its value.
TEST_F(BehaviorGeneral, ALateInterfaceReceivesTheStartResultThenStatusThenType)
{
    // One list takes all three signals, because separate spies would not show their order relative
    // to each other.
    QStringList order;
    QObject watcher;
    QObject::connect(&General(), &C_KVBehaviorGeneral::Start, &watcher,
        [&](e_KVStart start) { order << QString("start %1").arg(start); });
    QObject::connect(&General(), &C_KVBehaviorGeneral::NetworkStatusChanged, &watcher,
        [&](e_KVNetworkStatus status) { order << QString("status %1").arg(status); });
    QObject::connect(&General(), &C_KVBehaviorGeneral::NetworkTypeChanged, &watcher,
        [&](e_KVNetworkType type) { order << QString("type %1").arg(type); });

    General().UIConnected();
    // Checked right after the call without draining, so UIConnected has to emit before it returns.
    ASSERT_EQ(order.size(), 2) << "no start result yet: only status and type";
    EXPECT_TRUE(order.at(0).startsWith("status ")) << order.join(", ").toStdString();
    EXPECT_TRUE(order.at(1).startsWith("type "));

    // Two false flags mean started offline, which is the 16 expected below.
    C_KVCommand end(CMD_TOOL_BACKUP_INIT_END);
    end.AddParam(false);
    end.AddParam(false);
    Send(end);
    C_KVCommand status(CMD_TOOL_NETWORK_STATUS);
    status.AddParam(uint16_t(2));
    Send(status);
    C_KVCommand type(CMD_TOOL_NETWORK_TYPE);
    type.AddParam(uint16_t(1));
    Send(type);
    Drain();
    // Five is the two entries from the first attach plus one for each of the three commands.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return order.size() == 5; })) << order.join(", ").toStdString();

    order.clear();
    General().UIConnected();
    // An attach repeats the last known values, always with the start result first, then status,
    // then type.
    EXPECT_EQ(order, QStringList({ "start 16", "status 2", "type 1" }));

    // A status without its value leaves 0 behind and tells nothing until the next attach.
    C_KVCommand bare(CMD_TOOL_NETWORK_STATUS);
    Send(bare);
    Drain();
    // Delivers whatever is still queued, so that nothing late lands in the list after it is
    // cleared.
    QCoreApplication::sendPostedEvents();
    order.clear();
    General().UIConnected();
    EXPECT_EQ(order, QStringList({ "start 16", "status 0", "type 1" }));
}

// Checks two outcomes of one call: the commands sent out and the values kept in the configuration,
// the latter once in the running centre and once after it has been built again.
TEST_F(BehaviorGeneral, TheTranslatedTextsAreStoredSavedAndHandedToTheEngine)
{
    // Recording begins before SetTranslation, otherwise the commands could pass unseen.
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_RET_OVERLAY_TEXT });
    s_KVTranslation texts;
    texts.share = "Partager";
    texts.backupNow = "Sauvegarder";
    texts.localDisk = "Disque local";
    texts.removableDrive = "Amovible";
    texts.networkDrive = "Réseau";
    texts.dvdDrive = "DVD";
    General().SetTranslation(texts);
    // Six texts are set but only two commands are awaited: share and backup now. The four drive
    // names are checked through the configuration alone.
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_RET_OVERLAY_TEXT, 2));
    const auto sent = recorder.Received(CMD_TOOL_RET_OVERLAY_TEXT);
    // Each command carries the English text first, as the key, and the translation second.
    EXPECT_EQ(sent.at(0).texts, QStringList({ "Share", "Partager" }));
    EXPECT_EQ(sent.at(1).texts, QStringList({ "Backup now", "Sauvegarder" }));

    // Pairs each configuration key with its text; the list serves both for the type check here and
    // for reading the values back at the end.
    const QList<QPair<const char*, QString>> stored
        = { { "IDTS_Share", "Partager" }, { "IDTS_Backup now", "Sauvegarder" },
              { "IDTS_Treeview_LocalDisk", "Disque local" }, { "IDTS_Treeview_RemovableDrive", "Amovible" },
              { "IDTS_Treeview_NetworkDrive", "Réseau" }, { "IDTS_Treeview_DVDDrive", "DVD" } };
    for (const auto& one : stored)
        EXPECT_EQ(GetAppCenter()->GetConfType(one.first), KVCONF_LOCAL) << one.first;
    // Saved at once: a centre reading the file afresh finds them.
    m_manager.reset();
    m_recorder.reset();
    // Closing must not write the configuration, otherwise the values found later could come from
    // the close and not from SetTranslation itself.
    GetAppCenter()->DiscardConfOnClose();
    delete GetAppCenter();
    CreateAppCenter(15, 0x27, m_app);
    ASSERT_NE(GetAppCenter(), nullptr);
    // The new centre reads the file, so the texts compared below come from disk and not from
    // memory.
    GetAppCenter()->LoadConf(true);
    for (const auto& one : stored)
        EXPECT_EQ(Conf(one.first), one.second) << one.first;
}

// Runs LogOnWeb with different address options and tickets, and checks both the address opened and
// the one logged.
TEST_F(BehaviorGeneral, TheWebPageOpensWithTheTicketThatNeverReachesTheLog)
{
    struct Case {
        const char* what;
        QStringList options;
        QString ticket;
        QStringList opened;
    };
    const QString secret = "TICKET-s3cr3t-value";
    // The log-in address wins when both are set and gets the ticket appended, or nothing if there
    // is none. The plain address is opened without a ticket even when one exists. With no address
    // nothing is opened.
    const Case cases[] = {
        { "the log-in address with the session's ticket",
            { Option("LOGTOWEB_URL", "\"https://web.example/login?t=\""),
                Option("HTTP_URL", "\"https://web.example/\"") },
            secret, { "https://web.example/login?t=" + secret } },
        { "the log-in address without a session", { Option("LOGTOWEB_URL", "\"https://web.example/login?t=\"") }, "",
            { "https://web.example/login?t=" } },
        { "the plain address", { Option("HTTP_URL", "\"https://web.example/\"") }, secret, { "https://web.example/" } },
        { "no address at all", {}, secret, {} },
    };
    C_RecordingDesktop desktop;
    SetDesktop(&desktop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The address options differ in each row, so the centre is started again with them before
        // the page is requested.
        StartCentre(c.options);
        // Held by the class and not by an object, so it lasts beyond the row and has to be set
        // again for each one.
        C_KVNet::SetVexgarTicket(c.ticket);
        desktop.opened.clear();
        General().LogOnWeb();
        EXPECT_EQ(desktop.opened, c.opened);
        // Checked in each row, including those where no page opens or the address carries no
        // ticket.
        EXPECT_FALSE(m_capture->Contains(secret)) << "the ticket is a secret";
        if (!c.opened.isEmpty()) {
            // The log is expected to show the address with **** in place of the ticket. The
            // QString copy is needed because replace() changes the string it is called on, and
            // opened must stay as it is.
            const QString shown
                = c.ticket.isEmpty() ? c.opened.first() : QString(c.opened.first()).replace(secret, "****");
            EXPECT_TRUE(m_capture->Contains("C_KVPrivateBehaviorGeneral::LogOnWeb() > " + shown));
        }
    }
    // Clears the shared ticket so that it does not carry over into a later test.
    C_KVNet::SetVexgarTicket(QString());
    // The desktop is a local object, so its pointer must be withdrawn before the test returns.
    SetDesktop(nullptr);
}

} // namespace
