// Every text a user reads fits its room: the window over a real engine with the shipped skin, its
// three tabs with the upload log and a restore under way, its dialogs (the trees of saved files with
// rows, at their built size and larger) and the About box, in English, in French and in a
// pseudo-locale whose every text is 40 % longer. A cut text or two overlapping widgets fail the
// shipped locales; the pseudo-locale's cut texts are listed as warnings. In French, a text of the
// English skin that French does not share fails too. Each panel is shot to screenshots/texts-*.
#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/KVBridgeRecords.h"
#include "data/C_KVDataFileInfo.h"
#include "data/KVRecordDate.h"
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
#include "gui/backup/C_KVBackupSaveQueueElt.h"
#include "gui/backup/C_KVBackupWarningDlg.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/custo/C_KVTranslator.h"
#include "gui/install/C_KVBackupChangePassword.h"
#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/install/C_KVBackupInstallOkDlg.h"
#include "gui/install/C_KVBackupLoginDlg.h"
#include "gui/install/C_KVBackupLostPasswordDlg.h"
#include "gui/install/C_KVBackupOptionsDlg.h"
#include "gui/install/C_KVBackupSecretQuestionAskDlg.h"
#include "gui/install/C_KVBackupSecretQuestionEMailDlg.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/widgets/C_KVBackupTree.h"
#include "gui/widgets/C_KVDataInfoTree.h"
#include "gui/widgets/C_KVDataInfoTreeItem.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVPanel.h"
#include "tests/gui/backup/KVTabEngineKit.h"
#include "tests/gui/backup/KVTextFitKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVShippedSkin.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVWaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSizeGrip>
#include <QTest>
#include <QTimer>

#include <iostream>
#include <memory>
#include <vector>

