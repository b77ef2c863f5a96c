// The Restore behaviour on a real switch: the restore started with the stored preferences, its
// progress and items as the interface shows them, and every question of the restore answered through
// the interface to a real synchronous asker on a thread of its own, as the restore action asks.
#include "behavior/C_KVPrivateBehaviorRestore.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVDataUtils.h"
#include "tests/behavior/KVBehaviorTestKit.h"

#include <QMutex>

#include <atomic>
#include <thread>
#include <utility>

using namespace kvbehaviortest;

namespace {

// The restore action's side of one question: sends it through a synchronous sender and keeps the
// answer's first parameter.
class C_Asker
{
public:
    // The question is built, filled and sent on the new thread, because Send blocks until the
    // answer comes and the test's thread must stay free to play the interface. The lambda keeps a
    // pointer to this object, so an asker has to stay where it was created until its thread ends.
    C_Asker(uint32_t ask, uint32_t answer, std::function<void(C_KVCommand&)> params = {})
    {
        m_thread = std::thread([this, ask, answer, params] {
            C_KVCommandSynchrone sender;
            C_KVCommand question(ask);
            if (params)
                params(question);
            I_KVCommand* reply = nullptr;
            const bool got = sender.Send(&question, answer, reply, 30000);
            // Takes ownership at once, so the reply is freed on every path, a null one included.
            // It is declared before the lock, so the mutex is released first and the reply
            // destroyed afterwards.
            std::unique_ptr<I_KVCommand> owned(reply);
            QMutexLocker lock(&m_mutex);
            if (got && reply) {
                // The first parameter is read both as a flag and as a text, since one asker serves
                // both kinds of question. A test checks only the getter that fits the answer it
                // expects.
                reply->GetParam(0, &m_flag);
                reply->GetParam(0, &m_text);
                m_answered = true;
            }
            // Set whether or not an answer came, so a waiter is not left hanging. It changes under
            // the same lock as the answer, so once Done() is true, Answered(), Flag() and Text()
            // are final.
            m_done = true;
        });
    }
    // The thread writes to the members, so it must finish before they go; destroying a std::thread
    // that is still joinable would also end the program. If a test fails early, this waits until
    // Send gives up.
    ~C_Asker()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Done()
    {
        QMutexLocker lock(&m_mutex);
        return m_done;
    }
    bool Answered()
    {
        QMutexLocker lock(&m_mutex);
        return m_answered;
    }
    bool Flag()
    {
        QMutexLocker lock(&m_mutex);
        return m_flag;
    }
    QString Text()
    {
        QMutexLocker lock(&m_mutex);
        return m_text;
    }

private:
    // Empty at first and assigned in the constructor's body, when the mutex and the flags declared
    // below it already exist for the thread to use.
    std::thread m_thread;
    QMutex m_mutex;
    bool m_done = false;
    bool m_answered = false;
    bool m_flag = false;
    QString m_text;
};

class BehaviorRestore : public BehaviorTest
{
protected:
    // An unchecked cast: it holds only as long as the manager's restore behaviour really is the
    // private class.
    C_KVPrivateBehaviorRestore& Restore()
    {
        return *static_cast<C_KVPrivateBehaviorRestore*>(Manager().GetBehaviorRestore());
    }
    // Writes each signal of the restore to the log as one line of text, so a test can compare a
    // whole sequence at once. The connections are direct, so events are noted in the order they
    // are emitted. Call it once per test: a second call would note everything twice.
    void Follow()
    {
        C_KVPrivateBehaviorRestore* restore = &Restore();
        const auto note = [this](const QString& event) { m_log.Note(event); };
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            restore, &C_KVBehaviorRestore::RestorationStarted, restore, [=] { note("started"); }, direct);
        QObject::connect(
            restore, &C_KVBehaviorRestore::RestorationPaused, restore, [=] { note("paused"); }, direct);
        QObject::connect(
            restore, &C_KVBehaviorRestore::RestorationResumed, restore, [=] { note("resumed"); }, direct);
        QObject::connect(
            restore, &C_KVBehaviorRestore::RestorationEnded, restore,
            [=](bool cancelled) { note(cancelled ? "ended cancelled" : "ended"); }, direct);
        QObject::connect(
            restore, &C_KVBehaviorRestore::RestoreProgress, restore,
            [=](e_KVBackupCategory c, ulong64 size, ulong64 allSize, ulong32 nb, ulong32 allNb) {
                note(QString("progress %1 %2/%3 %4/%5").arg(c).arg(size).arg(allSize).arg(nb).arg(allNb));
            },
            direct);
        QObject::connect(
            restore, &C_KVBehaviorRestore::StartDataDownload, restore,
            [=](QString name, e_KVRoot vault, ulong64 size) {
                note(QString("start %1 %2 %3").arg(name).arg(int(vault)).arg(size));
            },
            direct);
        QObject::connect(
            restore, &C_KVBehaviorRestore::ProgressDataDownload, restore,
            [=](ulong64 done, ulong64 all) { note(QString("download %1/%2").arg(done).arg(all)); }, direct);
        QObject::connect(
            restore, &C_KVBehaviorRestore::EndDataDownload, restore,
            [=](QString name, e_KVRestoreDataResult result) { note(QString("end %1 %2").arg(name).arg(int(result))); },
            direct);
        QObject::connect(
            restore, &C_KVBehaviorRestore::AskForAlternativePath, restore,
            [=](QString place) { note("where? " + place); }, direct);
    }
    // Settles first, so that the commands already sent have had their effect before the log is
    // read. Each call returns only the events since the previous one.
    QStringList Take()
    {
        Settle();
        return m_log.Take();
    }
    void Simple(uint32_t id)
    {
        C_KVCommand command(id);
        Send(command);
    }
    void Ended(bool cancelled)
    {
        C_KVCommand command(CMD_TOOL_RESTORE_ENDED);
        command.AddParam(cancelled);
        Send(command);
    }
    // Asks for a folder without a waiting asker. The given id stands in for one, so a test can
    // check whom the answer is addressed to.
    void AskPath(uint64_t asker, const QString& place)
    {
        C_KVCommand ask(CMD_TOOL_ASK_FOR_PATH);
        ask.SetReceiverID(asker);
        ask.AddParam(place);
        Send(ask);
    }

