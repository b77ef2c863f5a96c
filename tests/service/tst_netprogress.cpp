// Progress commands, bandwidth caps that change during a transfer, pause and resume, and cancel,
// on real transfers to and from the stand-in over loopback.
#include "service/C_KVNet.h"
#include "service/KVServiceAccess.h"
#include "tests/service/ServiceTestKit.h"

#include "core/command/C_KVCommand.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTestLayers.h"
#include "tests/support/KVWaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

using namespace kvtest;

class NetProgressTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        SetDravonixID(15, 0);
        s_standin = new C_KVStandinLauncher;
        ASSERT_TRUE(s_standin->Start()) << s_standin->Output().toStdString();
        ASSERT_TRUE(s_standin->AddAccount(kLogin, kPassword));
    }
    static void TearDownTestSuite()
    {
        delete s_standin;
        s_standin = nullptr;
    }
    void SetUp() override
    {
        C_KVNet::SetResultUtf8(true);
        C_KVNet::SetBandWidthUploadLimit(-1);
        C_KVNet::SetBandWidthDownloadLimit(-1);
        C_KVNet::SetPauseLimits(410000, 430000);
        ASSERT_EQ(SignIn(*s_standin), KVNET_OK);
    }
    void TearDown() override
    {
        C_KVNet::SetBandWidthUploadLimit(-1);
        C_KVNet::SetBandWidthDownloadLimit(-1);
        C_KVNet::SetPauseLimits(410000, 430000);
    }

    QString Main() const { return s_standin->GateUrl(QStringLiteral("gate/vexgargate.php")); }

    QString MakeFile(const QString& name, int size)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 31 + 7);
        file.write(bytes);
        return path;
    }

    e_KVNetResult Put(C_KVNet& net, const QString& name, const QString& path)
    {
        QMap<QString, QString> fields = LegacyFields(QStringLiteral("PUT"));
        fields.insert(QStringLiteral("param1"), QStringLiteral("/progress/"));
        fields.insert(QStringLiteral("param2"), name);
        fields.insert(QStringLiteral("option1"), QStringLiteral("O"));
        const QMap<QString, QString> files { { QStringLiteral("file"), path } };
        QString reply;
        return net.RequestForm(7, Main(), &files, &fields, QString(), reply, QString(), false);
    }

    e_KVNetResult Get(C_KVNet& net, const QString& name, const QString& target)
    {
        QMap<QString, QString> fields = LegacyFields(QStringLiteral("GET"));
        fields.insert(QStringLiteral("param1"), QStringLiteral("/progress/"));
        fields.insert(QStringLiteral("param2"), name);
        QByteArray reply;
        return net.RequestForm(9, Main(), nullptr, &fields, target, reply, QString(), false);
    }

    // The commands before the last one that reached the total are at least a second apart.
    static void ExpectOncePerSecond(const QList<C_KVCommandRecorder::s_Received>& commands)
    {
        qint64 previous = -1;
        for (const auto& command : commands) {
            if (command.numbers.value(0) >= command.numbers.value(1))
                continue;
            if (previous >= 0) {
                EXPECT_GE(command.atMs - previous, 950);
            }
            previous = command.atMs;
        }
    }

    static C_KVStandinLauncher* s_standin;
    C_KVCommandRecorder m_recorder;
    QTemporaryDir m_dir;
};
C_KVStandinLauncher* NetProgressTest::s_standin = nullptr;

TEST_F(NetProgressTest, DownloadReportsOncePerSecondAndTheTotal)
{
    const int size = 2500000;
    C_KVNet uploader;
    ASSERT_EQ(Put(uploader, QStringLiteral("d.bin"), MakeFile(QStringLiteral("d.bin"), size)), KVNET_OK);

    C_KVNet::SetBandWidthDownloadLimit(1000);
    C_KVNet net;
    net.SetReceive(&m_recorder);
    net.m_downloadTotal = size;
    ASSERT_EQ(Get(net, QStringLiteral("d.bin"), m_dir.filePath(QStringLiteral("d.out"))), KVNET_OK);
    const auto commands = m_recorder.Received(CMD_TOOL_NET_DOWNLOAD_PROGRESS);
    ASSERT_GE(commands.size(), 2);
    EXPECT_EQ(commands.last().numbers, (QVector<uint64_t> { uint64_t(size), uint64_t(size) }));
    EXPECT_EQ(commands.last().transaction, 9u);
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_NET_UPLOAD_PROGRESS), 0);
    ExpectOncePerSecond(commands);
}

