// Every text a user reads fits its room: the window over a real engine with the shipped skin, its
// three tabs with a restore under way and its dialogs, in English, in French and in a pseudo-locale
// whose every text is 40 % longer. A cut text or two overlapping widgets fail the shipped locales;
// the pseudo-locale's cut texts are listed as warnings. Each panel is shot to screenshots/texts-*.
#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/KVBridgeRecords.h"
#include "gui/backup/C_KVBackupBrowseTreeDlg.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupCleanupDlg.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupOptDlg.h"
#include "gui/backup/C_KVBackupRestoreCancelDlg.h"
#include "gui/backup/C_KVBackupRestoreConfDlg.h"
#include "gui/backup/C_KVBackupRestoreFinishedDlg.h"
#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/backup/C_KVBackupWarningDlg.h"
#include "gui/custo/C_KVTranslator.h"
#include "gui/install/C_KVBackupChangePassword.h"
#include "gui/install/C_KVBackupInstallOkDlg.h"
#include "gui/install/C_KVBackupLoginDlg.h"
#include "gui/install/C_KVBackupLostPasswordDlg.h"
#include "gui/install/C_KVBackupOptionsDlg.h"
#include "gui/install/C_KVBackupSecretQuestionAskDlg.h"
#include "gui/install/C_KVBackupSecretQuestionEMailDlg.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "tests/gui/backup/KVTabEngineKit.h"
#include "tests/gui/backup/KVTextFitKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVShippedSkin.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVWaitUntil.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <iostream>

