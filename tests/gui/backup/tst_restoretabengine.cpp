// The Restore tab in the real window over a real engine, headless against the stand-in on loopback:
// a small tree is backed up, then restored from the tab to its places, into a chosen folder that
// keeps what it holds, stopped half-way from the stop dialog, and into the folder given for a
// missing drive. Every dialog and question is answered by clicks on the open modal box, and each
// run's activity log file is read back line by line.
#include "behavior/C_KVBehaviorSelection.h"
#include "behavior/KVBridgeConverters.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "engine/actions/KVRestoreHooks.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupRestoreCancelDlg.h"
#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupRestoreConfDlg.h"
#include "gui/backup/C_KVBackupRestoreFinishedDlg.h"
#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"
#include "gui/backup/C_KVBackupRestorePopup.h"
#include "gui/backup/C_KVBackupRestoreQuestions.h"
#include "gui/backup/KVBackupPanels.h"
#include "gui/custo/C_KVTranslator.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/C_KVBackupTabBarButton.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVRadioButton.h"
#include "tests/gui/backup/KVTabEngineKit.h"
#include "tests/gui/shell/KVRecordingOpener.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/selection/KVScanTestKit.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

#include <utime.h>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{' << texts.join(" | ").toStdString() << '}';
}

namespace {

const QString kLogin = QStringLiteral("restoretab@example.org");
const QString kPassword = QStringLiteral("restore-pass1");
constexpr int kLongMs = 240000;

struct s_File {
    QString relative;
    QByteArray bytes;
    QString date;
};

const QList<s_File> kTree {
    { "a.txt", "the first file\n", "2024-03-04 05:06:07" },
    { "b.txt", QByteArray(3000, 'b'), "2023-01-02 03:04:05" },
    { "sub/c.txt", "a file below a folder\n", "2022-12-31 23:59:58" },
    { "sub/d.bin", QByteArray(70000, 'd'), "2021-06-07 08:09:10" },
};

bool SetDate(const QString& path, const QString& date)
{
    struct utimbuf times;
    times.actime = times.modtime
        = static_cast<time_t>(QDateTime::fromString(date, "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch());
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

QString DateOf(const QString& path)
{
    return QFileInfo(path).lastModified().toString("yyyy-MM-dd hh:mm:ss");
}

// A radio answers a click on its indicator or its text, not anywhere in its box.
void ClickRadio(QWidget* radio)
{
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
}

QStringList Texts(const C_KVMessageBox& box)
{
    QStringList texts;
    for (C_KVLabel* label : box.Texts())
        texts << label->text();
    return texts;
}

// Answers the modal windows of a run in their order: each step waits until the application's active
// modal widget is of its class, then acts on it, as a user facing that box does.
class C_ModalHand : public QObject
{
public:
    C_ModalHand()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
    }
    template <typename Box> void Then(std::function<void(Box&)> step)
    {
        m_steps << s_Step { [](QWidget* widget) { return qobject_cast<Box*>(widget) != nullptr; },
            [step](QWidget* widget) { step(*qobject_cast<Box*>(widget)); } };
        m_timer.start();
    }
    bool Done() const { return m_steps.isEmpty(); }

private:
    struct s_Step {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_steps.isEmpty() || !modal || !modal->isVisible() || modal == m_handled.data()
            || !m_steps.first().matches(modal))
            return;
        m_handled = modal;
        const s_Step step = m_steps.takeFirst();
        if (m_steps.isEmpty())
            m_timer.stop();
        step.act(modal);
    }

    QTimer m_timer;
    QList<s_Step> m_steps;
    QPointer<QWidget> m_handled;
};

// The restore action's side of a question: sent from a thread of its own through a synchronous
// sender, as the action asks, with the first parameter of the answer kept.
class C_Asker
{
public:
    C_Asker(uint32_t ask, uint32_t answer, const QStringList& texts)
    {
        m_thread = std::thread([this, ask, answer, texts] {
            C_KVCommandSynchrone sender;
            C_KVCommand question(ask);
            for (const QString& text : texts)
                question.AddParam(text);
            I_KVCommand* reply = nullptr;
            const bool got = sender.Send(&question, answer, reply, 60000);
            std::unique_ptr<I_KVCommand> owned(reply);
            QMutexLocker lock(&m_mutex);
            if (got && reply) {
                bool flag = false;
                QString text;
                m_answer = reply->GetParam(0, &flag) ? (flag ? "true" : "false") : QString();
                if (reply->GetParam(0, &text))
                    m_answer = "\"" + text + "\"";
            }
            m_done = true;
        });
    }
    ~C_Asker() { m_thread.join(); }
    bool Done()
    {
        QMutexLocker lock(&m_mutex);
        return m_done;
    }
    // "true", "false", the quoted text, or empty when no answer came.
    QString Answer()
    {
        QMutexLocker lock(&m_mutex);
        return m_answer;
    }

private:
    std::thread m_thread;
    QMutex m_mutex;
    bool m_done = false;
    QString m_answer;
};

// What the report of a run showed.
struct s_Report {
    QString heading;
    QString restored;
    QString present;
    bool offersFolder = false;
};

// One line of a run's activity log file, taken apart.
struct s_LogLine {
    QString kind;
    QString state;
    QString name;
    QString size;
};

class RestoreTabEngine : public kvtabs::TabEngineTest
{
protected:
    void SetUp() override
    {
        TabEngineTest::SetUp();
        if (HasFatalFailure())
            return;
        m_translator = new C_KVTranslator(qApp);
        qApp->installTranslator(m_translator);
        m_tree = m_home.Sub("Tree/");
    }
    void TearDown() override
    {
        KVSetMissingDriveForTest(QString());
        kvrestore::SetFolderChooser(nullptr);
        if (m_gui) {
            m_gui->Shut();
            delete m_gui;
            m_gui = nullptr;
        }
        qApp->removeTranslator(m_translator);
        delete m_translator;
        TabEngineTest::TearDown();
    }

    // The tree written with its dates, backed up by the engine under the real window, and the files
    // category chosen on the restore side; the window shows the Restore tab.
    void BackUpTheTree()
    {
        for (const s_File& file : kTree) {
            const QString path = m_tree + file.relative;
            ASSERT_TRUE(kvcentre::WriteFile(path, file.bytes));
            ASSERT_TRUE(SetDate(path, file.date));
        }
        SeedAccount(kLogin, kPassword);
        ASSERT_TRUE(Init({ CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_RESTORE_FILE_START, CMD_TOOL_RESTORE_PROGRESS,
            CMD_TOOL_RESTORE_ENDED }));
        C_KVBehaviorManager* core = GetKVBehaviorManager();
        ASSERT_NE(core, nullptr);
        m_centre = std::make_unique<C_KVGUICenter>();
        m_centre->SetCustomizable(true, ":/");
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
        kvbackup::RegisterPanels();
        m_gui = new C_KVBackupGUI(qApp);
        ASSERT_TRUE(m_gui->Init());
        m_controller = dynamic_cast<C_KVBackupRestorePanelBehavior*>(
            m_gui->GetBehaviorManager()->GetBehaviorByType(KVGUITYPE_RESTORE));
        ASSERT_NE(m_controller, nullptr);
        m_view = dynamic_cast<C_KVBackupRestorePanel*>(m_controller->m_panel);
        ASSERT_NE(m_view, nullptr);
        // Each percentage the run's bar shows; the bar goes back to 0 when the run ends.
        QObject::connect(m_view->ProgressBar(), &QProgressBar::valueChanged, [this](int value) {
            if (value != 0)
                m_percents << value;
        });
        m_gui->show();
        m_gui->Run();

        s_KVDataSelection chosen;
        chosen.included << DataInfoToStruct(kvscan::Record(m_tree).get());
        core->GetBehaviorSelection()->SetSelectionMode(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, KVSELECT_MANUAL);
        core->GetBehaviorSelection()->SetManualSelection(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, chosen);
        ASSERT_TRUE(StartCore());
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Uploaded() >= kTree.size(); }, kLongMs))
            << Uploaded() << " of " << kTree.size() << " uploaded";

