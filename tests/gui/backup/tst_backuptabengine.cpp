// The Backup tab in the real window over a real engine, headless against the stand-in on loopback:
// thirty files are backed up and every one of them goes through the log as pending, uploading with
// the progress bar, then added; a large file sent under a bandwidth limit moves its bar as the bytes
// go; a file changed after its backup is listed as updated and counted once; an upload the service
// refuses ends as skipped, in the log and in the activity log; and an account smaller than the queue
// opens the insufficient-space warning, whose "1 week" becomes the stored reminder delay.
#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorConf.h"
#include "behavior/C_KVBehaviorSave.h"
#include "behavior/C_KVBehaviorSelection.h"
#include "behavior/KVBridgeConverters.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/backup/C_KVBackupWarningDlg.h"
#include "gui/backup/KVBackupPanels.h"
#include "gui/install/KVInstallPanels.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "tests/gui/backup/KVTabEngineKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/selection/KVScanTestKit.h"

#include <QApplication>
#include <QDirIterator>
#include <QMenu>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>

namespace {

const QString kLogin = QStringLiteral("tab@example.org");
const QString kPassword = QStringLiteral("tab-pass1");
constexpr int kLongMs = 240000;
constexpr int kFiles = 30;

const QList<int> kAdded { KVSAVESTATE_PENDING, KVSAVESTATE_UPLOADING, KVSAVESTATE_ADDED };
const QList<int> kSkipped { KVSAVESTATE_PENDING, KVSAVESTATE_UPLOADING, KVSAVESTATE_SKIPPED };
const QList<int> kUpdated { KVSAVESTATE_PENDING, KVSAVESTATE_UPLOADING, KVSAVESTATE_UPDATED };

class BackupTabEngine : public kvtabs::TabEngineTest
{
protected:
    // Thirty documents of 1000 to 3900 bytes, the account on the stand-in, the engine initialised and
    // the window built over it with the Backup tab showing its log. Each announcement, start and end
    // of an upload is recorded once the tab has shown it.
    void Open()
    {
        m_documents = m_home.Sub("Documents/");
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(kvcentre::WriteFile(m_documents + Name(i), QByteArray(1000 + 100 * i, char('a' + i % 26))));
        SeedAccount(kLogin, kPassword);
        ASSERT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END }));
        ASSERT_NE(GetKVBehaviorManager(), nullptr);
        // Every panel, as the client makes them: the space check also reaches the Settings tab.
        BuildWindow();
        ASSERT_FALSE(HasFatalFailure());
        m_controller = dynamic_cast<C_KVBackupSavePanelBehavior*>(
            m_gui->GetBehaviorManager()->GetBehaviorByType(KVGUITYPE_SAVE));
        ASSERT_NE(m_controller, nullptr);
        m_view = m_controller->View();
        ASSERT_NE(m_view, nullptr);
        m_view->ShowLogClicked();
        m_gui->show();

        // Connected after the tab's controller: each answer reaches the test once the tab has shown it.
        C_KVBehaviorSave* save = GetKVBehaviorManager()->GetBehaviorSave();
        QObject::connect(
            save, &C_KVBehaviorSave::AddDataToUpload, &m_test,
            [this](ulong64 id, e_KVRoot, QString name, ulong64) {
                m_names.insert(id, name);
                m_seen[id] << State(id);
            },
            Qt::QueuedConnection);
        QObject::connect(
            save, &C_KVBehaviorSave::StartUpload, &m_test, [this](ulong64 id) { m_seen[id] << State(id); },
            Qt::QueuedConnection);
        // The log shows the queue at most every 100 ms: whenever it is current, the bar stands on the
        // row of the upload running.
        QObject::connect(&m_barWatch, &QTimer::timeout, &m_test, [this] {
            if (m_controller->IsRefreshPending())
                return;
            for (const st_BackupSaveQueueElt* entry : m_controller->Queue()) {
                if (entry->state != KVSAVESTATE_UPLOADING)
                    continue;
                ++m_barChecks;
                const int row = m_view->LogProgressRow();
                QTableWidgetItem* item = row < 0 ? nullptr : m_view->LogTable()->item(row, 0);
                if (!m_view->LogBar() || !item || !entry->name.endsWith(item->text()))
                    m_barOnUpload = false;
            }
        });
        m_barWatch.start(5);
        QObject::connect(
            save, &C_KVBehaviorSave::EndUpload, &m_test, [this](ulong64 id, bool, ulong64) { m_seen[id] << State(id); },
            Qt::QueuedConnection);
        // What both bars of the current upload show after each progress report reached the tab.
        QObject::connect(
            save, &C_KVBehaviorSave::ProgressUpload, &m_test,
            [this](ulong64 id, ulong64, ulong64) {
                if (State(id) == KVSAVESTATE_UPLOADING)
                    m_bars[id] << qMakePair(m_view->LogBar() ? m_view->LogBar()->value() : -1,
                        m_view->MiniBar() ? m_view->MiniBar()->value() : -1);
            },
            Qt::QueuedConnection);
        m_gui->Run();
    }
    // The documents chosen as the other files' custom selection, and the engine started.
    void BackUpDocuments()
    {
        s_KVDataSelection chosen;
        chosen.included << DataInfoToStruct(kvscan::Record(m_documents).get());
        C_KVBehaviorSelection* selection = GetKVBehaviorManager()->GetBehaviorSelection();
        selection->SetSelectionMode(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, KVSELECT_MANUAL);
        selection->SetManualSelection(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, chosen);
        ASSERT_TRUE(StartCore());
    }
    static QString Name(int i) { return QString("note%1.txt").arg(i, 2, 10, QChar('0')); }
    int State(ulong64 id) const
    {
        for (const st_BackupSaveQueueElt* entry : m_controller->Queue())
            if (entry->id == id)
                return int(entry->state);
        return -1;
    }
    // The uploads of this name seen from announcement to end with these states.
    int Ended(const QString& name, const QList<int>& states) const
    {
        int count = 0;
        for (auto it = m_seen.begin(); it != m_seen.end(); ++it)
            if (m_names.value(it.key()).endsWith("/" + name) && it.value() == states)
                ++count;
        return count;
    }
    // An upload of this name went from pending through uploading to skipped, and is skipped now: the
    // engine tries it again a few times, each try starting and ending the same entry.
    bool Skipped(const QString& name) const
    {
        for (auto it = m_seen.begin(); it != m_seen.end(); ++it)
            if (m_names.value(it.key()).endsWith("/" + name) && it.value().mid(0, 3) == kSkipped
                && it.value().last() == KVSAVESTATE_SKIPPED)
                return true;
        return false;
    }
    // How often the service stored an item of this name.
    int Stored(const QString& name)
    {
        const QMap<QString, int> uploads = m_standin.Uploads(kLogin);
        int count = 0;
        for (auto it = uploads.begin(); it != uploads.end(); ++it)
            count += it.key().endsWith("/" + name) ? it.value() : 0;
        return count;
    }
    // What was seen of the uploads of this name, for a failure's message.
    std::string Seen(const QString& name) const
    {
        QStringList out;
        for (auto it = m_seen.begin(); it != m_seen.end(); ++it)
            if (m_names.value(it.key()).endsWith("/" + name)) {
                QStringList states;
                for (int state : it.value())
                    states << QString::number(state);
                out << QString::number(it.key()) + ": " + states.join(' ');
            }
        return out.join(", ").toStdString();
    }
    // The Action cells of the log rows of this name.
    QStringList Actions(const QString& name) const
    {
        QStringList actions;
        QTableWidget* table = m_view->LogTable();
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0) && table->item(row, 0)->text().endsWith(name) && table->item(row, 3))
                actions << table->item(row, 3)->text();
        return actions;
    }

    C_KVBackupSavePanelBehavior* m_controller = nullptr;
    C_KVBackupSavePanel* m_view = nullptr;
    QString m_documents;
    QObject m_test;
    QMap<ulong64, QList<int>> m_seen;
    QMap<ulong64, QString> m_names;
    QMap<ulong64, QList<QPair<int, int>>> m_bars;
    bool m_barOnUpload = true;
    QTimer m_barWatch;
    int m_barChecks = 0;
};