namespace {

const QString kLogin = QStringLiteral("texts@example.org");
const QString kPassword = QStringLiteral("texts-pass1");
const QString kPseudo = QStringLiteral("pseudo");

// A path as deep as users keep them, with a long file name.
const QString kLongPath
    = QStringLiteral("home/user/Documents/Projects/2026/Customer reports/Quarterly summaries/annual-review.txt");

// Every text of the English layer 40 % longer, as a longer language would read; what "%1" or "%n"
// stands for stays, so that the texts still fill in.
QByteArray Lengthened(const QByteArray& entries)
{
    QString text = QString::fromUtf8(entries);
    static const QRegularExpression value(
        QStringLiteral(R"re(("name": "IDTS_[^\n]*?"value": )(.*)(\},?)$)re"), QRegularExpression::MultilineOption);
    static const QRegularExpression quoted(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QString out;
    int last = 0;
    for (auto match = value.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch entry = match.next();
        QString body = entry.captured(2);
        QString longer;
        int at = 0;
        for (auto piece = quoted.globalMatch(body); piece.hasNext();) {
            const QRegularExpressionMatch string = piece.next();
            const QString inner = string.captured(1);
            const int extra = (inner.size() * 2 + 4) / 5;
            longer += body.mid(at, string.capturedStart() - at) + '"' + inner
                + QStringLiteral("ēxtřā").repeated(extra / 5 + 1).left(extra) + '"';
            at = string.capturedEnd();
        }
        longer += body.mid(at);
        out += text.mid(last, entry.capturedStart(2) - last) + longer;
        last = entry.capturedEnd(2);
    }
    out += text.mid(last);
    return out.toUtf8();
}

class TextsFitTest : public kvtabs::TabEngineTest, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        TabEngineTest::SetUp();
        m_translator = new C_KVTranslator(qApp);
        qApp->installTranslator(m_translator);
    }
    void TearDown() override
    {
        for (const kvfit::s_Finding& path : m_fit.m_paths)
            std::cout << "shortened path: " << path.Line().toStdString() << std::endl;
        qApp->removeTranslator(m_translator);
        delete m_translator;
        TabEngineTest::TearDown();
    }

    QString Locale() const { return GetParam() == kPseudo ? QStringLiteral("en_GB") : GetParam(); }
    // The shipped skin, or for the pseudo-locale its copy with the English texts lengthened in the
    // layer read after the shipped one.
    QString Skin()
    {
        if (GetParam() != kPseudo)
            return QStringLiteral(":/");
        const QString tree = m_home.Path() + "/pseudo/";
        EXPECT_TRUE(kvtest::CopyShippedSkin(tree));
        QFile english(QStringLiteral(":/All/All/translation.ini"));
        EXPECT_TRUE(english.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kvcentre::WriteFile(tree + "Mac/All/translation.ini", Lengthened(english.readAll())));
        return tree;
    }

    void Open()
    {
        SeedAccount(kLogin, kPassword);
        ASSERT_TRUE(Init({}));
        BuildWindow(Locale(), Skin());
        ASSERT_FALSE(HasFatalFailure());
        m_gui->show();
        m_gui->Run();
        // The account's figures from the service: the header shows its quota pie beside the window's corner.
        QWidget* pie = m_gui->GetMainPanel()->findChild<QWidget*>(QStringLiteral("IDPIE_MAINPANEL"));
        ASSERT_NE(pie, nullptr);
        ASSERT_TRUE(StartCore());
        ASSERT_TRUE(kvtest::WaitUntil(
            [&] {
                if (pie->isVisible())
                    return true;
                GetKVBehaviorManager()->GetBehaviorAccountInfo()->AskAccountInfo();
                return false;
            },
            60000));
    }

    // The panel's texts checked and the panel shot.
    void Look(QWidget* window, const QString& panel)
    {
        QCoreApplication::processEvents();
        kvfit::C_KVTextFit fit(panel + " (" + GetParam() + ")");
        fit.Walk(window);
        m_fit.m_cuts << fit.m_cuts;
        m_fit.m_overlaps << fit.m_overlaps;
        m_fit.m_paths << fit.m_paths;
        EXPECT_TRUE(kvtest::SaveShot(*window, "texts-" + GetParam() + "-" + panel));
    }
    void ShowTab(E_KVBackupGUIState state, const QString& panel)
    {
        m_gui->GetBehaviorManager()->SetState(state);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->GetBehaviorManager()->GetState() == state; }, 30000));
        Look(m_gui, panel);
    }
    void LookAtDialog(QDialog& dialog, const QString& panel)
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        Look(&dialog, panel);
        dialog.close();
    }

    // A restore under way: a row of every status text, the running one last, with long paths.
    void FillRestoreLog(C_KVBackupRestorePanel* view)
    {
        C_KVBackupRestoreLog* log = view->Log();
        ASSERT_NE(log, nullptr);
        const QList<e_KVBackupRestoreState> states { KVRESTORESTATE_RESTORED, KVRESTORESTATE_PRESENT,
            KVRESTORESTATE_ERROR, KVRESTORESTATE_CANCELED };
        for (int i = 0; i < states.size(); ++i) {
            const QString name = "/" + QString(kLongPath).insert(kLongPath.size() - 4, QString::number(i));
            log->AddLogLine(name, 1023ull << (10 * i), KVRESTORESTATE_DOWNLOADING, 0);
            log->ChgLogLineState(name.mid(1), states.at(i), true, false);
        }
        log->AddLogLine("/home/user/a.txt", 12, KVRESTORESTATE_DOWNLOADING, 0);
        log->AddLogLine("/" + kLongPath, 999ull << 30, KVRESTORESTATE_DOWNLOADING, 0);
        QMetaObject::invokeMethod(view, "ShowLogClicked");
    }

    // The dialogs the tabs, the settings and the log-in open.
    void LookAtOtherDialogs(C_KVBackupSavePanelBehavior* save, C_KVBackupRestorePanelBehavior* restore)
    {
        C_KVBackupBrowseTreeDlg browse(m_gui, m_gui);
        LookAtDialog(browse, "files-in-backup");
        C_KVBackupRestoreConfDlg destination(m_gui, m_gui, restore->GetRestoreConf());
        LookAtDialog(destination, "restore-destination");
        C_KVBackupCleanupDlg cleanup(nullptr, m_gui, save);
        LookAtDialog(cleanup, "cleanup");
        C_KVBackupOptionsDlg options(m_gui, m_gui);
        LookAtDialog(options, "account-options");
        C_KVBackupChangePassword password(m_gui, m_gui);
        LookAtDialog(password, "change-password");
        QString email = kLogin;
        C_KVBackupLostPasswordDlg lost(m_gui, m_gui, &email);
        LookAtDialog(lost, "lost-password");
        C_KVBackupSecretQuestionAskDlg question(m_gui, 1, QStringLiteral("What was the name of your first pet?"));
        LookAtDialog(question, "secret-question");
        C_KVBackupSecretQuestionEMailDlg mail(m_gui);
        LookAtDialog(mail, "secret-question-mail");
        C_KVBackupInstallOkDlg installed(m_gui, m_gui);
        LookAtDialog(installed, "installed");
        s_KVLoginInfo login;
        login.login = kLogin;
        C_KVBackupLoginDlg relogin(m_gui, m_gui, &login);
        LookAtDialog(relogin, "log-in");
    }

    void Verdict()
    {
        QStringList cuts;
        for (const kvfit::s_Finding& cut : m_fit.m_cuts)
            cuts << cut.Line();
        QStringList overlaps;
        for (const kvfit::s_Finding& overlap : m_fit.m_overlaps)
            overlaps << overlap.Line();
        if (GetParam() == kPseudo) {
            for (const QString& cut : cuts)
                std::cout << "warning: too long in a longer language: " << cut.toStdString() << std::endl;
        } else {
            EXPECT_TRUE(cuts.isEmpty()) << cuts.join("\n").toStdString();
        }
        EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join("\n").toStdString();
    }

    C_KVTranslator* m_translator = nullptr;
    kvfit::C_KVTextFit m_fit { QString() };
};