        // What the tile's options store: every file of the category.
        C_KVBackupCategoryConf* files = m_controller->m_categoryConf.value(KVCATEGORY_FILES);
        ASSERT_NE(files, nullptr);
        files->SetAutoManualMode(KVSELECT_AUTOMATIC);
        files->Save();
        m_gui->GetBehaviorManager()->SetState(KVGUISTATE_RESTORE);
        ASSERT_TRUE(m_view->isVisible());
        ASSERT_TRUE(m_view->RestoreButton()->isEnabled());
    }
    int Uploaded() const { return kvtest::UploadsReported(*m_recorder); }

    // The report of the run is read, shot and closed; its folder link is clicked when it shows.
    void ExpectReport(const QString& shot)
    {
        m_hand.Then<C_KVBackupRestoreFinishedDlg>([this, shot](C_KVBackupRestoreFinishedDlg& dialog) {
            m_report.heading = dialog.TitleLabel()->text();
            m_report.restored = dialog.RestoredValue()->text();
            m_report.present = dialog.PresentLabel()->text() + " " + dialog.PresentValue()->text();
            m_report.offersFolder = dialog.ShowFilesLink()->isVisible();
            EXPECT_TRUE(kvtest::SaveShot(dialog, shot));
            if (m_report.offersFolder)
                QTest::mouseClick(dialog.ShowFilesLink(), Qt::LeftButton);
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
    }
    // Clicks "Restore now", shoots the window once the first item is listed, and waits until the run
    // ended, every modal step was taken and the tab is idle again.
    void RunRestore(const QString& midRunShot, const std::function<void()>& afterClick = {})
    {
        const int ended = m_recorder->Count(CMD_TOOL_RESTORE_ENDED);
        QTest::mouseClick(m_view->RestoreButton(), Qt::LeftButton);
        if (afterClick)
            afterClick();
        if (!midRunShot.isEmpty()) {
            ASSERT_TRUE(kvtest::WaitUntil(
                [&] {
                    for (const s_KVRestoreLogEntry& entry : m_view->Log()->Entries())
                        if (entry.state != KVRESTORESTATE_INFO)
                            return true;
                    return false;
                },
                kLongMs));
            EXPECT_TRUE(kvtest::SaveShot(*m_gui, midRunShot));
        }
        ASSERT_TRUE(kvtest::WaitUntil(
            [&] {
                return m_recorder->Count(CMD_TOOL_RESTORE_ENDED) > ended && m_hand.Done()
                    && !m_view->IsRestoreRunning();
            },
            kLongMs))
            << "steps left: " << !m_hand.Done();
    }
    // The size text of each item row, by the name it shows.
    QMap<QString, QString> RowSizes() const
    {
        QMap<QString, QString> sizes;
        QTableWidget* table = m_view->Log()->Table();
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableWidgetItem* name = table->item(row, 0);
            QTableWidgetItem* size = table->item(row, 2);
            QTableWidgetItem* state = table->item(row, 3);
            if (name && size && state && !state->text().isEmpty())
                sizes.insert(name->text(), size->text());
        }
        return sizes;
    }
    // The state of each item row, by the name it shows.
    QMap<QString, QString> Rows() const
    {
        QMap<QString, QString> rows;
        QTableWidget* table = m_view->Log()->Table();
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableWidgetItem* name = table->item(row, 0);
            QTableWidgetItem* state = table->item(row, 3);
            if (name && state && !state->text().isEmpty())
                rows.insert(name->text(), state->text());
        }
        return rows;
    }
    // The run's log file, line by line, each checked against its form: the start line, one line per
    // item, the end line and the summary, every line ended by one line feed.
    QList<s_LogLine> ReadLog(const QString& end)
    {
        QList<s_LogLine> lines;
        const QString path = m_view->Log()->LogFilePath();
        const QDateTime start = m_view->Log()->RunStart();
        EXPECT_EQ(path,
            m_centre->GetUserPath() + "Activity Logs/" + start.toString("yyyy/yyyy-MM/") + "Restore "
                + start.toString("yyyy-MM-dd hh") + "h" + start.toString("mm") + ".log");
        const QByteArray bytes = kvcentre::ReadFile(path);
        EXPECT_TRUE(bytes.endsWith('\n'));
        EXPECT_FALSE(bytes.contains('\r'));
        const QString date = QStringLiteral("\\d{4}-\\d{2}-\\d{1,2} \\d{2}:\\d{2}");
        const QRegularExpression started("^" + date + " : Recovery started$");
        const QRegularExpression item("^" + date
            + "  =>  (.+)    Duration : (\\d+h)?(\\d+m)?\\d+s    File size = ([^ ]+ [^ ]+)    File name = (.+)$");
        const QRegularExpression ended("^" + date + " : " + QRegularExpression::escape(end) + "$");
        const QRegularExpression summary("^" + date + " => Restoration ended\\. Duration : \\d+h\\d+m\\d+s$");
        QStringList text = QString::fromUtf8(bytes).split('\n');
        text.removeLast();
        for (int i = 0; i < text.size(); ++i) {
            const QString& line = text.at(i);
            QRegularExpressionMatch match;
            if (i == 0) {
                EXPECT_TRUE(started.match(line).hasMatch()) << line.toStdString();
                lines << s_LogLine { "start", {}, {}, {} };
            } else if (i == text.size() - 2) {
                EXPECT_TRUE(ended.match(line).hasMatch()) << line.toStdString();
                lines << s_LogLine { "end", {}, {}, {} };
            } else if (i == text.size() - 1) {
                EXPECT_TRUE(summary.match(line).hasMatch()) << line.toStdString();
                lines << s_LogLine { "summary", {}, {}, {} };
            } else if ((match = item.match(line)).hasMatch()) {
                lines << s_LogLine { "item", match.captured(1), match.captured(5), match.captured(4) };
            } else {
                ADD_FAILURE() << "not an item line: " << line.toStdString();
            }
        }
        EXPECT_GE(lines.size(), 3);
        return lines;
    }
    // The items of the log: name to state.
    static QMap<QString, QString> Items(const QList<s_LogLine>& lines)
    {
        QMap<QString, QString> items;
        for (const s_LogLine& line : lines)
            if (line.kind == "item")
                items.insert(line.name, line.state);
        return items;
    }
    // The names the tab and its log give the tree's files.
    QString Shown(const QString& relative) const { return (m_tree + relative).mid(1); }
    // The user's size of a file of the tree and of the whole tree.
    static quint64 SizeOf(const QString& relative)
    {
        for (const s_File& file : kTree)
            if (file.relative == relative)
                return quint64(file.bytes.size());
        return 0;
    }
    static quint64 TreeSize()
    {
        quint64 total = 0;
        for (const s_File& file : kTree)
            total += quint64(file.bytes.size());
        return total;
    }

    QString m_tree;
    C_KVTranslator* m_translator = nullptr;
    C_KVBackupRestorePanelBehavior* m_controller = nullptr;
    C_KVBackupRestorePanel* m_view = nullptr;
    C_ModalHand m_hand;
    s_Report m_report;
    QList<int> m_percents;
    kvshell::C_KVRecordingOpener m_opener;
};

