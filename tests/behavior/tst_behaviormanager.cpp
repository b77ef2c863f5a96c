// The behaviour manager on a real switch: the interface-attach sequence, which commands reach the
// behaviours and which reach none, the behaviours leaving the switch when deleted, and every record and
// number of the signals travelling queued from another thread under the name its signature uses.
#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorGeneral.h"
#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVPrivateBehaviorGeneral.h"
#include "behavior/KVSelectionMetaTypes.h"
#include "foundation/I_KVCommand.h"
#include "tests/behavior/KVBehaviorTestKit.h"

#include <QThread>

#include <thread>

using namespace kvbehaviortest;

namespace {

// Checks how the manager ties its behaviours to the switch and to the interface. Commands are sent
// in and observed through recorders, signal spies and captured report lines; one that nobody takes
// comes back as undelivered, which shows who is registered. C_Taker stands on the main thread and
// receives one queued call for each argument type, storing the value under its type name, so that
// missing deliveries show up as missing keys. Its slots are found by name at run time, which is
// why the moc output is included at the end.
class BehaviorManager : public BehaviorTest
{
};

// What the interface would be: an object of the main thread taking every argument kind by value.
class C_Taker : public QObject
{
    Q_OBJECT
public:
    // Keyed by type name, so the size tells how many different types have arrived.
    QMap<QString, QVariant> got;
    QThread* thread = nullptr;

    // Every slot passes through here. The thread is overwritten each time, so it is that of the
    // latest delivery.
    void Keep(const char* name, const QVariant& value)
    {
        got.insert(name, value);
        thread = QThread::currentThread();
    }

public slots:
    // The slots are called by name with a type spelled as text, so renaming one or changing its
    // parameter type still compiles, but the call no longer finds it and the value never arrives.
    void TakeUlong64(ulong64 v) { Keep("ulong64", QVariant::fromValue(v)); }
    void TakeLong64(long64 v) { Keep("long64", QVariant::fromValue(v)); }
    void TakeUlong32(ulong32 v) { Keep("ulong32", QVariant::fromValue(v)); }
    void TakeLong32(long32 v) { Keep("long32", QVariant::fromValue(v)); }
    void TakeUserType(e_KVUser_Type v) { Keep("e_KVUser_Type", QVariant::fromValue(v)); }
    void TakeStart(e_KVStart v) { Keep("e_KVStart", QVariant::fromValue(v)); }
    void TakeLoginError(e_KVLoginError v) { Keep("e_KVLoginError", QVariant::fromValue(v)); }
    void TakeAccountError(e_KVAccountError v) { Keep("e_KVAccountError", QVariant::fromValue(v)); }
    void TakeNetworkStatus(e_KVNetworkStatus v) { Keep("e_KVNetworkStatus", QVariant::fromValue(v)); }
    void TakeNetworkType(e_KVNetworkType v) { Keep("e_KVNetworkType", QVariant::fromValue(v)); }
    void TakeGUINotify(e_KVGUINotify v) { Keep("e_KVGUINotify", QVariant::fromValue(v)); }
    void TakeRoot(e_KVRoot v) { Keep("e_KVRoot", QVariant::fromValue(v)); }
    void TakeCategory(e_KVBackupCategory v) { Keep("e_KVBackupCategory", QVariant::fromValue(v)); }
    void TakeSelectMode(e_KVBackupSelectMode v) { Keep("e_KVBackupSelectMode", QVariant::fromValue(v)); }
    void TakeAutoManual(e_KVBackupAutoManualMode v) { Keep("e_KVBackupAutoManualMode", QVariant::fromValue(v)); }
    void TakeComputer(s_computerInfo v) { Keep("s_computerInfo", QVariant::fromValue(v)); }
    void TakeBackupInfo(s_KVBackupInfo v) { Keep("s_KVBackupInfo", QVariant::fromValue(v)); }
    void TakeLogin(s_KVLoginInfo v) { Keep("s_KVLoginInfo", QVariant::fromValue(v)); }
    void TakeData(s_KVData v) { Keep("s_KVData", QVariant::fromValue(v)); }
    void TakeSelection(s_KVDataSelection v) { Keep("s_KVDataSelection", QVariant::fromValue(v)); }
    void TakeTranslation(s_KVTranslation v) { Keep("s_KVTranslation", QVariant::fromValue(v)); }
    void TakeSSO(s_KVSSO_Conf v) { Keep("s_KVSSO_Conf", QVariant::fromValue(v)); }
    void TakeBackupList(QList<s_KVBackupInfo> v) { Keep("QList<s_KVBackupInfo>", QVariant::fromValue(v)); }
    void TakeDataList(QList<s_KVData> v) { Keep("QList<s_KVData>", QVariant::fromValue(v)); }
};

TEST_F(BehaviorManager, TheAttachSendsItsNoticeAndCallsTheBehavioursInOrder)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_UI_CONNECTED });
    // Creates the manager on its own, so that the zero count below concerns creation and not the
    // attach.
    Manager();
    Drain();
    EXPECT_EQ(recorder.Count(CMD_TOOL_UI_CONNECTED), 0) << "creation sends nothing";
    // Lines reported during creation are dropped, leaving only those of the attach to compare.
    m_capture->Clear();
    Manager().UIConnected();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_UI_CONNECTED, 1));
    const auto notice = recorder.Received(CMD_TOOL_UI_CONNECTED).first();
    EXPECT_EQ(notice.command->GetNbParam(), 0u);
    // Receiver 0 addresses nobody in particular.
    EXPECT_EQ(notice.receiver, 0u);

    const QStringList order = {
        "C_KVPrivateBehaviorManager::UIConnected() > starting...",
        "C_KVPrivateBehaviorGeneral::UIConnected()",
        "C_KVPrivateBehaviorAccountInfo::UIConnected()",
        "C_KVPrivateBehaviorLogin::UIConnected()",
        "C_KVPrivateBehaviorManager::UIConnected() > connected !",
    };
    // Only the expected texts are picked out, so other reports may fall between them. A line that
    // is missing, repeated or out of place still changes the joined text.
    QStringList lines;
    for (const C_KVReportCapture::Line& line : m_capture->Lines()) {
        if (order.contains(line.text)) {
            lines << line.text;
            EXPECT_EQ(line.level, KVREPORT_PRIMARY);
            EXPECT_EQ(line.tag, 1u);
        }
    }
    EXPECT_EQ(lines.join(" | "), order.join(" | "));
}

