// The compare action against the stand-in on loopback: the scanned tree's records taken from the
// priority queue in batches, each judged by its own answer of the service, the accepted ones given
// consecutive identifiers, queued for upload and announced; what already waits announced first; the
// wait before the first batch; and a batch the service could not answer kept, not dropped.
#include "engine/actions/C_KVActionCompareParallel.h"

#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataQueue.h"
#include "engine/C_KVBackupClientFactory.h"
#include "foundation/KVCommandID.h"
#include "tests/engine/KVUploadStage.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVWaitUntil.h"
#include "vault/C_KVVaultResult.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using namespace kvupload_test;

class Compare : public C_UploadStage
{
protected:
    void SetUp() override
    {
        C_UploadStage::SetUp();
        C_KVActionCompareParallel::m_fileID = 0;
    }
    void TearDown() override
    {
        if (m_action) {
            Stop();
            m_action.reset();
        }
        C_UploadStage::TearDown();
    }

    // The action as the engine's factory makes it, started as the dispatcher starts it.
    void Start()
    {
        m_action.reset(static_cast<C_KVAction*>(C_KVBackupClientFactory().CreateActionCompareParallel()));
        ASSERT_TRUE(m_action);
        m_start = std::make_unique<C_KVCommand>(CMD_ACTION_COMPARE);
        m_action->DoAction(m_start.get(), nullptr);
    }
    // The user's cancel; the action ends with its end notice.
    void Stop()
    {
        C_KVCommand cancel(CMD_TOOL_CANCEL_BACKUP);
        Bus()->SendCommand(&cancel);
        ASSERT_TRUE(m_action->wait(60000));
    }
    QMap<QString, QString> Queued() const
    {
        QMap<QString, QString> tags;
        const auto toBackup = C_KVBackupQueues::GetToBackupContainer();
        for (I_KVDataInfo* record : toBackup->GetAll()) {
            tags.insert(record->GetID(), record->GetApplicationData());
            delete record;
        }
        return tags;
    }
    static QList<uint64_t> Identifiers(const I_KVCommand& message)
    {
        QList<uint64_t> ids;
        for (unsigned int i = 0; i + 3 < message.GetNbParam(); i += 4) {
            uint64_t id = 0;
            EXPECT_TRUE(message.GetParam(i, &id));
            ids << id;
        }
        return ids;
    }

    std::unique_ptr<C_KVAction> m_action;
    std::unique_ptr<C_KVCommand> m_start;
};

TEST_F(Compare, EachRecordOfABatchIsJudgedByItsOwnAnswer)
{
    // 3 the service lacks, 5 it holds as they are, 2 it holds in another state.
    for (int i = 0; i < 10; ++i)
        MakeFile(QString("f%1.txt").arg(i), QByteArray(i + 1, 'x'));
    for (int i = 0; i < 7; ++i) {
        Seed(kComputer, T(QString("f%1.txt").arg(i)), i + 1);
        if (HasFatalFailure())
            return;
    }
    ASSERT_TRUE(m_standin->Control({ { "action", "treeitem" }, { "login", kvtest::kLogin },
        { "password", kvtest::kPassword }, { "init", QString::number(kComputer) }, { "kind", "F" }, { "path", m_tree },
        { "name", "f5.txt" }, { "size", "6" }, { "modified", "2020-01-01 00:00:00" } }));
    ASSERT_TRUE(m_standin->Control({ { "action", "treeitem" }, { "login", kvtest::kLogin },
        { "password", kvtest::kPassword }, { "init", QString::number(kComputer) }, { "kind", "F" }, { "path", m_tree },
        { "name", "f6.txt" }, { "size", "7" }, { "modified", "2020-01-01 00:00:00" } }));
    // The unchanged five carry the local date.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(m_standin->Control({ { "action", "treeitem" }, { "login", kvtest::kLogin },
            { "password", kvtest::kPassword }, { "init", QString::number(kComputer) }, { "kind", "F" },
            { "path", m_tree }, { "name", QString("f%1.txt").arg(i) }, { "size", QString::number(i + 1) },
            { "modified", Date().toString("yyyy-MM-dd hh:mm:ss") } }));
    ResetRemoteCache();
    const auto records = Scan(3);
    ASSERT_EQ(records.size(), 10);
    Prioritise(records);

    C_KVCommandRecorder recorder(
        Bus(), { CMD_TOOL_ADD_DATA_TO_UPLOAD, CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR, CMD_TOOL_COMPARE_ENDED });
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([] { return C_KVBackupQueues::GetToBackupContainer()->count() == 5; }, 20000))
        << C_KVBackupQueues::GetToBackupContainer()->count() << " "
        << QStringList(Queued().values()).join(",").toStdString();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_ADD_DATA_TO_UPLOAD, 1));
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR), 1);
    const QMap<QString, QString> queued = Queued();
    Stop();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_COMPARE_ENDED, 1));
    bool endFlag = true;
    ASSERT_TRUE(recorder.First(CMD_TOOL_COMPARE_ENDED)->GetParam(0, &endFlag));
    EXPECT_FALSE(endFlag);

    // One message of five groups with consecutive identifiers; each group names the item and its
    // size once encrypted.
    ASSERT_EQ(recorder.Count(CMD_TOOL_ADD_DATA_TO_UPLOAD), 1);
    const I_KVCommand& message = *recorder.First(CMD_TOOL_ADD_DATA_TO_UPLOAD);
    ASSERT_EQ(message.GetNbParam(), 20u);
    EXPECT_EQ(Identifiers(message), (QList<uint64_t> { 1, 2, 3, 4, 5 }));
    QSet<QString> announced;
    for (unsigned int i = 0; i < 20; i += 4) {
        QString name;
        int32_t vault = 0;
        uint64_t size = 0;
        ASSERT_TRUE(
            message.GetParam(i + 1, &name) && message.GetParam(i + 2, &vault) && message.GetParam(i + 3, &size));
        EXPECT_EQ(vault, kDisk);
        const int n = name.mid(m_tree.size() + 1, 1).toInt();
        EXPECT_EQ(size, C_KVToolCrypt::GetCryptedSize(uint64_t(n + 1))) << name.toStdString();
        announced << name;
    }
    EXPECT_EQ(announced, (QSet<QString> { T("f5.txt"), T("f6.txt"), T("f7.txt"), T("f8.txt"), T("f9.txt") }));

    // New items "0", changed ones "1", after the selection the scanner put in.
    ASSERT_EQ(queued.size(), 5);
    for (const char* name : { "f5.txt", "f6.txt", "f7.txt", "f8.txt", "f9.txt" }) {
        const QStringList tag = queued.value(T(name)).split('|');
        ASSERT_EQ(tag.size(), 3) << name;
        EXPECT_EQ(tag.at(0), "3");
        EXPECT_EQ(tag.at(2), QString(name) < "f7" ? "1" : "0") << name;
    }
}

