// The stage of the upload tests: the stand-in on loopback with a signed-in account, the centre and the
// meta vault (local disk and service), the backup selection, the run's three queues in the recovery
// folder, the record of the interrupted upload and a scheduler for the actions' reports; with makers
// of local trees, scanned records and readers of what the stand-in stored.
#pragma once

#include "core/command/C_KVCommand.h"
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVHashIndexer.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "engine/I_KVUploadSelection.h"
#include "engine/actions/C_KVBackupQueues.h"
#include "engine/actions/KVUploadParts.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/I_KVCommand.h"
#include "selection/C_KVBackupSelection.h"
#include "service/C_KVServer.h"
#include "tests/core/command/KVActionTestKit.h"
#include "tests/engine/KVStandinStore.h"
#include "tests/selection/KVScanRemoteKit.h"
#include "tests/support/KVCommandRecorder.h"

#include <QDateTime>
#include <QFile>

namespace kvupload_test {

using kvscan::kComputer;
using kvscan::kDisk;

using kvstore::s_Stored;

// Every record below the tree counts as selected for the interrupted-upload record.
class C_TreeSelection : public I_KVUploadSelection
{
public:
    explicit C_TreeSelection(QString tree)
        : m_tree(std::move(tree))
    {
    }
    bool IsSelectedForBackup(const I_KVDataInfo* record) const override
    {
        return record && record->GetID().startsWith(m_tree);
    }

private:
    QString m_tree;
};

class C_UploadStage : public kvscan::C_RemoteStage
{
protected:
    void SetUp() override
    {
        kvscan::C_RemoteStage::SetUp();
        if (HasFatalFailure())
            return;
        m_scheduler = std::make_unique<kvtest::C_TestScheduler>(Bus());
        for (int type = 0; type < 5; ++type)
            SetConf(QStringLiteral("upload_type%1").arg(type), "1");
        SetConf("send_crypted", "KV3DESCBC");
        // The processor settings of a full-speed engine: the throttles do not pause.
        SetConf("normal_speed", "1");
        SetConf("cpu_low", "100");
        SetConf("cpu_high", "100");
        C_KVSlowDown::ForgetSpeedSettings();
        ASSERT_TRUE(CreateBackupSelection());
        ASSERT_TRUE(InitBackupSelection());
        ASSERT_EQ(GetBackupSelection()->GetVaultCorrespondence(kDisk), kComputer);
        m_selection = std::make_unique<C_TreeSelection>(m_tree);
        m_current = std::make_unique<C_KVCurrentUploadManager>(m_selection.get());
        kvupload::UseCurrentUpload(m_current.get());
        SetOption("WaitBeforeCompare", "0");
        MakeQueues();
    }
    void TearDown() override
    {
        FreeQueues();
        kvupload::UseCurrentUpload(nullptr);
        m_current.reset();
        m_scheduler.reset();
        DeleteBackupSelection();
        kvscan::C_RemoteStage::TearDown();
    }

    I_KVCommandSwitch* Bus() const { return GetAppCenter()->GetCmdSwitch(); }
    QString Recovery() const { return GetAppCenter()->GetRecoveryPath(); }
    void SetConf(const QString& key, const QString& value) { GetAppCenter()->SetConfValue(key, value, 3); }
    // A debug option of the options file beside the application.
    void SetOption(const QString& key, const QString& value)
    {
        m_options[key] = value;
        QByteArray text;
        for (auto it = m_options.constBegin(); it != m_options.constEnd(); ++it)
            text += (it.key() + "=" + it.value() + "\n").toUtf8();
        ASSERT_TRUE(kvscan::WriteBytes(GetAppCenter()->GetAppPath() + "options.txt", text));
    }

    void MakeQueues()
    {
        ASSERT_TRUE(C_KVBackupQueues::CreateScanContainer(Recovery()));
        ASSERT_TRUE(C_KVBackupQueues::CreateBackupPriority(Recovery(), nullptr));
        ASSERT_TRUE(C_KVBackupQueues::CreateBackupContainer(Recovery()));
    }
    void FreeQueues()
    {
        C_KVBackupQueues::DeleteBackupContainer();
        C_KVBackupQueues::DeleteBackupPriority();
        C_KVBackupQueues::DeleteScanContainer();
    }

    // A local file of the tree with these bytes and a fixed modification date.
    static QDateTime Date() { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); }
    void MakeFile(const QString& relative, const QByteArray& bytes)
    {
        ASSERT_TRUE(kvscan::WriteBytes(T(relative), bytes));
        QFile file(T(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(Date(), QFileDevice::FileModificationTime));
    }
    // The records of the tree as the real scanner hands them on, with the selection identifier it puts in.
    QList<std::shared_ptr<I_KVDataInfo>> Scan(long selectionID = 3)
    {
        auto selection = kvscan::Selection(selectionID, { { KVSELECTION_INCLUDE, m_tree } });
        return Scan(selection.get(), selectionID);
    }
    // The records the real scanner finds for a selection.
    static QList<std::shared_ptr<I_KVDataInfo>> Scan(C_KVDataInfoSelection* selection, long selectionID)
    {
        QList<std::shared_ptr<I_KVDataInfo>> records;
        C_KVMultiSelection multi;
        multi.AddSelection(selection);
        C_KVDataInfoScan scanner;
        QMutex mutex;
        scanner.SetResultHook([&](const I_KVDataInfo* record, int) {
            QMutexLocker locker(&mutex);
            std::shared_ptr<I_KVDataInfo> copy(record->Clone());
            // The run's queues carry the identifier of the selection that took the item.
            copy->SetApplicationData(QString::number(selectionID));
            records.append(copy);
        });
        EXPECT_TRUE(scanner.Init(&multi, false, false));
        scanner.Scan(false);
        return records;
    }
    // Drops the service's listing cache of the computer root, so that what a test seeded is seen.
    void ResetRemoteCache()
    {
        C_KVCommand reset(CMD_TOOL_RESET_CACHE);
        reset.AddParam(static_cast<int32_t>(kComputer));
        C_KVCommandRecorder done(Bus(), { CMD_TOOL_RESET_CACHE });
        Bus()->SendCommand(&reset);
        ASSERT_TRUE(done.WaitFor(CMD_TOOL_RESET_CACHE, 1));
    }
    // The records into the priority queue.
    void Prioritise(const QList<std::shared_ptr<I_KVDataInfo>>& records)
    {
        const auto priority = C_KVBackupQueues::GetToBackupPriority();
        ASSERT_TRUE(priority);
        for (const auto& record : records)
            ASSERT_TRUE(priority->Enqueue(record.get()));
    }

    // The stand-in's stored file at this absolute name of the computer root.
    s_Stored StoredFile(const QString& absolute) const
    {
        return kvstore::StoredFile(m_standin->DataDir(), kComputer, absolute);
    }
    QByteArray OpenSslDecrypt(const QByteArray& stored, int headerSize, const QByteArray& ivHex)
    {
        return kvstore::OpenSslDecrypt(stored, headerSize, ivHex, m_home.Path());
    }

    std::unique_ptr<kvtest::C_TestScheduler> m_scheduler;
    std::unique_ptr<C_TreeSelection> m_selection;
    std::unique_ptr<C_KVCurrentUploadManager> m_current;
    QMap<QString, QString> m_options;
};

} // namespace kvupload_test