TEST_F(BehaviorManager, OnlyRegisteredCommandsReachTheBehavioursAndNoneOnceTheyAreGone)
{
    // A command that reaches no receiver comes back to the identity it carries: the recorder's.
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_UNDELIVERED });
    const uint64_t back = KVIdentity(static_cast<I_KVCommandReceive*>(&recorder));
    C_KVBehaviorGeneral* general = Manager().GetBehaviorGeneral();
    QSignalSpy starts(general, &C_KVBehaviorGeneral::Start);

    // The attach notice is sent by the manager but registered by none of the behaviours, so it
    // must come back to the recorder.
    C_KVCommand unregistered(CMD_TOOL_UI_CONNECTED);
    unregistered.SetReceiverID(back);
    Send(unregistered);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_UNDELIVERED, 1)) << "no behaviour registered it";

    // Carries the same return identity as the one before, so a failure to deliver it would raise
    // the count to 2.
    C_KVCommand registered(CMD_TOOL_MUST_INSTALL);
    registered.AddParam(uint16_t(3));
    registered.SetReceiverID(back);
    Send(registered);
    Drain();
    // Still 1, from the first command: this one found its receiver, and value 3 gave
    // KVSTART_INSTALL_NO_BACKUP.
    EXPECT_EQ(recorder.Count(CMD_TOOL_UNDELIVERED), 1);
    EXPECT_EQ(First<e_KVStart>(starts), QList<e_KVStart>({ KVSTART_INSTALL_NO_BACKUP }));

    // Deletes the behaviours with their manager. The general pointer is dangling from here on and
    // must not be used below.
    m_manager.reset();
    // The very command that was delivered before now has to come back, which brings the
    // undelivered total to 2.
    C_KVCommand afterwards(CMD_TOOL_MUST_INSTALL);
    afterwards.AddParam(uint16_t(3));
    afterwards.SetReceiverID(back);
    Send(afterwards);
    EXPECT_TRUE(recorder.WaitFor(CMD_TOOL_UNDELIVERED, 2)) << "deleted behaviours have left the switch";
}

TEST_F(BehaviorManager, AStartUpLoginErrorReachesTheGeneralAccountAndLoginBehaviours)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_ASK_ACCOUNT_LIST });
    // The spies have to exist before the single command is sent, since it is expected to act on
    // three behaviours at once. The third has no signal to watch and is checked by what it refuses
    // to do.
    QSignalSpy starts(Manager().GetBehaviorGeneral(), &C_KVBehaviorGeneral::Start);
    QSignalSpy figures(Manager().GetBehaviorAccountInfo(), &C_KVBehaviorAccountInfo::Update_CategoryInfo);
    C_KVCommand refused(CMD_TOOL_START_LOGIN_ERROR);
    refused.AddParam(uint16_t(58));
    Send(refused);
    Drain();
    EXPECT_EQ(First<e_KVStart>(starts), QList<e_KVStart>({ KVSTART_LOGIN_REFUSED }));
    EXPECT_EQ(figures.count(), 7) << "the figures are cleared";
    // This test stores no login, so the refusal alone is enough to hold the request back until a
    // sign-in succeeds.
    Manager().GetBehaviorLogin()->AskAccountList();
    Drain();
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_ACCOUNT_LIST), 0) << "the login behaviour waits for the sign-in again";
}