// What needs no request is left out before it; the rest keep their own answers.
TEST_F(Compare, RecordsThatNeedNoRequestAreDroppedAndTheOthersKeepTheirAnswers)
{
    for (const char* name : { "a.txt", "b.part", "c.txt", "d.txt", "queued.txt" })
        MakeFile(name, "bytes");
    const auto records = Scan(4);
    ASSERT_EQ(records.size(), 5);
    std::shared_ptr<I_KVDataInfo> a, queued;
    for (const auto& record : records) {
        if (record->GetID() == T("a.txt"))
            a = record;
        if (record->GetID() == T("queued.txt"))
            queued = record;
    }
    ASSERT_TRUE(a && queued);
    queued->SetApplicationData("4|77|0");
    ASSERT_TRUE(C_KVBackupQueues::GetToBackupContainer()->Add(queued.get()));
    // A vault without a counterpart on the service.
    C_KVDataFileInfo stranger(T("c.txt"), 123456, "4");
    auto batch = records;
    batch << a << std::shared_ptr<I_KVDataInfo>(stranger.Clone());
    Prioritise(batch);

    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_ADD_DATA_TO_UPLOAD, CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR });
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([] { return C_KVBackupQueues::GetToBackupContainer()->count() == 4; }, 60000));
    const QMap<QString, QString> tags = Queued();
    Stop();
    // Asked about: a, b.part, c, d once each; the queued item and the stranger not at all.
    ASSERT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR), 1);
    EXPECT_EQ(tags.keys(), (QStringList { T("a.txt"), T("c.txt"), T("d.txt"), T("queued.txt") }));
    EXPECT_EQ(tags.value(T("queued.txt")), "4|77|0");
    // Step A announced the waiting item first, and the counter went past it.
    ASSERT_EQ(recorder.Count(CMD_TOOL_ADD_DATA_TO_UPLOAD), 2);
    EXPECT_EQ(Identifiers(*recorder.Received(CMD_TOOL_ADD_DATA_TO_UPLOAD).at(0).command), QList<uint64_t> { 77 });
    EXPECT_EQ(
        Identifiers(*recorder.Received(CMD_TOOL_ADD_DATA_TO_UPLOAD).at(1).command), (QList<uint64_t> { 79, 80, 81 }));
}