TEST_F(BackupTabEngine, ThirtyFilesGoFromPendingThroughTheBarToAdded)
{
    Open();
    if (HasFatalFailure())
        return;
    BackUpDocuments();
    const auto ended = [&] {
        int count = 0;
        for (const QList<int>& states : m_seen)
            count += states.size() == 3 ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ended() >= kFiles; }, kLongMs)) << ended() << " of 30 ended";
    kvtest::SaveShot(*m_view, "backuptab_engine_log");
    EXPECT_EQ(m_seen.size(), kFiles);
    for (auto it = m_seen.begin(); it != m_seen.end(); ++it)
        EXPECT_EQ(it.value(), kAdded) << m_names.value(it.key()).toStdString();
    EXPECT_GT(m_barChecks, 0) << "no upload was seen running";
    EXPECT_TRUE(m_barOnUpload) << "the bar stands on the row of the upload running";
    int pending = -1;
    m_controller->QueueGetPendingSize(pending);
    EXPECT_EQ(pending, 0);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !m_controller->IsRefreshPending(); }));
    for (int row = 0; row < m_view->LogTable()->rowCount(); ++row)
        EXPECT_EQ(m_view->LogTable()->item(row, 3)->text(), QString("Added")) << row;
}

// 640 KiB sent at 96 KB/s: each report of the engine moves the bar of the log row and of the mini
// log, and both stand below 100 % more than once before the end.
TEST_F(BackupTabEngine, ALargeUploadUnderABandwidthLimitMovesItsBarsAsTheBytesGo)
{
    ASSERT_TRUE(kvcentre::WriteFile(m_home.Sub("Documents/") + "large.bin", QByteArray(640 * 1024, 'L')));
    Open();
    if (HasFatalFailure())
        return;
    GetKVBehaviorManager()->GetBehaviorConf()->SetConf_Bandwith(96, 0);
    BackUpDocuments();
    const auto large = [&] {
        for (auto it = m_names.begin(); it != m_names.end(); ++it)
            if (it.value().endsWith("/large.bin"))
                return it.key();
        return ulong64(0);
    };
    QImage midway;
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const QList<QPair<int, int>> bars = m_bars.value(large());
            if (midway.isNull() && !bars.isEmpty() && bars.last().first > 0 && bars.last().first < 100)
                midway = m_view->grab().toImage();
            return m_seen.value(large()).size() == 3;
        },
        kLongMs))
        << Seen("large.bin");
    EXPECT_EQ(m_seen.value(large()), kAdded);
    QList<int> moving;
    for (const QPair<int, int>& bars : m_bars.value(large())) {
        EXPECT_EQ(bars.first, bars.second) << "the log row and the mini log show the same share";
        if (bars.first > 0 && bars.first < 100 && (moving.isEmpty() || bars.first > moving.last()))
            moving << bars.first;
    }
    QStringList shares;
    for (int share : moving)
        shares << QString::number(share);
    EXPECT_GE(moving.size(), 2) << "shares seen before the end: " << shares.join(' ').toStdString();
    ASSERT_FALSE(midway.isNull());
    EXPECT_TRUE(midway.save(kvtest::ScreenshotPath("backuptab_engine_large_upload")));
}