TEST_F(NetProgressTest, TwoUploadsShareTheOncePerSecondLimit)
{
    C_KVNet::SetBandWidthUploadLimit(1000);
    const QString a = MakeFile(QStringLiteral("a.bin"), 2200000);
    const QString b = MakeFile(QStringLiteral("b.bin"), 2200000);
    C_KVNet first, second;
    first.SetReceive(&m_recorder);
    second.SetReceive(&m_recorder);
    auto other = std::async(std::launch::async, [&] { return Put(second, QStringLiteral("b.bin"), b); });
    EXPECT_EQ(Put(first, QStringLiteral("a.bin"), a), KVNET_OK);
    EXPECT_EQ(other.get(), KVNET_OK);
    const auto commands = m_recorder.Received(CMD_TOOL_NET_UPLOAD_PROGRESS);
    ExpectOncePerSecond(commands);
    int finals = 0;
    for (const auto& command : commands)
        finals += command.numbers.value(0) >= command.numbers.value(1) && command.numbers.value(1) > 0 ? 1 : 0;
    EXPECT_GE(finals, 2);
}

TEST_F(NetProgressTest, RaisingTheCapReachesTheRunningUpload)
{
    const QString path = MakeFile(QStringLiteral("cap.bin"), 3000000);
    C_KVNet::SetBandWidthUploadLimit(200);
    C_KVNet net;
    net.SetReceive(&m_recorder);
    QElapsedTimer timer;
    timer.start();
    auto upload = std::async(std::launch::async, [&] { return Put(net, QStringLiteral("cap.bin"), path); });
    ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_NET_UPLOAD_PROGRESS, 2, 5000));
    // At 200 000 bytes a second the upload would take 15 s: the cap holds it back until raised.
    EXPECT_LT(m_recorder.Received(CMD_TOOL_NET_UPLOAD_PROGRESS).last().numbers.value(0), 1500000u);
    C_KVNet::SetBandWidthUploadLimit(-1);
    EXPECT_EQ(upload.get(), KVNET_OK);
    EXPECT_LT(timer.elapsed(), 6000);
}

// The user lifts the cap in the settings, whose request to the service starts at once: the running
// upload still takes the lifted cap.
TEST_F(NetProgressTest, ACapLiftedWhileAnotherRequestStartsReachesTheRunningUpload)
{
    const QString path = MakeFile(QStringLiteral("lift.bin"), 3000000);
    C_KVNet::SetBandWidthUploadLimit(200);
    C_KVNet net;
    net.SetReceive(&m_recorder);
    QElapsedTimer timer;
    timer.start();
    auto upload = std::async(std::launch::async, [&] { return Put(net, QStringLiteral("lift.bin"), path); });
    // The body is on its way under the cap.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const auto sent = m_recorder.Received(CMD_TOOL_NET_UPLOAD_PROGRESS);
            return !sent.isEmpty() && sent.last().numbers.value(0) > 0;
        },
        10000));
    C_KVNet::SetBandWidthUploadLimit(-1);
    C_KVNet other;
    EXPECT_EQ(Put(other, QStringLiteral("small.bin"), MakeFile(QStringLiteral("small.bin"), 1000)), KVNET_OK);
    EXPECT_EQ(upload.get(), KVNET_OK);
    EXPECT_LT(timer.elapsed(), 10000) << "at 200 000 bytes a second the upload would take 15 s";
}

TEST_F(NetProgressTest, PauseHoldsTheDownloadAndResumeFinishesIt)
{
    const int size = 3000000;
    C_KVNet uploader;
    ASSERT_EQ(Put(uploader, QStringLiteral("p.bin"), MakeFile(QStringLiteral("p.bin"), size)), KVNET_OK);
    C_KVNet::SetBandWidthDownloadLimit(1000);
    C_KVNet net;
    net.SetReceive(&m_recorder);
    net.m_downloadTotal = size;
    const QString target = m_dir.filePath(QStringLiteral("p.out"));
    auto download = std::async(std::launch::async, [&] { return Get(net, QStringLiteral("p.bin"), target); });
    ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_NET_DOWNLOAD_PROGRESS, 1, 5000));
    // A transaction the object does not work under still pauses its running transfer.
    net.Pause(12345);
    EXPECT_FALSE(net.IsPaused(12345));
    QThread::msleep(300);
    const int before = m_recorder.Count(CMD_TOOL_NET_DOWNLOAD_PROGRESS);
    ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_NET_DOWNLOAD_PROGRESS, before + 2, 5000));
    const auto held = m_recorder.Received(CMD_TOOL_NET_DOWNLOAD_PROGRESS).mid(before);
    // Over a second at 1 MB/s would bring a megabyte; held, at most a buffer already on its way.
    EXPECT_LT(held.last().numbers.value(0) - held.first().numbers.value(0), 100000u);
    EXPECT_LT(held.last().numbers.value(0), uint64_t(size));
    net.Resume(0);
    EXPECT_EQ(download.get(), KVNET_OK);
    EXPECT_EQ(QFileInfo(target).size(), size);
}