TEST_F(Compare, WaitingItemsAreAnnouncedInGrowingMessagesAndTheCounterPassesThem)
{
    // 120 items an earlier run left in the to-backup queue, identifiers 381 to 500.
    FreeQueues();
    {
        C_KVDataQueue left(
            Recovery() + "ToBackup", C_KVBackupQueues::kToBackupCapacity, KVQUEUE_PERSISTENT | KVQUEUE_ON_DISK);
        for (int i = 0; i < 120; ++i) {
            C_KVDataFileInfo record(T(QString("old%1").arg(i)), kDisk, QString("3|%1|0").arg(381 + i));
            ASSERT_TRUE(left.Enqueue(&record));
        }
    }
    MakeQueues();
    MakeFile("new.txt", "new");
    Prioritise(Scan(3));

    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_ADD_DATA_TO_UPLOAD });
    Start();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_ADD_DATA_TO_UPLOAD, 5));
    Stop();
    const auto messages = recorder.Received(CMD_TOOL_ADD_DATA_TO_UPLOAD);
    ASSERT_EQ(messages.size(), 5u);
    QList<int> groups;
    QList<uint64_t> all;
    for (int m = 0; m < 4; ++m) {
        groups << int(messages.at(m).command->GetNbParam() / 4);
        all << Identifiers(*messages.at(m).command);
    }
    EXPECT_EQ(groups, (QList<int> { 1, 10, 90, 19 }));
    QList<uint64_t> expected;
    for (uint64_t id = 381; id <= 500; ++id)
        expected << id;
    EXPECT_EQ(all, expected);
    EXPECT_EQ(Identifiers(*messages.at(4).command), QList<uint64_t> { 502 });
}

TEST_F(Compare, TheFirstBatchWaitsTheDebugOptionInHalfSecondSteps)
{
    const struct {
        const char* option;
        qint64 atLeastMs;
    } cases[] = { { "1200", 1500 }, { "", 2000 } };
    MakeFile("one.txt", "1");
    const auto records = Scan(3);
    for (const auto& c : cases) {
        SetOption("WaitBeforeCompare", c.option);
        C_KVBackupQueues::GetToBackupContainer()->ClearFirstHash();
        Prioritise(records);
        C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR });
        QElapsedTimer clock;
        clock.start();
        Start();
        ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR, 1));
        EXPECT_GE(clock.elapsed(), c.atLeastMs) << c.option;
        Stop();
        m_action.reset();
        FreeQueues();
        QFile::remove(Recovery() + "ToBackup");
        QFile::remove(Recovery() + "ToBackup.idx");
        MakeQueues();
    }
}

// Ahead of the vault workers on the bus: answers the first existence requests itself, every item with
// a transport failure, and lets the later ones through to the service.
class C_FailingExistence : public I_KVCommandReceive
{
public:
    C_FailingExistence(I_KVCommandSwitch* bus, int failures)
        : m_bus(bus)
        , m_failures(failures)
    {
        m_bus->AddReceive(this, KVSWITCH_PRIORITY_SYNCHRONE);
        m_bus->RegisterCommandID(CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR, this);
    }
    ~C_FailingExistence() override { m_bus->RemoveReceive(this); }
    bool ReceiveCommand(I_KVCommand* command) override
    {
        if (!command || command->GetCommandID() != CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR || m_failures.load() <= 0)
            return true;
        --m_failures;
        uint64_t address = 0;
        command->GetParam(0, &address);
        const auto* items = reinterpret_cast<const QList<const I_KVDataInfo*>*>(static_cast<uintptr_t>(address));
        auto* result = new C_KVVaultResult;
        for (const I_KVDataInfo* item : *items)
            result->addResult(item, KVNET_TRANSPORT_BUSY);
        C_KVCommand reply(CMD_TOOL_RET_VAULT_EXIST_LIST_PTR);
        reply.SetReceiverID(command->GetReceiverID());
        reply.AddParam(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(result)));
        m_bus->SendCommand(&reply);
        return false;
    }
    int Left() const { return m_failures.load(); }

private:
    I_KVCommandSwitch* m_bus;
    std::atomic<int> m_failures;
};

// An item the service could not answer about is not taken for "nothing to upload": it waits in the
// priority queue and is asked about again after a pause, until the service answers.
TEST_F(Compare, AnItemTheServiceCouldNotAnswerAboutIsAskedAgain)
{
    MakeFile("kept.txt", "kept");
    Prioritise(Scan(3));
    C_FailingExistence failing(Bus(), 2);
    // Behind the failing answers: sees only the request that reached the service.
    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR });
    QElapsedTimer clock;
    clock.start();
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([] { return C_KVBackupQueues::GetToBackupContainer()->count() == 1; }, 60000));
    EXPECT_EQ(failing.Left(), 0);
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR), 1);
    // Paused 1 s, then 2 s.
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_EQ(Queued().keys(), QStringList { T("kept.txt") });
    EXPECT_EQ(Queued().value(T("kept.txt")), "3|1|0");
}

} // namespace