    C_EventLog m_log;
};

TEST_F(BehaviorRestore, AStartCarriesTheStoredRestorePreferences)
{
    C_KVCommandRecorder& recorder = Record({ CMD_ACTION_RESTORE });
    struct Case {
        QString origin, path, mode, mail;
        uint16_t wantMode;
        QString wantPath;
        bool wantMail;
    };
    // Origin "0" sends the stored path, while "1" and "-1" send an empty one although a path is
    // stored. An empty mode is sent as 0, and "-1" for mail counts as true.
    const Case cases[] = {
        { "0", "/Users/anne/Restored", "2", "1", 2, "/Users/anne/Restored", true },
        { "1", "/Users/anne/Restored", "1", "0", 1, "", false },
        { "-1", "/elsewhere", "", "-1", 0, "", true },
    };
    for (const Case& c : cases) {
        SetConf("restore_origin", c.origin);
        SetConf("restore_path", c.path);
        SetConf("restore_mode", c.mode);
        SetConf("restore_mail_to_origin", c.mail);
        // The next round overwrites the same settings, so each start must read them during this
        // call. Read later, all three commands would carry the last case.
        Restore().Start();
    }
    Drain();
    const auto sent = recorder.Received(CMD_ACTION_RESTORE);
    ASSERT_EQ(sent.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The starting values are ones that no case expects, and mail begins as the opposite of
        // the wanted flag, so a parameter left unfilled fails the comparison.
        uint16_t mode = 99;
        QString path = "unset";
        bool mail = !cases[i].wantMail;
        EXPECT_TRUE(sent.at(i).command->GetParam(0, &mode));
        EXPECT_TRUE(sent.at(i).command->GetParam(1, &path));
        EXPECT_TRUE(sent.at(i).command->GetParam(2, &mail));
        EXPECT_EQ(mode, cases[i].wantMode);
        EXPECT_EQ(path, cases[i].wantPath);
        EXPECT_EQ(mail, cases[i].wantMail);
    }
}