namespace {

// Runs the whole window once per locale and measures the texts of each panel and dialog it can
// open. Open seeds an account, builds the window and waits for the account's figures; the tabs and
// dialogs are then filled with long or large values and passed to Look one after another. Look
// adds its findings to one shared collection, and Verdict judges that collection at the end, so it
// has to come after the last Look. The pseudo-locale is made by rewriting the English entries of a
// copied skin. A separate small test checks plural forms without a window.
const QString kLogin = QStringLiteral("texts@example.org");
const QString kPassword = QStringLiteral("texts-pass1");
// This is a test parameter and not a locale the skin knows: Locale and Skin translate it into
// English with a modified skin.
const QString kPseudo = QStringLiteral("pseudo");

// A path as deep as users keep them, with a long file name.
const QString kLongPath
    = QStringLiteral("home/user/Documents/Projects/2026/Customer reports/Quarterly summaries/annual-review.txt");

// Every text of the English layer 40 % longer, as a longer language would read; what "%1" or "%n"
// stands for stays, so that the texts still fill in.
QByteArray Lengthened(const QByteArray& entries)
{
    QString text = QString::fromUtf8(entries);
    // The first capture runs up to the value, the second is the value itself, and the third is the
    // closing brace with an optional comma. The dollar sign matches at each line end, so an entry
    // has to sit on one line to be found.
    static const QRegularExpression value(
        QStringLiteral(R"re(("name": "IDTS_[^\n]*?"value": )(.*)(\},?)$)re"), QRegularExpression::MultilineOption);
    // An escaped quote inside a text does not end the match, because a backslash is consumed
    // together with the character after it.
    static const QRegularExpression quoted(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QString out;
    // Marks how far the input has been copied to the output; everything between two values is
    // carried over unchanged.
    int last = 0;
    for (auto match = value.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch entry = match.next();
        QString body = entry.captured(2);
        QString longer;
        // Plays the same part within one value: the end of the last string already copied.
        int at = 0;
        // Each quoted string in the value is lengthened, so a value holding several of them grows
        // in each one.
        for (auto piece = quoted.globalMatch(body); piece.hasNext();) {
            const QRegularExpressionMatch string = piece.next();
            const QString inner = string.captured(1);
            // Two fifths of the length, rounded up: 10 characters get 4 more, 1 character gets 1,
            // and an empty text stays empty.
            const int extra = (inner.size() * 2 + 4) / 5;
            // The filler is five characters long, repeated once more than needed and cut to size:
            // 7 extra characters take two repeats cut to 7. It goes behind the text, so
            // placeholders and escapes inside it are not split.
            longer += body.mid(at, string.capturedStart() - at) + '"' + inner
                + QStringLiteral("ēxtřā").repeated(extra / 5 + 1).left(extra) + '"';
            at = string.capturedEnd();
        }
        // What follows the last string, such as a closing bracket, must be copied too or the entry
        // would no longer parse.
        longer += body.mid(at);
        out += text.mid(last, entry.capturedStart(2) - last) + longer;
        // Continuing from the end of the value leaves the closing brace to the next copy, or to
        // the final one after the loop.
        last = entry.capturedEnd(2);
    }
    out += text.mid(last);
    return out.toUtf8();
}

// The texts of a layer of the skin: each value of its "IDTS_" entries, each form of a count, and
// with names also the source texts the entries are named after.
QSet<QString> SkinTexts(const QString& file, bool names)
{
    QFile layer(file);
    // A layer that cannot be opened gives an empty set.
    if (!layer.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression value(
        QStringLiteral(R"re("name": "IDTS_[^\n]*?"value": (.*)\},?$)re"), QRegularExpression::MultilineOption);
    static const QRegularExpression quoted(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QSet<QString> texts;
    const QString entries = QString::fromUtf8(layer.readAll());
    static const QRegularExpression name(QStringLiteral(R"re("name": "IDTS_((?:[^"\\]|\\.)*)")re"));
    for (auto entry = value.globalMatch(entries); entry.hasNext();) {
        const QRegularExpressionMatch match = entry.next();
        // With names, the source text is appended as one more quoted string, so the loop below
        // extracts and unescapes it like the values.
        QString body = match.captured(1);
        if (names)
            body += " \"" + name.match(match.captured(0)).captured(1) + "\"";
        for (auto piece = quoted.globalMatch(body); piece.hasNext();) {
            QString text = piece.next().captured(1);
            // The file holds line breaks and quotes as two-character escapes. They are turned into
            // the real characters, because the set is compared with texts as widgets show them.
            text.replace(QLatin1String("\\n"), QLatin1String("\n")).replace(QLatin1String("\\\""), QLatin1String("\""));
            // Both sides of the later comparison are trimmed, so leading or trailing blanks do not
            // count as a difference.
            texts << text.trimmed();
        }
    }
    return texts;
}

// Holds one run for one locale: the translator, the findings gathered by every Look, and the
// upload entries the log shows. Its helpers use ASSERT and return void, so a failure ends just
// that helper; the test checks HasFatalFailure where going on would make no sense.
class TextsFitTest : public kvtabs::TabEngineTest, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        TabEngineTest::SetUp();
        m_translator = new C_KVTranslator(qApp);
        // The translator is installed before Open builds the window, so texts requested during
        // construction already pass through it.
        qApp->installTranslator(m_translator);
    }
    void TearDown() override
    {
        // Shortened paths are printed for information and do not fail the test. Being in TearDown,
        // the list also appears when the test stopped early.
        for (const kvfit::s_Finding& path : m_fit.m_paths)
            std::cout << "shortened path: " << path.Line().toStdString() << std::endl;
        qApp->removeTranslator(m_translator);
        delete m_translator;
        // The base class is torn down last, the reverse of SetUp.
        TabEngineTest::TearDown();
    }

    // The pseudo-locale loads the English locale; its difference lies entirely in the skin
    // returned below.
    QString Locale() const { return GetParam() == kPseudo ? QStringLiteral("en_GB") : GetParam(); }
    // The shipped skin, or for the pseudo-locale its copy with the English texts lengthened in the
    // layer read after the shipped one.
    QString Skin()
    {
        if (GetParam() != kPseudo)
            return QStringLiteral(":/");
        // The trailing slash matters, because file paths are appended to this string directly.
        const QString tree = m_home.Path() + "/pseudo/";
        // These are EXPECT checks because the function returns a string, and ASSERT works only in
        // functions returning void.
        EXPECT_TRUE(kvtest::CopyShippedSkin(tree));
        QFile english(QStringLiteral(":/All/All/translation.ini"));
        EXPECT_TRUE(english.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kvcentre::WriteFile(tree + "Mac/All/translation.ini", Lengthened(english.readAll())));
        return tree;
    }

    void Open()
    {
        // The account is seeded before the engine is initialised, and the window is built on the
        // running engine.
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
        // The request is repeated on every poll until the pie shows, so one sent before the core
        // can answer only costs another round.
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
        // Pending layout and paint events are handled first, so the widgets are measured at their
        // final geometry.
        QCoreApplication::processEvents();
        // Each look has its own checker, named after the panel and the locale, for example "backup
        // (fr_FR)", so a finding tells where it was made. The results are then merged into the
        // shared one.
        kvfit::C_KVTextFit fit(panel + " (" + GetParam() + ")");
        fit.Walk(window);
        m_fit.m_cuts << fit.m_cuts;
        m_fit.m_overlaps << fit.m_overlaps;
        m_fit.m_paths << fit.m_paths;
        m_fit.m_texts << fit.m_texts;
        EXPECT_TRUE(kvtest::SaveShot(*window, "texts-" + GetParam() + "-" + panel));
    }
    void ShowTab(E_KVBackupGUIState state, const QString& panel)
    {
        m_gui->GetBehaviorManager()->SetState(state);
        // The walk must not start before the state has changed, or it would measure the previous
        // tab under the new name.
        ASSERT_TRUE(kvtest::WaitUntil([&] { return m_gui->GetBehaviorManager()->GetState() == state; }, 30000));
        Look(m_gui, panel);
    }
    void LookAtDialog(QDialog& dialog, const QString& panel)
    {
        // The dialog is shown and not executed, so control returns here and no nested event loop
        // has to be ended.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        Look(&dialog, panel);
        dialog.close();
    }

    // The upload log with the paths of three invoices deep in their folders, shown.
    void FillUploadLog(C_KVBackupSavePanel* view)
    {
        ASSERT_NE(view, nullptr);
        const QList<e_KVBackupSaveState> states { KVSAVESTATE_ADDED, KVSAVESTATE_SKIPPED, KVSAVESTATE_UPLOADING };
        for (int i = 0; i < states.size(); ++i) {
            auto* entry = new st_BackupSaveQueueElt;
            entry->id = quint64(i + 1);
            // The sizes are 1023, then 1023 shifted by 10 and by 20 bits, that is 1047552 and
            // 1072693248, so the rows show four-digit figures in different magnitudes.
            entry->size = 1023ull << (10 * i);
            entry->state = states.at(i);
            entry->name = QString("/home/user/My Documents/Work/2024/Customers/Invoices/invoice-%1.pdf").arg(i + 1);
            // A fixed date keeps the row's text, and so its width, the same on every run.
            entry->date = QDateTime(QDate(2026, 12, 17), QTime(14, 33, 2));
            // The fixture owns the entry from here on, so the raw pointer handed to the log stays
            // valid after this function returns.
            m_uploads.emplace_back(entry);
            view->LogGuiAddRow(entry);
        }
        view->ShowLogClicked();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return view->LogPanel()->isVisible(); }, 30000));
    }

    // A restore under way: a row of every status text, the running one last, with long paths.
    void FillRestoreLog(C_KVBackupRestorePanel* view)
    {
        C_KVBackupRestoreLog* log = view->Log();
        ASSERT_NE(log, nullptr);
        const QList<e_KVBackupRestoreState> states { KVRESTORESTATE_RESTORED, KVRESTORESTATE_PRESENT,
            KVRESTORESTATE_ERROR, KVRESTORESTATE_CANCELED };
        for (int i = 0; i < states.size(); ++i) {
            // The number goes in before the four characters of ".txt", giving "annual-review0.txt"
            // and so on, so each row has its own name. A copy is made because insert changes the
            // string in place.
            const QString name = "/" + QString(kLongPath).insert(kLongPath.size() - 4, QString::number(i));
            // Each row starts as downloading and is then moved to its final state. The state
            // change takes the name without its leading slash.
            log->AddLogLine(name, 1023ull << (10 * i), KVRESTORESTATE_DOWNLOADING, 0);
            log->ChgLogLineState(name.mid(1), states.at(i), true, false);
        }
        log->AddLogLine("/home/user/a.txt", 12, KVRESTORESTATE_DOWNLOADING, 0);
        log->AddLogLine("/" + kLongPath, 999ull << 30, KVRESTORESTATE_DOWNLOADING, 0);
        // The slot is called by name and its result is not checked here; the test waits for the
        // log panel to become visible instead.
        QMetaObject::invokeMethod(view, "ShowLogClicked");
    }

    // Files with the names, sizes and dates users have, as rows of a tree of saved files.
    void FillTree(C_KVBackupTree* tree)
    {
        C_KVDataInfoTree* rows = tree->GetTree();
        // An empty tree has no first item, so the cast gives null and the assertion stops before
        // any row is added.
        auto* root = dynamic_cast<C_KVDataTreeItem*>(rows->topLevelItem(0));
        ASSERT_NE(root, nullptr);
        const QString folder = m_home.Path() + "/Saved files/";
        QDir().mkpath(folder);
        const QList<QPair<QString, int>> files { { "invoice-2024-03-customer-final.pdf", 25 },
            { "4 quarterly figures of the southern region.ods", 3 << 20 }, { "2026-12-17 meeting notes.txt", 42 } };
        for (const auto& file : files) {
            // Real files are written so that size and date can be read back from the disk: 25,
            // 3145728 and 42 bytes.
            ASSERT_TRUE(kvcentre::WriteFile(folder + file.first, QByteArray(file.second, 'x')));
            const QFileInfo info(folder + file.first);
            auto* record = new C_KVDataFileInfo(info.absoluteFilePath(), 100000, QString());
            record->SetSize(static_cast<uint64_t>(info.size()));
            record->SetDateLastModif(KVRecordDateText(info.lastModified()));
            auto* row = new C_KVDataInfoTreeItem;
            row->Init(record, 13, 0, 0, rows->IsMultiColomn());
            // The record belongs to this function and is released once the row has been set up.
            // The row itself passes to the root item with addChild.
            delete record;
            root->addChild(row);
        }
        // Rows under a collapsed root are not on show and would escape the check.
        root->setExpanded(true);
        QCoreApplication::processEvents();
    }
    void LookAtTreeDialog(QDialog& dialog, C_KVBackupTree* tree, const QString& panel)
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        FillTree(tree);
        // FillTree's assertions leave only FillTree, so the failure has to be picked up here.
        ASSERT_FALSE(HasFatalFailure());
        Look(&dialog, panel);
        // Larger, the dialog gives its tree the room.
        const QSize start = dialog.size();
        // The tree is measured before the resize, because the whole gain of 200 by 100 must go to
        // it and none to the widgets around it.
        const QSize room = tree->size();
        dialog.resize(start + QSize(200, 100));
        ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog.size() == start + QSize(200, 100); }));
        EXPECT_EQ(tree->size(), room + QSize(200, 100)) << panel.toStdString();
        EXPECT_EQ(dialog.minimumSize(), start) << "the built size is the smallest";
        Look(&dialog, panel + "-larger");
        dialog.close();
    }
    // The About box of the Help menu, looked at from inside its own loop and closed with its button.
    void LookAtAbout()
    {
        bool seen = false;
        // About blocks in its own event loop, so the checks are queued first and run from inside
        // that loop.
        QTimer::singleShot(0, m_gui, [&] {
            C_KVMessageBox* box = nullptr;
            EXPECT_TRUE(kvtest::WaitUntil([&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if ((box = qobject_cast<C_KVMessageBox*>(widget)) && box->IsRunning() && box->isVisible())
                        return true;
                return false;
            }));
            // When the wait fails, the pointer may be null or hold a box that is not running, so
            // both are tested before it is used.
            if (!box || !box->IsRunning())
                return;
            seen = true;
            Look(box, "about");
            // An assertion failing in there returns only from that method, so the click at the end
            // still happens. Without the click, About would not return.
            CheckAboutLines(*box);
            // It opens at the size its lines need and may be made larger, never smaller.
            EXPECT_NE(box->findChild<QSizeGrip*>(QStringLiteral("PopupGrip")), nullptr);
            const QSize start = box->size();
            EXPECT_EQ(box->minimumSize(), start);
            box->resize(start + QSize(200, 100));
            EXPECT_TRUE(kvtest::WaitUntil([&] { return box->size() == start + QSize(200, 100); }));
            // The background has to grow with the box, or the enlarged part would be left bare.
            EXPECT_EQ(box->Background()->size(), box->size());
            Look(box, "about-larger");
            QTest::mouseClick(box->Buttons().first(), Qt::LeftButton);
        });
        m_gui->About();
        // Without this check, a box that never appeared would pass unnoticed, since none of the
        // checks above would have run.
        EXPECT_TRUE(seen);
    }
    // The box's lines in the skin's words of the language, with the one version Settings shows.
    void CheckAboutLines(const C_KVMessageBox& box)
    {
        QStringList lines;
        for (const C_KVLabel* line : box.Texts())
            lines << line->text();
        // The count is asserted because the lines are matched by position with the starts below.
        ASSERT_EQ(lines.size(), 6) << lines.join(" | ").toStdString();
        const QString version = GetGUICenter()->ShownVersion();
        auto* settings = m_gui->findChild<C_KVBackupConfigPanel*>();
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(settings->VersionLine()->text().endsWith(" " + version));
        const QMap<QString, QStringList> starts {
            { "en_GB", { "About ", "Version   : ", "Build     : ", "ReleaseID : ", "Server : ", "Copyright the " } },
            { "fr_FR",
                { "À propos de ",
                    "Version : ", "Compilation : ", "Identifiant de version : ", "Serveur : ", "Copyright les " } },
        };
        for (int i = 0; i < lines.size(); ++i) {
            if (GetParam() == kPseudo) {
                // The filler begins with this letter and even a one-character text gets one
                // character of it, so a line without it did not come from the lengthened layer.
                EXPECT_TRUE(lines.at(i).contains(QStringLiteral("ē"))) << lines.at(i).toStdString();
            } else {
                EXPECT_TRUE(lines.at(i).startsWith(starts.value(GetParam()).value(i))) << lines.at(i).toStdString();
            }
        }
        if (GetParam() != kPseudo) {
            // The version line must be the label and the version with nothing after it. The
            // pseudo-locale is left out because its label is lengthened.
            EXPECT_EQ(lines.at(1), starts.value(GetParam()).value(1) + version);
        }
    }

    // The dialogs the tabs, the settings and the log-in open.
    void LookAtOtherDialogs(C_KVBackupSavePanelBehavior* save, C_KVBackupRestorePanelBehavior* restore)
    {
        // The dialogs live on the stack until this function ends, so they are gone before their
        // parent window. A failed look leaves only its own helper, and the remaining dialogs are
        // still checked.
        C_KVBackupBrowseTreeDlg browse(m_gui, m_gui);
        LookAtTreeDialog(browse, browse.Tree(), "files-in-backup");
        C_KVBackupRestoreConfDlg destination(m_gui, m_gui, restore->GetRestoreConf());
        LookAtDialog(destination, "restore-destination");
        C_KVBackupCleanupDlg cleanup(nullptr, m_gui, save);
        LookAtDialog(cleanup, "cleanup");
        C_KVBackupOptionsDlg options(m_gui, m_gui);
        LookAtDialog(options, "account-options");
        C_KVBackupChangePassword password(m_gui, m_gui);
        LookAtDialog(password, "change-password");
        // The dialog receives the address of this string, so it is declared first and thereby
        // outlives the dialog. The log-in record below follows the same rule.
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

    // Uses EXPECT throughout, so one run reports cuts, overlaps and untranslated texts together.
    // Overlaps fail in every locale, the pseudo-locale included; only cuts are softened to
    // warnings there.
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
        if (GetParam() == QLatin1String("fr_FR")) {
            const QStringList english = EnglishShown();
            EXPECT_TRUE(english.isEmpty()) << english.join("\n").toStdString();
        }
    }

    // The texts on show in French that the English skin holds and French does not: left untranslated.
    QStringList EnglishShown() const
    {
        // The English set includes the source texts, so a text shown without passing through the
        // skin is recognised as English too. The French set holds translated values only.
        const QSet<QString> english = SkinTexts(QStringLiteral(":/All/All/translation.ini"), true);
        const QSet<QString> french = SkinTexts(QStringLiteral(":/All/fr_FR/translation.ini"), false);
        QStringList found;
        for (const kvfit::s_Finding& shown : m_fit.m_texts) {
            QStringList parts = shown.text.split('\n');
            // A text of several lines is checked line by line and as a whole, because the skin may
            // hold it either way: "A" and "B" on two lines are looked up as "A", "B" and both
            // together.
            parts << shown.text;
            for (const QString& part : qAsConst(parts)) {
                const QString text = part.trimmed();
                if (english.contains(text) && !french.contains(text)) {
                    const QString line = shown.panel + " / " + shown.widget + " / \"" + text + "\": English";
                    // The line names the panel and the widget, so a text is listed once for each
                    // place where it shows, however often that place was looked at.
                    if (!found.contains(line))
                        found << line;
                }
            }
        }
        return found;
    }

    C_KVTranslator* m_translator = nullptr;
    // The collecting checker has no panel name, because its findings carry the names of the looks
    // they came from.
    kvfit::C_KVTextFit m_fit { QString() };
    std::vector<std::unique_ptr<st_BackupSaveQueueElt>> m_uploads;
};