// Two files deleted here come back to their places with their bytes and dates; the two left are
// already there. A clean run puts the choices back.
TEST_F(RestoreTabEngine, ToTheOriginalPlacesTwoDeletedFilesComeBackAsTheyWere)
{
    BackUpTheTree();
    ASSERT_FALSE(HasFatalFailure());
    // The Backup tab wrote a line for each upload into the day's backup log.
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString file = m_centre->GetUserPath() + "Activity Logs/" + now.toString("yyyy/yyyy-MM/")
            + "Backup Activity " + now.toString("yyyy-MM-dd") + ".log";
        ASSERT_TRUE(kvtest::WaitUntil([&] { return kvcentre::ReadFile(file).count('\n') >= kTree.size(); }, kLongMs));
        const QRegularExpression added("^\\d{4}-\\d{2}-\\d{1,2} \\d{2}:\\d{2}  =>  Added    Duration : "
                                       "(\\d+h)?(\\d+m)?\\d+s    File size = [^ ]+ [^ ]+    File name = (.+)$");
        QStringList names;
        for (const QString& line : QString::fromUtf8(kvcentre::ReadFile(file)).split('\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = added.match(line);
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            names << QFileInfo(match.captured(3)).fileName();
        }
        names.sort();
        EXPECT_EQ(names, QStringList({ "a.txt", "b.txt", "c.txt", "d.bin" }));
    }
    ASSERT_TRUE(QFile::remove(m_tree + "a.txt"));
    ASSERT_TRUE(QFile::remove(m_tree + "sub/c.txt"));
    EXPECT_EQ(m_view->DestinationValue()->text(), "Original locations");
    ExpectReport("restore_engine_origin_report");
    // The user turns to the Backup tab at once; the run's start brings the Restore tab to the front.
    RunRestore("restore_engine_origin_midrun", [this] {
        QTest::mouseClick(m_gui->GetMainPanel()->TabButton(KVGUISTATE_BACKUP), Qt::LeftButton);
        EXPECT_EQ(m_gui->GetBehaviorManager()->GetState(), KVGUISTATE_BACKUP);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_gui->GetBehaviorManager()->GetState(), KVGUISTATE_RESTORE);

    for (const s_File& file : kTree) {
        EXPECT_EQ(kvcentre::ReadFile(m_tree + file.relative), file.bytes) << file.relative.toStdString();
        EXPECT_EQ(DateOf(m_tree + file.relative), file.date) << file.relative.toStdString();
    }
    const QMap<QString, QString> expected { { Shown("a.txt"), "Restored" }, { Shown("sub/c.txt"), "Restored" },
        { Shown("b.txt"), "Already restored" }, { Shown("sub/d.bin"), "Already restored" } };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(m_report.heading, "Your files have been restored");
    EXPECT_FALSE(m_report.offersFolder);
    const QList<s_LogLine> log = ReadLog("Recovery ended");
    EXPECT_EQ(Items(log), expected);
    EXPECT_EQ(log.size(), 4 + 3);

    // Every figure is the user's size, not that of the enciphered copy the service holds: the
    // engine's item announcements and counters, the rows, the log file and the report agree.
    QMap<QString, QString> sizes;
    for (const s_File& file : kTree)
        sizes.insert(Shown(file.relative), SizeToString(quint64(file.bytes.size()), KVSIZE_DIGIT_3));
    EXPECT_EQ(RowSizes(), sizes);
    QMap<QString, QString> logged;
    for (const s_LogLine& line : log)
        if (line.kind == "item")
            logged.insert(line.name, line.size);
    EXPECT_EQ(logged, sizes);
    QMap<QString, quint64> announced;
    for (const auto& start : m_recorder->Received(CMD_TOOL_RESTORE_FILE_START))
        announced.insert(QFileInfo(start.texts.value(0)).fileName(), start.numbers.value(0));
    EXPECT_EQ(announced,
        (QMap<QString, quint64> { { "a.txt", SizeOf("a.txt") }, { "b.txt", SizeOf("b.txt") },
            { "c.txt", SizeOf("sub/c.txt") }, { "d.bin", SizeOf("sub/d.bin") } }));
    const auto last = m_recorder->Received(CMD_TOOL_RESTORE_PROGRESS).last();
    EXPECT_EQ(last.numbers, (QVector<uint64_t> { TreeSize(), TreeSize(), 4, 4 }));
    EXPECT_EQ(m_controller->GetRestoreCurrentSize(), TreeSize());
    EXPECT_EQ(m_controller->GetRestoreTotalSize(), TreeSize());
    ASSERT_FALSE(m_percents.isEmpty());
    EXPECT_EQ(m_percents.last(), 100) << "the bytes done reach the total";
    for (int percent : qAsConst(m_percents))
        EXPECT_LE(percent, 100);
    EXPECT_EQ(m_report.restored, kvrestore::FigureLine(2, SizeOf("a.txt") + SizeOf("sub/c.txt")));
    EXPECT_EQ(m_report.present, "Already restored: " + kvrestore::FigureLine(2, SizeOf("b.txt") + SizeOf("sub/d.bin")));

    // A clean run: nothing chosen any more, back to the original places, the button off.
    for (C_KVBackupCategoryConf* mirror : m_controller->m_categoryConf)
        EXPECT_EQ(mirror->GetAutoManualMode(), e_KVBackupAutoManualMode(0));
    EXPECT_FALSE(m_view->RestoreButton()->isEnabled());
    EXPECT_EQ(Setting("restore_origin"), "1");
}

// Into a folder chosen in the options dialog with "Never overwrite local files": the file already
// there is kept and reported, the others land below the folder, and the report offers the folder.
TEST_F(RestoreTabEngine, IntoAChosenFolderAnExistingFileIsKeptAndTheReportOffersTheFolder)
{
    BackUpTheTree();
    ASSERT_FALSE(HasFatalFailure());
    const QString folder = m_home.Sub("restored here");
    const QString below = folder + m_tree;
    ASSERT_TRUE(kvcentre::WriteFile(below + "b.txt", "mine, to be kept"));
    kvrestore::SetFolderChooser([&](QWidget*, const QString&, const QString&) { return folder; });
    m_hand.Then<C_KVBackupRestoreConfDlg>([](C_KVBackupRestoreConfDlg& dialog) {
        ClickRadio(dialog.CustomRadio());
        QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
        ClickRadio(dialog.RuleRadio(2));
        EXPECT_TRUE(kvtest::SaveShot(dialog, "restore_engine_folder_options"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(m_view->ConfigureButton(), Qt::LeftButton);
    ASSERT_TRUE(m_hand.Done());
    EXPECT_EQ(m_view->DestinationValue()->text(), folder.size() > 50 ? folder.left(47) + "..." : folder);
    EXPECT_EQ(m_view->RuleValue()->text(), "Never overwrite local files");

    ExpectReport("restore_engine_folder_report");
    RunRestore("restore_engine_folder_midrun");
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(kvcentre::ReadFile(below + "b.txt"), "mine, to be kept");
    for (const s_File& file : kTree) {
        if (file.relative != "b.txt") {
            EXPECT_EQ(kvcentre::ReadFile(below + file.relative), file.bytes) << file.relative.toStdString();
            EXPECT_EQ(DateOf(below + file.relative), file.date) << file.relative.toStdString();
        }
    }
    const QMap<QString, QString> expected { { Shown("a.txt"), "Restored" }, { Shown("sub/c.txt"), "Restored" },
        { Shown("sub/d.bin"), "Restored" }, { Shown("b.txt"), "Already restored" } };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(m_report.heading, "Your files have been restored");
    EXPECT_TRUE(m_report.present.startsWith("Already restored: 1 file, ")) << m_report.present.toStdString();
    EXPECT_TRUE(m_report.offersFolder) << "the folder is taken before the clean run resets it";
    EXPECT_EQ(m_opener.opened, QStringList({ folder }));
    EXPECT_EQ(Items(ReadLog("Recovery ended")), expected);
    EXPECT_EQ(m_view->DestinationValue()->text(), "Original locations");
}

// The service holds the first download; the user stops from the stop dialog: the run ends
// cancelled, the interrupted item reads "User canceled", and the choices stay for another try.
TEST_F(RestoreTabEngine, StoppedHalfWayTheInterruptedItemIsMarkedUserCanceled)
{
    BackUpTheTree();
    ASSERT_FALSE(HasFatalFailure());
    for (const s_File& file : kTree)
        ASSERT_TRUE(QFile::remove(m_tree + file.relative));
    ASSERT_TRUE(m_standin.SetFault("get", { { "stall_ms", "120000" } }));

    m_hand.Then<C_KVBackupRestoreCancelDlg>([](C_KVBackupRestoreCancelDlg& dialog) {
        // Nothing is done yet: the whole tree, in the user's sizes, is left.
        EXPECT_EQ(dialog.RestoredValue()->text(), kvrestore::FigureLine(0, 0));
        EXPECT_EQ(dialog.RemainingValue()->text(), kvrestore::FigureLine(int(kTree.size()), TreeSize()));
        EXPECT_TRUE(kvtest::SaveShot(dialog, "restore_engine_stop_dialog"));
        QTest::mouseClick(dialog.StopButton(), Qt::LeftButton);
    });
    ExpectReport("restore_engine_canceled_report");
    QTest::mouseClick(m_view->RestoreButton(), Qt::LeftButton);
    // Half-way: the first item is on its way and the service holds it.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            const auto& entries = m_view->Log()->Entries();
            return !entries.isEmpty() && entries.last().state == KVRESTORESTATE_DOWNLOADING;
        },
        kLongMs));
    EXPECT_TRUE(kvtest::SaveShot(*m_gui, "restore_engine_stop_midrun"));
    EXPECT_EQ(m_gui->GetMainPanel()->FooterText(), "Recovery in progress");
    EXPECT_EQ(m_gui->GetMainPanel()->AnimState(), 2);
    const QString interrupted = m_view->Log()->Entries().last().name;
    QTest::mouseClick(m_view->RestoreButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_hand.Done() && !m_view->IsRestoreRunning(); }, kLongMs));
    ASSERT_TRUE(m_standin.ClearFaults());

    EXPECT_EQ(m_gui->GetMainPanel()->FooterText(), "Monitoring files");
    EXPECT_EQ(m_gui->GetMainPanel()->AnimState(), 0);
    EXPECT_EQ(m_report.heading, "Restoring canceled");
    EXPECT_EQ(m_report.restored, kvrestore::FigureLine(0, 0)) << "the interrupted item is not counted";
    EXPECT_EQ(Rows(), (QMap<QString, QString> { { interrupted, "Canceled" } }));
    EXPECT_EQ(m_view->Log()->Table()->item(0, 0)->text(), "Recovery canceled");
    for (const s_File& file : kTree)
        EXPECT_FALSE(QFileInfo::exists(m_tree + file.relative)) << file.relative.toStdString();
    const QList<s_LogLine> log = ReadLog("Recovery canceled");
    EXPECT_EQ(Items(log), (QMap<QString, QString> { { interrupted, "Canceled" } }));
    EXPECT_EQ(m_controller->m_categoryConf.value(KVCATEGORY_FILES)->GetAutoManualMode(), KVSELECT_AUTOMATIC);
    EXPECT_TRUE(m_view->RestoreButton()->isEnabled());
}