TEST_F(BehaviorManager, EverySignalArgumentTravelsQueuedFromAnotherThread)
{
    // The manager is created before any name is looked up, so the checks see the types registered
    // by then.
    Manager();
    const char* names[] = { "ulong64", "long64", "ulong32", "long32", "e_KVUser_Type", "e_KVStart", "e_KVLoginError",
        "e_KVAccountError", "e_KVNetworkStatus", "e_KVNetworkType", "e_KVGUINotify", "e_KVRoot", "e_KVBackupCategory",
        "e_KVBackupSelectMode", "e_KVBackupAutoManualMode", "s_computerInfo", "s_KVBackupInfo", "s_KVLoginInfo",
        "s_KVData", "s_KVDataSelection", "s_KVTranslation", "s_KVSSO_Conf", "QList<s_KVBackupInfo>",
        "QList<s_KVData>" };
    // A queued call finds its types by the spelled name. An alias such as ulong64 therefore has to
    // be known under that very name; registering the type beneath it is not enough.
    for (const char* name : names)
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name << " is not registered";

    // The fields get values that a default-made record would not have, so an argument that arrives
    // empty is told apart from one that was copied.
    s_KVBackupInfo set;
    set.name = "Office";
    set.free = 77;
    set.computer.machineID = "KV-1";
    s_KVLoginInfo login;
    login.login = "anne@example.org";
    login.userType = static_cast<e_KVUser_Type>(2);
    s_KVData item;
    item.path = "/a/";
    item.lastModified = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    s_KVDataSelection selection;
    selection.included << item;
    s_KVTranslation texts;
    texts.dvdDrive = "DVD";
    s_KVSSO_Conf sso;
    sso.bandwidth = 9;

    const QList<s_KVBackupInfo> sets = { set };
    const QList<s_KVData> items = { item, item };
    C_Taker taker;
    // The calls are posted from a second thread, and each queued call takes copies of its
    // arguments. None of the slots runs yet, because the main thread has to process its events
    // first.
    std::thread other([&] {
        const Qt::ConnectionType q = Qt::QueuedConnection;
        // The numbers sit where a wrong width or sign would show: all 64 bits set, 4000000000
        // above the signed 32-bit limit of 2147483647, and negatives for the signed types.
        QMetaObject::invokeMethod(&taker, "TakeUlong64", q, Q_ARG(ulong64, ~ulong64(0)));
        QMetaObject::invokeMethod(&taker, "TakeLong64", q, Q_ARG(long64, -5));
        QMetaObject::invokeMethod(&taker, "TakeUlong32", q, Q_ARG(ulong32, 4000000000u));
        QMetaObject::invokeMethod(&taker, "TakeLong32", q, Q_ARG(long32, -7));
        QMetaObject::invokeMethod(&taker, "TakeUserType", q, Q_ARG(e_KVUser_Type, login.userType));
        QMetaObject::invokeMethod(&taker, "TakeStart", q, Q_ARG(e_KVStart, KVSTART_OFFLINE));
        QMetaObject::invokeMethod(&taker, "TakeLoginError", q, Q_ARG(e_KVLoginError, KVLOGIN_MAINTENANCE));
        QMetaObject::invokeMethod(&taker, "TakeAccountError", q, Q_ARG(e_KVAccountError, KVACCOUNT_NO_LOGIN));
        QMetaObject::invokeMethod(&taker, "TakeNetworkStatus", q, Q_ARG(e_KVNetworkStatus, KVNETSTATUS_UNUSABLE));
        QMetaObject::invokeMethod(&taker, "TakeNetworkType", q, Q_ARG(e_KVNetworkType, KVNETTYPE_ROAMING));
        QMetaObject::invokeMethod(&taker, "TakeGUINotify", q, Q_ARG(e_KVGUINotify, static_cast<e_KVGUINotify>(3)));
        QMetaObject::invokeMethod(&taker, "TakeRoot", q, Q_ARG(e_KVRoot, static_cast<e_KVRoot>(19000)));
        QMetaObject::invokeMethod(&taker, "TakeCategory", q, Q_ARG(e_KVBackupCategory, KVCATEGORY_BOOKMARKS));
        QMetaObject::invokeMethod(&taker, "TakeSelectMode", q, Q_ARG(e_KVBackupSelectMode, KVSELECTMODE_RESTORE));
        QMetaObject::invokeMethod(&taker, "TakeAutoManual", q, Q_ARG(e_KVBackupAutoManualMode, KVSELECT_MANUAL));
        QMetaObject::invokeMethod(&taker, "TakeComputer", q, Q_ARG(s_computerInfo, set.computer));
        QMetaObject::invokeMethod(&taker, "TakeBackupInfo", q, Q_ARG(s_KVBackupInfo, set));
        QMetaObject::invokeMethod(&taker, "TakeLogin", q, Q_ARG(s_KVLoginInfo, login));
        QMetaObject::invokeMethod(&taker, "TakeData", q, Q_ARG(s_KVData, item));
        QMetaObject::invokeMethod(&taker, "TakeSelection", q, Q_ARG(s_KVDataSelection, selection));
        QMetaObject::invokeMethod(&taker, "TakeTranslation", q, Q_ARG(s_KVTranslation, texts));
        QMetaObject::invokeMethod(&taker, "TakeSSO", q, Q_ARG(s_KVSSO_Conf, sso));
        QMetaObject::invokeMethod(&taker, "TakeBackupList", q, Q_ARG(QList<s_KVBackupInfo>, sets));
        QMetaObject::invokeMethod(&taker, "TakeDataList", q, Q_ARG(QList<s_KVData>, items));
    });
    // The thread uses the local records by reference, so it must end before they do. After the
    // join all 24 calls have been posted.
    other.join();
    // Waits until 24 different names are stored, one for each entry of names. On a timeout the
    // names that did arrive are printed, so the absent ones can be worked out.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return taker.got.size() == int(std::size(names)); }))
        << taker.got.keys().join(", ").toStdString();
    // The slots ran on the thread that owns the taker, not on the one that posted the calls.
    EXPECT_EQ(taker.thread, QThread::currentThread());
    EXPECT_EQ(taker.got.value("ulong64").value<ulong64>(), ~ulong64(0));
    EXPECT_EQ(taker.got.value("long64").value<long64>(), -5);
    EXPECT_EQ(taker.got.value("ulong32").value<ulong32>(), 4000000000u);
    EXPECT_EQ(taker.got.value("e_KVUser_Type").value<e_KVUser_Type>(), login.userType);
    EXPECT_EQ(taker.got.value("e_KVStart").value<e_KVStart>(), KVSTART_OFFLINE);
    EXPECT_EQ(taker.got.value("e_KVBackupCategory").value<e_KVBackupCategory>(), KVCATEGORY_BOOKMARKS);
    // The nested computer record is checked too, as a copy has to carry it along with the set.
    const s_KVBackupInfo gotSet = taker.got.value("s_KVBackupInfo").value<s_KVBackupInfo>();
    EXPECT_EQ(gotSet.name, set.name);
    EXPECT_EQ(gotSet.free, 77u);
    EXPECT_EQ(gotSet.computer.machineID, QString("KV-1"));
    EXPECT_EQ(taker.got.value("s_KVLoginInfo").value<s_KVLoginInfo>().login, login.login);
    EXPECT_EQ(taker.got.value("s_KVData").value<s_KVData>().lastModified, item.lastModified);
    EXPECT_EQ(taker.got.value("s_KVDataSelection").value<s_KVDataSelection>().included.size(), 1);
    EXPECT_EQ(taker.got.value("s_KVTranslation").value<s_KVTranslation>().dvdDrive, QString("DVD"));
    EXPECT_EQ(taker.got.value("s_KVSSO_Conf").value<s_KVSSO_Conf>().bandwidth, 9);
    EXPECT_EQ(taker.got.value("QList<s_KVBackupInfo>").value<QList<s_KVBackupInfo>>().first().name, set.name);
    // The same item was put in twice, so a size of 2 shows that the list kept both entries.
    EXPECT_EQ(taker.got.value("QList<s_KVData>").value<QList<s_KVData>>().size(), 2);

    // A behaviour's own signal, emitted on the switch's delivery thread, reaches the main thread queued.
    QThread* deliveredOn = nullptr;
    QList<e_KVStart> delivered;
    // The taker is given as context, so the connection sees that the signal comes from another
    // thread and queues the call to the taker's own. Without a context the lambda would run on the
    // emitting thread and touch these locals from there.
    QObject::connect(Manager().GetBehaviorGeneral(), &C_KVBehaviorGeneral::Start, &taker, [&](e_KVStart start) {
        deliveredOn = QThread::currentThread();
        delivered << start;
    });
    C_KVCommand end(CMD_TOOL_BACKUP_INIT_END);
    end.AddParam(true);
    Send(end);
    // Draining the switch would not be enough: the command may be handled while the queued call is
    // still waiting in the main thread's event queue.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered, QList<e_KVStart>({ KVSTART_OK }));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}

} // namespace

#include "tst_behaviormanager.moc"