// Each tab is looked at empty before it is filled, since filling changes the texts on show. The
// controllers are fetched once and reused for the dialogs, which need their mirrors and settings.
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
    // The tiles now read 1 or 1234567 files, with sizes of 999 shifted by 0, 10, 20 or 30 bits, so
    // this look measures other texts than the one before.
    Look(m_gui, "backup-counted");
    FillUploadLog(save->View());
    ASSERT_FALSE(HasFatalFailure());
    Look(m_gui, "backup-log");
    save->View()->ShowLogClicked();
    ShowTab(KVGUISTATE_CONFIG, "settings");
    ShowTab(KVGUISTATE_RESTORE, "restore");
    // The restore tab is already selected here; its log panel could not become visible under a
    // hidden tab.
    FillRestoreLog(restoreView);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return restoreView->LogPanel()->isVisible(); }, 30000));
    Look(m_gui, "restore-log");

    // The path serves only as a long text for the dialogs; no file is created at it here.
    const QString logFile = m_home.Path() + "/" + kLongPath;
    // The sizes are unsigned 64-bit values because 5 shifted by 30 bits is 5368709120, which does
    // not fit in 32 bits.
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
        // A category missing from the controller's map gives null, which must be caught before the
        // dialog is built on it.
        ASSERT_NE(backupConf, nullptr);
        C_KVBackupOptDlg backupOptions(m_gui, m_gui, save, backupConf);
        // The category's number becomes part of the panel name, so the two passes do not overwrite
        // each other's screenshots.
        LookAtTreeDialog(backupOptions, backupOptions.Tree(), QString("backup-options-%1").arg(category));
        C_KVBackupCategoryConf* restoreConf = restore->m_categoryConf.value(category);
        ASSERT_NE(restoreConf, nullptr);
        C_KVBackupOptDlg restoreOptions(m_gui, m_gui, restore, restoreConf);
        LookAtTreeDialog(restoreOptions, restoreOptions.Tree(), QString("restore-options-%1").arg(category));
    }
    LookAtOtherDialogs(save, restore);
    LookAtAbout();
    // This is the last look, so its findings are in the collection when Verdict reads it.
    ShowTab(KVGUISTATE_INSTALL, "wizard");
    Verdict();
}