// A drive of the original places is missing: the tab asks, "Yes" opens the chooser, and the files
// land below the folder chosen there.
TEST_F(RestoreTabEngine, AMissingDriveIsAnsweredWithAFolderFromTheChooser)
{
    BackUpTheTree();
    ASSERT_FALSE(HasFatalFailure());
    const QString folder = m_home.Sub("instead");
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList chooserTitles;
    kvrestore::SetFolderChooser([&](QWidget*, const QString& title, const QString&) {
        chooserTitles << title;
        return folder;
    });
    KVSetMissingDriveForTest("/Volumes/Backup Disk");
    QStringList question;
    m_hand.Then<C_KVMessageBox>([&](C_KVMessageBox& box) {
        question = Texts(box);
        EXPECT_TRUE(kvtest::SaveShot(box, "restore_engine_drive_absent"));
        QTest::mouseClick(box.Buttons().at(0), Qt::LeftButton);
    });
    ExpectReport("restore_engine_drive_report");
    // Turned to the Settings tab at once, the user stays there when the run starts.
    RunRestore(QString(), [this] {
        QTest::mouseClick(m_gui->GetMainPanel()->TabButton(KVGUISTATE_CONFIG), Qt::LeftButton);
        EXPECT_EQ(m_gui->GetBehaviorManager()->GetState(), KVGUISTATE_CONFIG);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(m_gui->GetBehaviorManager()->GetState(), KVGUISTATE_CONFIG);

    EXPECT_EQ(question,
        QStringList({ "<b>Restoration problem</b>\n", "Drive absent\n",
            "Some data cannot be restored to original path (/Volumes/Backup Disk)\n\n"
            "Do you want to restore in another directory ?" }));
    EXPECT_EQ(chooserTitles, QStringList({ "Choose a restoring directory" }));
    for (const s_File& file : kTree) {
        EXPECT_EQ(kvcentre::ReadFile(folder + m_tree + file.relative), file.bytes) << file.relative.toStdString();
        EXPECT_EQ(DateOf(folder + m_tree + file.relative), file.date) << file.relative.toStdString();
    }
    EXPECT_EQ(m_report.heading, "Your files have been restored");
    QMap<QString, QString> expected;
    for (const s_File& file : kTree)
        expected.insert(Shown(file.relative), "Restored");
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Items(ReadLog("Recovery ended")), expected);
}

// The engine's questions on their way from the restore action to the open box and back: each is
// answered by a click, the close-program question also by its countdown (on a short second), and the
// notice about mail clients this computer lacks lets the restore go on.
TEST_F(RestoreTabEngine, TheEnginesQuestionsAreAnsweredFromTheOpenBox)
{
    Build();
    ASSERT_FALSE(HasFatalFailure());
    C_KVBackupRestorePanel view;
    C_KVBackupRestorePanelBehavior controller;
    view.m_behavior = &controller;
    controller.m_panel = &view;
    view.resize(740, 474);
    view.Init(nullptr);
    // The tiles give back the mirrors they were handed before the controller goes.
    const std::unique_ptr<C_KVBackupRestorePanel, void (*)(C_KVBackupRestorePanel*)> shut(
        &view, [](C_KVBackupRestorePanel* panel) { panel->Shut(); });
    ASSERT_TRUE(controller.Init()) << "connected to the engine's Restore behaviour";
    QStringList chooser;
    kvrestore::SetFolderChooser([&](QWidget*, const QString& title, const QString&) {
        chooser << title;
        return QString();
    });

    const struct {
        uint32_t ask;
        QStringList texts;
        int press; // -1: left to its countdown
        QString shot;
        QStringList shown;
        QString answer;
    } cases[] = {
        { CMD_TOOL_ASK_LOW_SPACE_CONTINUE, {}, 0, "restore_engine_question_low_space",
            { "<b>Restoration problem</b>\n", "Low space\n",
                "Your drive has very low space.\n\nYou should free space." },
            "false" },
        { CMD_TOOL_ASK_LOW_SPACE_CONTINUE, {}, 1, "", {}, "true" },
        { CMD_TOOL_ASK_CLOSE_FIREFOX, {}, -1, "", {}, "true" },
        { CMD_TOOL_ASK_FOR_MAILER_RESTORATION, { "Other Mail" }, 0, "restore_engine_question_no_mailer", {}, "true" },
        { CMD_TOOL_ASK_FOR_MAILER_RESTORATION, { "Mac Mail", "Other Mail" }, 0, "restore_engine_question_mailers", {},
            "false" },
        { CMD_TOOL_ASK_FOR_MAILER_RESTORATION, { "Mac Mail", "Other Mail" }, 1, "", {}, "true" },
        { CMD_TOOL_ASK_FOR_PATH, { "/Volumes/Photos" }, 1, "", {}, "\"\"" },
    };
    int boxes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ask) + " " + c.texts.join(",").toStdString() + " " + std::to_string(c.press));
        C_KVBackupRestoreQuestions::SetCountdownTick(c.press < 0 ? 1 : 1000);
        QStringList shown;
        const int press = c.press;
        const QString shot = c.shot;
        m_hand.Then<C_KVMessageBox>([&shown, &boxes, press, shot](C_KVMessageBox& box) {
            ++boxes;
            shown = Texts(box);
            if (!shot.isEmpty()) {
                EXPECT_TRUE(kvtest::SaveShot(box, shot));
            }
            if (press < 0) {
                ASSERT_NE(box.CountdownLabel(), nullptr);
                EXPECT_TRUE(box.CountdownLabel()->text().startsWith("Closing in "));
                return;
            }
            ASSERT_LT(press, box.Buttons().size());
            QTest::mouseClick(box.Buttons().at(press), Qt::LeftButton);
        });
        C_Asker asker(c.ask, c.ask + 1, c.texts);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return asker.Done(); }, 60000));
        EXPECT_EQ(asker.Answer(), c.answer);
        EXPECT_TRUE(m_hand.Done());
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shown, c.shown);
        }
    }
    EXPECT_EQ(boxes, 7);
    EXPECT_EQ(chooser, QStringList()) << "No opens no chooser";
    C_KVBackupRestoreQuestions::SetCountdownTick(1000);
}

} // namespace