TEST_F(BehaviorRestore, TheRestoreItsPausesAndItsItemsAreReportedAsTheInterfaceShowsThem)
{
    Follow();
    Simple(CMD_TOOL_PAUSE_ALL);
    EXPECT_EQ(Take(), QStringList()) << "a pause outside a restore is not this behaviour's";
    // Repeats are treated differently: the second start is not announced again, both pauses are,
    // and the second resume is not, because nothing is paused any more.
    Simple(CMD_TOOL_RESTORE_STARTED);
    Simple(CMD_TOOL_RESTORE_STARTED);
    Simple(CMD_TOOL_PAUSE_ALL);
    Simple(CMD_TOOL_PAUSE_ALL);
    Simple(CMD_TOOL_RESUME_ALL);
    Simple(CMD_TOOL_RESUME_ALL);
    EXPECT_EQ(Take(), QStringList({ "started", "paused", "paused", "resumed" }));

    C_KVCommand progress(CMD_TOOL_RESTORE_PROGRESS);
    progress.AddParam(int32_t(2));
    progress.AddParam(uint64_t(10));
    progress.AddParam(uint64_t(100));
    progress.AddParam(uint32_t(1));
    progress.AddParam(uint32_t(5));
    Send(progress);
    // A progress command that stops after the category is dropped whole: the expected list holds
    // only the complete one.
    C_KVCommand cut(CMD_TOOL_RESTORE_PROGRESS);
    cut.AddParam(int32_t(2));
    Send(cut);
    const QString documents = C_KVDataUtils::GetDisplayVaultName(13000);
    const QString mail = C_KVDataUtils::GetDisplayVaultName(11600);
    // An empty display name would make the expected text the same with and without the prefix, and
    // the check would prove nothing.
    ASSERT_FALSE(documents.isEmpty());
    struct Start {
        QString name;
        int32_t vault;
    };
    // A start shows the name with a leading slash, added when missing: "a/b.txt" becomes
    // "/a/b.txt". For vault 13000 the vault's display name goes in front of that slash.
    for (const Start& s : { Start { "a/b.txt", 100000 }, Start { "/x.txt", 13000 }, Start { "y.txt", 19000 } }) {
        C_KVCommand start(CMD_TOOL_RESTORE_FILE_START);
        start.AddParam(s.name);
        start.AddParam(uint64_t(7));
        start.AddParam(s.vault);
        Send(start);
    }
    C_KVCommand download(CMD_TOOL_DOWNLOAD_PROGRESS);
    download.AddParam(uint64_t(3));
    download.AddParam(uint64_t(7));
    Send(download);
    EXPECT_EQ(Take(),
        QStringList({ "progress 2 10/100 1/5", "start /a/b.txt 100000 7", "start " + documents + "/x.txt 13000 7",
            "start /y.txt 19000 7", "download 3/7" }));
    // The transfer counts the enciphered copy's bytes; the item's progress is told in its own size.
    C_KVCommand small(CMD_TOOL_RESTORE_FILE_START);
    small.AddParam(QStringLiteral("/z.txt"));
    small.AddParam(uint64_t(25));
    small.AddParam(int32_t(100000));
    Send(small);
    // The share of the transfer is applied to the item's size of 25: 22 of 44 gives 12.5, shown as
    // 12, and 44 of 44 gives 25. 90 of 44 would pass the end and is held at 25.
    for (const auto& share : { std::make_pair(22, 44), std::make_pair(44, 44), std::make_pair(90, 44) }) {
        C_KVCommand part(CMD_TOOL_DOWNLOAD_PROGRESS);
        part.AddParam(uint64_t(share.first));
        part.AddParam(uint64_t(share.second));
        Send(part);
    }
    EXPECT_EQ(Take(), QStringList({ "start /z.txt 100000 25", "download 12/25", "download 25/25", "download 25/25" }));

    // Item results: restored, kept, refused, local error, any other code and a missing one failed.
    struct End {
        QString name;
        int code;
        int32_t vault;
        QString shown;
        int result;
    };
    // Unlike at the start, a name without a display vault loses its leading slash: "/a/b.txt" is
    // shown as "a/b.txt". With a display vault, "/x.txt" and "x.txt" both come out with exactly
    // one slash after the vault's name.
    const End ends[] = {
        { "/a/b.txt", 0, 100000, "a/b.txt", 0 },
        { "/m.eml", 34, 11600, mail + "/m.eml", 1 },
        { "/x.txt", 49, 13000, documents + "/x.txt", 4 },
        { "x.txt", 9, 13000, documents + "/x.txt", 3 },
        { "/z", 7, 10000, "z", 2 },
        { "/w", -1, 19000, "w", 2 },
    };
    QStringList expected;
    for (const End& e : ends) {
        C_KVCommand end(CMD_TOOL_RESTORE_FILE_END);
        end.AddParam(e.name);
        // A code of -1 puts a text where the number belongs, so the vault keeps its place as the
        // third parameter and only the code is unreadable.
        if (e.code >= 0)
            end.AddParam(uint16_t(e.code));
        else
            end.AddParam(QString("no code"));
        end.AddParam(e.vault);
        Send(end);
        expected << QString("end %1 %2").arg(e.shown).arg(e.result);
    }
    EXPECT_EQ(Take(), expected);

    // The first end closes the restore, so neither the download progress nor the second end that
    // follow are reported.
    Ended(true);
    Send(download);
    Ended(false);
    EXPECT_EQ(Take(), QStringList({ "ended cancelled" })) << "no download progress once it ended";
}

