// The Backup tab in the real window over a real engine, headless against the stand-in on loopback:
// thirty files are backed up and every one of them goes through the log as pending, uploading with
// the progress bar, then added.
#include "behavior/C_KVBehaviorSave.h"
#include "behavior/C_KVBehaviorSelection.h"
#include "behavior/KVBridgeConverters.h"
#include "foundation/KVCommandID.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/backup/KVBackupPanels.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "tests/gui/backup/KVTabEngineKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/selection/KVScanTestKit.h"

#include <QApplication>
#include <QProgressBar>
#include <QTableWidget>

namespace {

const QString kLogin = QStringLiteral("tab@example.org");
const QString kPassword = QStringLiteral("tab-pass1");
constexpr int kLongMs = 240000;

class BackupTabEngine : public kvtabs::TabEngineTest
{
protected:
    void TearDown() override
    {
        if (m_gui) {
            m_gui->Shut();
            delete m_gui;
        }
        TabEngineTest::TearDown();
    }
    C_KVBackupGUI* m_gui = nullptr;
};

TEST_F(BackupTabEngine, ThirtyFilesGoFromPendingThroughTheBarToAdded)
{
    const QString documents = m_home.Sub("Documents/");
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(kvcentre::WriteFile(documents + QString("note%1.txt").arg(i, 2, 10, QChar('0')),
            QByteArray(1000 + 100 * i, char('a' + i % 26))));
    SeedAccount(kLogin, kPassword);
    ASSERT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END }));
    C_KVBehaviorManager* core = GetKVBehaviorManager();
    ASSERT_NE(core, nullptr);
    m_centre = std::make_unique<C_KVGUICenter>();
    m_centre->SetCustomizable(true, ":/");
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    kvbackup::RegisterPanels();
    m_gui = new C_KVBackupGUI(qApp);
    ASSERT_TRUE(m_gui->Init());
    auto* controller
        = dynamic_cast<C_KVBackupSavePanelBehavior*>(m_gui->GetBehaviorManager()->GetBehaviorByType(KVGUITYPE_SAVE));
    ASSERT_NE(controller, nullptr);
    C_KVBackupSavePanel* view = controller->View();
    ASSERT_NE(view, nullptr);
    view->ShowLogClicked();
    m_gui->show();

    // Connected after the tab's controller: each answer reaches the test once the tab has shown it.
    QObject test;
    QMap<ulong64, QList<int>> seen;
    QMap<ulong64, QString> names;
    bool barOnUpload = true;
    const auto state = [&](ulong64 id) {
        for (const st_BackupSaveQueueElt* entry : controller->Queue())
            if (entry->id == id)
                return int(entry->state);
        return -1;
    };
    C_KVBehaviorSave* save = core->GetBehaviorSave();
    QObject::connect(
        save, &C_KVBehaviorSave::AddDataToUpload, &test,
        [&](ulong64 id, e_KVRoot, QString name, ulong64) {
            names.insert(id, name);
            seen[id] << state(id);
        },
        Qt::QueuedConnection);
    QObject::connect(
        save, &C_KVBehaviorSave::StartUpload, &test,
        [&](ulong64 id) {
            seen[id] << state(id);
            const int row = view->LogProgressRow();
            QTableWidgetItem* item = row < 0 ? nullptr : view->LogTable()->item(row, 0);
            if (!view->LogBar() || !item || !names.value(id).endsWith(item->text()))
                barOnUpload = false;
        },
        Qt::QueuedConnection);
    QObject::connect(
        save, &C_KVBehaviorSave::EndUpload, &test, [&](ulong64 id, bool, ulong64) { seen[id] << state(id); },
        Qt::QueuedConnection);
    m_gui->Run();

    s_KVDataSelection chosen;
    chosen.included << DataInfoToStruct(kvscan::Record(documents).get());
    core->GetBehaviorSelection()->SetSelectionMode(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, KVSELECT_MANUAL);
    core->GetBehaviorSelection()->SetManualSelection(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, chosen);
    ASSERT_TRUE(StartCore());
    const auto ended = [&] {
        int count = 0;
        for (const QList<int>& states : seen)
            count += states.size() == 3 ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ended() >= 30; }, kLongMs)) << ended() << " of 30 ended";
    kvtest::SaveShot(*view, "backuptab_engine_log");
    EXPECT_EQ(seen.size(), 30);
    for (auto it = seen.begin(); it != seen.end(); ++it)
        EXPECT_EQ(it.value(), QList<int>({ KVSAVESTATE_PENDING, KVSAVESTATE_UPLOADING, KVSAVESTATE_ADDED }))
            << names.value(it.key()).toStdString();
    EXPECT_TRUE(barOnUpload) << "the bar stands on the row of each upload as it starts";
    int pending = -1;
    controller->QueueGetPendingSize(pending);
    EXPECT_EQ(pending, 0);
    for (int row = 0; row < view->LogTable()->rowCount(); ++row)
        EXPECT_EQ(view->LogTable()->item(row, 3)->text(), QString("Added")) << row;
}

} // namespace