// A document changed after its backup is sent again: its row reads "Updated", as does its activity
// log line, and the set still counts thirty files.
TEST_F(BackupTabEngine, AChangedFileIsListedAsUpdatedAndCountedOnce)
{
    Open();
    if (HasFatalFailure())
        return;
    BackUpDocuments();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Ended(Name(3), kAdded) == 1 && Stored(Name(29)) == 1; }, kLongMs))
        << Seen(Name(3));
    const auto count = [&](int files) { return m_view->CountLabel()->text() == QString("%1 files").arg(files); };
    ASSERT_TRUE(kvtest::WaitUntil([&] { return count(kFiles); }, kLongMs))
        << m_view->CountLabel()->text().toStdString();

    QList<int> counts;
    QObject::connect(
        GetKVBehaviorManager()->GetBehaviorAccountInfo(), &C_KVBehaviorAccountInfo::Update_BackupInfo, &m_test,
        [&counts](const s_KVBackupInfo& info) { counts << info.nbFiles; }, Qt::QueuedConnection);
    ASSERT_TRUE(kvcentre::WriteFile(m_documents + Name(3), QByteArray(4321, 'z')));
    GetKVBehaviorManager()->GetBehaviorSave()->Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Ended(Name(3), kUpdated) == 1; }, kLongMs)) << Seen(Name(3));
    EXPECT_EQ(Stored(Name(3)), 2);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !m_controller->IsRefreshPending(); }));
    EXPECT_EQ(Actions(Name(3)), QStringList({ "Added", "Updated" })) << "the first upload's row, then this one";
    const int before = counts.size();
    GetKVBehaviorManager()->GetBehaviorAccountInfo()->AskAccountInfo();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return counts.size() > before; }, kLongMs));
    for (int figure : counts)
        EXPECT_EQ(figure, kFiles) << "a figure after the change";
    EXPECT_TRUE(count(kFiles)) << m_view->CountLabel()->text().toStdString();
    kvtest::SaveShot(*m_view, "backuptab_engine_updated");

    QStringList lines;
    QDirIterator files(m_centre->GetUserPath() + "Activity Logs/", QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        lines << QString::fromUtf8(kvcentre::ReadFile(files.next())).split('\n');
    EXPECT_EQ(lines.filter(Name(3)).filter("  =>  Updated  ").size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(Name(3)).filter("  =>  Added  ").size(), 1);
}