TEST_F(BehaviorRestore, EachQuestionReachesTheInterfaceAndItsAnswerTheWaitingAsker)
{
    QObject interface;
    QList<int> asked;
    // The interface answers each question from its signal: cancel for odd question numbers.
    QObject::connect(
        &Restore(), &C_KVBehaviorRestore::MessageResumeOrCancel, &interface, [&](e_KVRestoreMessage message) {
            asked << int(message);
            // The answer is given from inside the signal handler. With these numbers 1, 5 and 7
            // answer true and 0, 6 and 8 false, so both values make the trip back.
            Restore().SetMessageReturn(message, int(message) % 2 == 1);
        });
    struct Question {
        uint32_t ask;
        uint32_t answer;
        int message;
    };
    const Question questions[] = {
        { CMD_TOOL_ASK_CLOSE_MAIL, CMD_TOOL_RET_CLOSE_MAIL, 0 },
        { CMD_TOOL_ASK_MAILER_IDENTIFICATION, CMD_TOOL_RET_MAILER_IDENTIFICATION, 1 },
        { CMD_TOOL_ASK_LOW_SPACE_CONTINUE, CMD_TOOL_RET_LOW_SPACE_CONTINUE, 5 },
        { CMD_TOOL_ASK_CLOSE_FIREFOX, CMD_TOOL_RET_CLOSE_FIREFOX, 6 },
        { CMD_TOOL_ASK_CLOSE_SAFARI, CMD_TOOL_RET_CLOSE_SAFARI, 7 },
        { CMD_TOOL_ASK_CLOSE_CHROME, CMD_TOOL_RET_CLOSE_CHROME, 8 },
    };
    for (const Question& q : questions) {
        SCOPED_TRACE(q.message);
        // Created anew in each round and joined at its end, so two questions never overlap.
        C_Asker asker(q.ask, q.answer);
        // Waits longer than the 30000 given to Send, so a missing answer shows up as a failed
        // Answered() rather than as a wait that ran out.
        ASSERT_TRUE(kvtest::WaitUntil([&] { return asker.Done(); }, 40000));
        ASSERT_TRUE(asker.Answered());
        EXPECT_EQ(asker.Flag(), q.message % 2 == 1);
        EXPECT_EQ(asked.last(), q.message);
    }

    // The folder question and the mail question carry their own answers.
    QObject::connect(&Restore(), &C_KVBehaviorRestore::AskForAlternativePath, &interface,
        [&](QString place) { Restore().SetAlternativePath(place == "/Volumes/Gone/" ? "/Users/anne/Other/" : ""); });
    QStringList mailers;
    QObject::connect(
        &Restore(), &C_KVBehaviorRestore::AskForMailRestorationToContinue, &interface, [&](QStringList names) {
            mailers = names;
            Restore().ContinueMailRestoration(true);
        });
    Simple(CMD_TOOL_RESTORE_STARTED);
    C_Asker where(
        CMD_TOOL_ASK_FOR_PATH, CMD_TOOL_RET_FOR_PATH, [](C_KVCommand& c) { c.AddParam(QString("/Volumes/Gone/")); });
    ASSERT_TRUE(kvtest::WaitUntil([&] { return where.Done(); }, 40000));
    ASSERT_TRUE(where.Answered());
    EXPECT_EQ(where.Text(), QString("/Users/anne/Other/"));
    // The names are read up to the first parameter that is not a text: the number 3 ends the list,
    // and the text after it must not appear among the mailers.
    C_Asker goOn(CMD_TOOL_ASK_FOR_MAILER_RESTORATION, CMD_TOOL_RET_FOR_MAILER_RESTORATION, [](C_KVCommand& c) {
        c.AddParam(QString("Mac Mail"));
        c.AddParam(QString("Mozilla Thunderbird"));
        c.AddParam(uint16_t(3));
        c.AddParam(QString("after a number"));
    });
    ASSERT_TRUE(kvtest::WaitUntil([&] { return goOn.Done(); }, 40000));
    ASSERT_TRUE(goOn.Answered());
    EXPECT_TRUE(goOn.Flag());
    EXPECT_EQ(mailers, QStringList({ "Mac Mail", "Mozilla Thunderbird" }));

    // A question kind this system never asks gets no answer.
    C_KVCommandRecorder& recorder
        = Record({ CMD_TOOL_RET_CLOSE_MAIL, CMD_TOOL_RET_MAILER_IDENTIFICATION, CMD_TOOL_RET_LOW_SPACE_CONTINUE,
            CMD_TOOL_RET_CLOSE_FIREFOX, CMD_TOOL_RET_CLOSE_SAFARI, CMD_TOOL_RET_CLOSE_CHROME });
    // The recorder was set up only after the questions above were answered, so their replies are
    // not in its count. It listens for all six answer commands, so a reply of whichever kind would
    // raise the count above one.
    Restore().SetMessageReturn(e_KVRestoreMessage(3), false);
    Drain();
    EXPECT_EQ(recorder.Count(), 1) << "the marker alone";
}