// The parameter is used as the test's name suffix, which may hold only letters, digits and
// underscores. A new locale has to keep to that.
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
    // English uses the plural for 0 and French the singular, so 0 is the case that tells the two
    // rules apart; 1 and 2 read alike in both.
    const QList<s_Case> cases { { "en_GB", 0, "0 files" }, { "en_GB", 1, "1 file" }, { "en_GB", 2, "2 files" },
        { "fr_FR", 0, "0 fichier" }, { "fr_FR", 1, "1 fichier" }, { "fr_FR", 2, "2 fichiers" } };
    ASSERT_TRUE(KVInstallWidgetsLayer());
    C_KVTempHome home;
    C_KVTestCentre access;
    C_KVTranslator translator(qApp);
    // The translator is installed once for all cases, while each case loads its locale into a
    // centre of its own, so nothing loaded for one case is carried into the next.
    qApp->installTranslator(&translator);
    for (const s_Case& count : cases) {
        C_KVGUICenter centre;
        centre.SetCustomizable(true, ":/");
        ASSERT_TRUE(centre.LoadCusto(count.locale));
        EXPECT_EQ(QCoreApplication::translate("C_KVBackupEltPanel", "%n files", nullptr, count.n), count.files)
            << count.locale.toStdString();
        // A second context with a different source text must give the same wording: for 1 in
        // English, "%n items" also reads "1 file".
        EXPECT_EQ(QCoreApplication::translate("C_KVBackupRestorePopup", "%n items", nullptr, count.n), count.files)
            << count.locale.toStdString();
    }
    // The translator is a local object, so it is taken out of the application before it goes out
    // of scope.
    qApp->removeTranslator(&translator);
}

} // namespace