TEST_F(BackupTabEngine, AnUploadTheServiceRefusesIsSkippedInTheLogAndTheActivityLog)
{
    const QString refused = Name(7);
    ASSERT_TRUE(m_standin.Control({ { "action", "refuse_upload" }, { "name", refused }, { "code", "3" } }));
    Open();
    if (HasFatalFailure())
        return;
    BackUpDocuments();
    const auto othersAdded = [&] {
        int count = 0;
        for (int i = 0; i < kFiles; ++i)
            count += i != 7 && Ended(Name(i), kAdded) == 1 ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(kvtest::WaitUntil([&] { return othersAdded() == kFiles - 1 && Skipped(refused); }, kLongMs))
        << othersAdded() << " others added; " << Seen(refused);
    EXPECT_EQ(Ended(refused, kAdded), 0);
    EXPECT_EQ(Stored(refused), 0) << "the service holds none of it";
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !m_controller->IsRefreshPending(); }));
    EXPECT_TRUE(Actions(refused).contains("Skipped")) << Actions(refused).join(", ").toStdString();
    for (int i = 0; i < kFiles; ++i) {
        if (i == 7)
            continue;
        EXPECT_EQ(Actions(Name(i)), QStringList { "Added" }) << i;
    }
    kvtest::SaveShot(*m_view, "backuptab_engine_skipped");

    // The activity log has the refused item's line with its state.
    QStringList lines;
    QDirIterator files(m_centre->GetUserPath() + "Activity Logs/", QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        lines << QString::fromUtf8(kvcentre::ReadFile(files.next())).split('\n');
    EXPECT_FALSE(lines.filter(refused).filter("Skipped").isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(Name(8)).filter("Skipped").isEmpty());
}

// The stand-in's accounts hold 20000 bytes: less than the queue of the thirty documents.
class BackupTabSmallAccount : public BackupTabEngine
{
protected:
    QStringList StandinArguments() const override { return { "--quota", "20000" }; }
};

TEST_F(BackupTabSmallAccount, AQueueLargerThanTheAccountWarnsAndOneWeekIsTheStoredDelay)
{
    Open();
    if (HasFatalFailure())
        return;
    // Answered, once shown, with "1 week" from the menu of "Remind me later", as a user does.
    QString figures;
    bool answered = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        C_KVBackupWarningDlg* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<C_KVBackupWarningDlg*>(widget); shown && shown->isVisible())
                dialog = shown;
        if (!dialog)
            return;
        poll.stop();
        figures = dialog->Figures();
        kvtest::SaveShot(*dialog, "warning_dialog_engine");
        QTimer::singleShot(0, dialog, [&answered, dialog] {
            ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog->RemindMenu()->isVisible(); }, 20000));
            QAction* week = dialog->RemindMenu()->actions().value(1);
            ASSERT_NE(week, nullptr);
            ASSERT_EQ(week->text(), QString("1 week"));
            answered = true;
            QTest::mouseClick(dialog->RemindMenu(), Qt::LeftButton, Qt::NoModifier,
                dialog->RemindMenu()->actionGeometry(week).center());
        });
        QTest::mouseClick(dialog->RemindButton(), Qt::LeftButton);
    });
    poll.start();
    BackUpDocuments();
    ASSERT_TRUE(
        kvtest::WaitUntil([&] { return answered && m_centre->GetConf("warning_interval_sec") == "604800"; }, kLongMs))
        << "figures: " << figures.toStdString() << "; delay " << m_centre->GetConf("warning_interval_sec").toStdString()
        << "; account " << m_centre->GetConf("m_AccountInfo").toStdString() << " free "
        << m_centre->GetConf("m_accountFree").toStdString();
    EXPECT_EQ(m_centre->GetConf("warning_interval_sec"), QString("604800"));
    EXPECT_FALSE(m_centre->GetConf("last_warning_date").isEmpty());
    const QStringList lines = figures.split('\n');
    ASSERT_EQ(lines.size(), 4) << figures.toStdString();
    EXPECT_EQ(lines[0], "Subscription size: " + SizeToString(20000, 3));
    EXPECT_TRUE(lines[3].startsWith("Upload queue: ")) << lines[3].toStdString();
}

} // namespace