TEST_F(NetProgressTest, ALongPauseStillLetsTheTransferMoveNowAndThen)
{
    const int size = 1500000;
    C_KVNet uploader;
    ASSERT_EQ(Put(uploader, QStringLiteral("l.bin"), MakeFile(QStringLiteral("l.bin"), size)), KVNET_OK);
    // The callback comes about once a second while held, so the window must span a few of them.
    C_KVNet::SetPauseLimits(1000, 3000);
    C_KVNet::SetBandWidthDownloadLimit(2000);
    C_KVNet net;
    net.SetReceive(&m_recorder);
    net.m_downloadTotal = size;
    net.Pause(0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Get(net, QStringLiteral("l.bin"), m_dir.filePath(QStringLiteral("l.out"))), KVNET_OK);
    // Held for the first second of every three: never stuck, yet not faster than the hold.
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST_F(NetProgressTest, CancelOldStopsTheTransferButCancelByTransactionDoesNot)
{
    const int size = 2000000;
    C_KVNet uploader;
    ASSERT_EQ(Put(uploader, QStringLiteral("c.bin"), MakeFile(QStringLiteral("c.bin"), size)), KVNET_OK);
    C_KVNet::SetBandWidthDownloadLimit(1000);
    {
        C_KVNet net;
        net.SetReceive(&m_recorder);
        net.m_downloadTotal = size;
        auto download = std::async(std::launch::async,
            [&] { return Get(net, QStringLiteral("c.bin"), m_dir.filePath(QStringLiteral("c1"))); });
        ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_NET_DOWNLOAD_PROGRESS, 1, 5000));
        net.StartTransaction(9);
        net.Cancel(9);
        EXPECT_TRUE(net.IsCancellled(9));
        EXPECT_FALSE(net.IsCancellled(10));
        C_KVNet::SetBandWidthDownloadLimit(-1);
        EXPECT_EQ(download.get(), KVNET_OK);
    }
    // Slow enough that the transfer cannot end before the cancel is seen, even on a loaded machine.
    C_KVNet::SetBandWidthDownloadLimit(200);
    m_recorder.Clear();
    C_KVNet net;
    net.SetReceive(&m_recorder);
    net.m_downloadTotal = size;
    auto download = std::async(
        std::launch::async, [&] { return Get(net, QStringLiteral("c.bin"), m_dir.filePath(QStringLiteral("c2"))); });
    ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_NET_DOWNLOAD_PROGRESS, 1, 20000));
    // A late progress of the first transfer can come before this one has begun and cleared the
    // flag, so keep cancelling until the transfer ends.
    while (download.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        net.Cancel_old(1);
    EXPECT_EQ(download.get(), KVNET_CANCELLED);
}

// A cancel that comes once the whole body is out, while the service works on its answer, leaves the
// answer to the service: the item is stored, and the caller must not take it for a failure.
TEST_F(NetProgressTest, ACancelAfterTheWholeBodyIsSentKeepsTheServicesAnswer)
{
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("main"), { { "stall_ms", "3000" }, { "count", "1" } }));
    C_KVNet net;
    net.SetReceive(&m_recorder);
    const QString path = MakeFile(QStringLiteral("late.bin"), 300000);
    auto put = std::async(std::launch::async, [&] { return Put(net, QStringLiteral("late.bin"), path); });
    const auto allSent = [&] {
        for (const auto& report : m_recorder.Received(CMD_TOOL_NET_UPLOAD_PROGRESS))
            if (report.numbers.value(1) > 0 && report.numbers.value(0) >= report.numbers.value(1))
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(allSent, 20000));
    net.Cancel_old(1);
    EXPECT_EQ(put.get(), KVNET_OK);
    ASSERT_TRUE(s_standin->ClearFaults());
    // Before the body is whole, the cancel still stops the upload.
    m_recorder.Clear();
    C_KVNet::SetBandWidthUploadLimit(50);
    C_KVNet slow;
    slow.SetReceive(&m_recorder);
    auto cut = std::async(std::launch::async, [&] { return Put(slow, QStringLiteral("cut.bin"), path); });
    ASSERT_TRUE(m_recorder.WaitFor(CMD_TOOL_NET_UPLOAD_PROGRESS, 1, 20000));
    while (cut.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        slow.Cancel_old(1);
    EXPECT_EQ(cut.get(), KVNET_CANCELLED);
}

TEST_F(NetProgressTest, WithoutProgressNoCommandsAreSent)
{
    C_KVNet net;
    ASSERT_EQ(Put(net, QStringLiteral("n.bin"), MakeFile(QStringLiteral("n.bin"), 100000)), KVNET_OK);
    net.m_progress = true;
    // Progress on but nobody to tell: nothing is sent and the transfer still ends normally.
    ASSERT_EQ(Get(net, QStringLiteral("n.bin"), m_dir.filePath(QStringLiteral("n.out"))), KVNET_OK);
    EXPECT_EQ(m_recorder.Count(0), 0);
}