TEST_P(TextsFitTest, EveryPanelAndDialogShowsItsTextsWhole)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    C_KVBackupBehaviorManager* manager = m_gui->GetBehaviorManager();
    auto* save = dynamic_cast<C_KVBackupSavePanelBehavior*>(manager->GetBehaviorByType(KVGUITYPE_SAVE));
    auto* restore = dynamic_cast<C_KVBackupRestorePanelBehavior*>(manager->GetBehaviorByType(KVGUITYPE_RESTORE));
    ASSERT_NE(save, nullptr);
    ASSERT_NE(restore, nullptr);
    auto* restoreView = dynamic_cast<C_KVBackupRestorePanel*>(restore->m_panel);
    ASSERT_NE(restoreView, nullptr);

    ShowTab(KVGUISTATE_BACKUP, "backup");
    // Large counts on every tile, a single file on the first.
    for (int category = 0; category < KVCATEGORY_COUNT; ++category)
        if (C_KVBackupEltPanel* tile = save->View()->GetSaveEltPanel(e_KVBackupCategory(category)))
            tile->SetNumberAndSize(category == 0 ? 1 : 1234567, 999ull << (10 * (category % 4)));
    Look(m_gui, "backup-counted");
    ShowTab(KVGUISTATE_CONFIG, "settings");
    ShowTab(KVGUISTATE_RESTORE, "restore");
    FillRestoreLog(restoreView);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return restoreView->LogPanel()->isVisible(); }, 30000));
    Look(m_gui, "restore-log");

    const QString logFile = m_home.Path() + "/" + kLongPath;
    C_KVBackupRestoreFinishedDlg finished(
        m_gui, m_gui, 5ull << 30, 123456, 1, 4096, 0, 0, m_home.Path(), logFile, false);
    LookAtDialog(finished, "report");
    C_KVBackupRestoreFinishedDlg cancelled(m_gui, m_gui, 0, 0, 0, 0, 1, 12, QString(), logFile, true);
    LookAtDialog(cancelled, "report-cancelled");
    C_KVBackupRestoreCancelDlg stop(m_gui, m_gui, 1, 1, 999ull << 30, 1234567, 2, 2048, 1, 1, logFile);
    LookAtDialog(stop, "stop");
    C_KVBackupWarningDlg warning(m_gui, m_gui, 10ull << 30, 10ull << 30, 0, 999ull << 20, 0);
    LookAtDialog(warning, "quota-warning");
    for (e_KVBackupCategory category : { KVCATEGORY_FILES, KVCATEGORY_MAIL }) {
        C_KVBackupCategoryConf* backupConf = save->m_categoryConf.value(category);
        ASSERT_NE(backupConf, nullptr);
        C_KVBackupOptDlg backupOptions(m_gui, m_gui, save, backupConf);
        LookAtDialog(backupOptions, QString("backup-options-%1").arg(category));
        C_KVBackupCategoryConf* restoreConf = restore->m_categoryConf.value(category);
        ASSERT_NE(restoreConf, nullptr);
        C_KVBackupOptDlg restoreOptions(m_gui, m_gui, restore, restoreConf);
        LookAtDialog(restoreOptions, QString("restore-options-%1").arg(category));
    }
    LookAtOtherDialogs(save, restore);
    ShowTab(KVGUISTATE_INSTALL, "wizard");
    Verdict();
}

INSTANTIATE_TEST_SUITE_P(Locales, TextsFitTest,
    ::testing::Values(QStringLiteral("en_GB"), QStringLiteral("fr_FR"), kPseudo),
    [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

// Counts read in the language's own forms.
TEST(TextsFit, CountsTakeTheFormOfTheirNumber)
{
    struct s_Case {
        QString locale;
        int n;
        QString files;
    };
    const QList<s_Case> cases { { "en_GB", 0, "0 files" }, { "en_GB", 1, "1 file" }, { "en_GB", 2, "2 files" },
        { "fr_FR", 0, "0 fichier" }, { "fr_FR", 1, "1 fichier" }, { "fr_FR", 2, "2 fichiers" } };
    ASSERT_TRUE(KVInstallWidgetsLayer());
    C_KVTempHome home;
    C_KVTestCentre access;
    C_KVTranslator translator(qApp);
    qApp->installTranslator(&translator);
    for (const s_Case& count : cases) {
        C_KVGUICenter centre;
        centre.SetCustomizable(true, ":/");
        ASSERT_TRUE(centre.LoadCusto(count.locale));
        EXPECT_EQ(QCoreApplication::translate("C_KVBackupEltPanel", "%n files", nullptr, count.n), count.files)
            << count.locale.toStdString();
        EXPECT_EQ(QCoreApplication::translate("C_KVBackupRestorePopup", "%n items", nullptr, count.n), count.files)
            << count.locale.toStdString();
    }
    qApp->removeTranslator(&translator);
}

} // namespace