TEST_F(BehaviorRestore, AKeptFolderServesOnlyTheRestoreItWasGivenIn)
{
    Follow();
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_RET_FOR_PATH });
    const uint64_t asker = 0x1234;
    Simple(CMD_TOOL_RESTORE_STARTED);
    // A start drops a kept folder, so it must have been handled before the folder is set;
    // otherwise the folder would be lost before the question arrives.
    Settle();
    // No question is open at this point, so the folder is kept and answers the next one.
    Restore().SetAlternativePath("/Users/anne/Kept/");
    AskPath(asker, "/Volumes/Gone/");
    EXPECT_EQ(Take(), QStringList({ "started" })) << "answered without asking the interface";
    ASSERT_EQ(recorder.Count(CMD_TOOL_RET_FOR_PATH), 1);
    const auto answer = recorder.Received(CMD_TOOL_RET_FOR_PATH).at(0);
    EXPECT_EQ(answer.receiver, asker);
    EXPECT_EQ(answer.texts, QStringList({ "/Users/anne/Kept/" }));

    // Kept between two restores, it is dropped when the next one starts: the folder is asked for again.
    Ended(false);
    // The end has to be handled before the folder is set, so that the folder really falls between
    // two restores and it is the next start that must drop it.
    Settle();
    Restore().SetAlternativePath("/Users/anne/Stale/");
    Simple(CMD_TOOL_RESTORE_STARTED);
    AskPath(asker, "/Volumes/Gone/");
    EXPECT_EQ(Take(), QStringList({ "ended", "started", "where? /Volumes/Gone/" }));
    // Still the one answer from before: Follow() only notes the question, and nobody replies to
    // it.
    EXPECT_EQ(recorder.Count(CMD_TOOL_RET_FOR_PATH), 1);

    // Nor does one kept during a restore outlive its end.
    Simple(CMD_TOOL_RESTORE_STARTED);
    // The restore begun above is still running with its question open. This end closes it, so the
    // next part begins with a fresh start.
    Ended(false);
    Settle();
    Simple(CMD_TOOL_RESTORE_STARTED);
    Settle();
    // Set while the restore runs and never asked for, so it is still kept when the end arrives.
    Restore().SetAlternativePath("/Users/anne/During/");
    Ended(false);
    Simple(CMD_TOOL_RESTORE_STARTED);
    AskPath(asker, "/Volumes/Gone/");
    const QStringList events = Take();
    // Only the question matters here; the list also holds the starts and ends sent since the last
    // Take().
    EXPECT_TRUE(events.contains("where? /Volumes/Gone/"));
    EXPECT_EQ(recorder.Count(CMD_TOOL_RET_FOR_PATH), 1);
}

} // namespace
