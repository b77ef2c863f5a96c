// The restore options dialog over the real Conf behaviour of a built engine: the choices as the
// mirror holds them, the folder test over a table of folders through the chooser hook, and the
// "restore_*" settings read back after OK.
#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupRestoreConfDlg.h"
#include "gui/backup/C_KVBackupRestorePopup.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVRadioButton.h"
#include "tests/gui/backup/KVTabEngineKit.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVWaitUntil.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// A radio answers a click on its indicator or text, not anywhere in its box.
void ClickRadio(QWidget* radio)
{
    // The point lies 6 pixels from the left edge, on the indicator. The default of mouseClick is
    // the centre of the widget, which could fall beside the text in a wide box.
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
}

class RestoreOptionsTest : public kvtabs::TabEngineTest
{
protected:
    void SetUp() override
    {
        TabEngineTest::SetUp();
        // An ASSERT in the base class returns from the base SetUp alone, so its failure has to be
        // checked before Build() goes on.
        if (HasFatalFailure())
            return;
        Build();
    }
    void TearDown() override
    {
        // The chooser hook outlives a single test, and the tests hand it lambdas that capture
        // their own locals, so it must be cleared before the next one runs.
        kvrestore::SetFolderChooser(nullptr);
        TabEngineTest::TearDown();
    }
    // Answers the next message box with its first button and keeps its texts.
    void AnswerNextBox()
    {
        // Has to be called before the click that opens the box: the box runs its own event loop,
        // and the click does not return until it closes. The timer fires inside that loop and
        // looks again every 5 ms until it finds a running, visible box.
        auto* timer = new QTimer(&m_hands);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, &m_hands, [this, timer] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<C_KVMessageBox*>(widget);
                if (!box || !box->IsRunning() || !box->isVisible())
                    continue;
                // Stopped before the click, so one call answers one box. The texts are read before
                // the click as well, while the box is still open.
                timer->stop();
                for (C_KVLabel* label : box->Texts())
                    m_boxTexts << label->text();
                QTest::mouseClick(box->Buttons().first(), Qt::LeftButton);
                return;
            }
        });
        timer->start();
    }

    QObject m_hands;
    QStringList m_boxTexts;
};

TEST_F(RestoreOptionsTest, OpensOnTheMirrorsValuesAndCancelSavesNothing)
{
    C_KVBackupRestoreConf conf;
    conf.Load();
    C_KVBackupRestoreConfDlg dialog(nullptr, nullptr, &conf);
    EXPECT_EQ(dialog.size(), QSize(500, 240));
    EXPECT_EQ(dialog.windowTitle(), "Restore configuration");
    EXPECT_TRUE(dialog.OriginalRadio()->isChecked());
    EXPECT_FALSE(dialog.FolderEdit()->isEnabled());
    EXPECT_FALSE(dialog.BrowseButton()->isEnabled());
    EXPECT_TRUE(dialog.FolderEdit()->isReadOnly());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    dialog.show();
    EXPECT_TRUE(kvtest::SaveShot(dialog, "restore_options_original"));

    // The folder radio with an empty field disables OK until a folder is chosen.
    ClickRadio(dialog.CustomRadio());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(dialog.BrowseButton()->isEnabled());
    QString started;
    // An empty string is how the hook plays a cancelled chooser. The start folder is kept for the
    // checks after the click.
    kvrestore::SetFolderChooser([&started](QWidget*, const QString&, const QString& start) {
        started = start;
        return QString();
    });
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "a cancelled chooser leaves OK off";
    EXPECT_FALSE(started.isEmpty());
    // Compared as QDir, so a trailing slash makes no difference.
    EXPECT_EQ(QDir(started), QDir(m_home.Path())) << "the chooser opens in HOME: " << started.toStdString();
    ClickRadio(dialog.OriginalRadio());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    const QString before = Setting("restore_origin");
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Setting("restore_origin"), before);
}

// The folder field takes no typing, and looks so: flat in the window's colour, unlike a field that
// does. The chooser's own button shows its text without the mnemonic's mark.
TEST_F(RestoreOptionsTest, TheFolderFieldLooksReadOnlyAndTheChooserButtonShowsNoMark)
{
    C_KVBackupRestoreConf conf;
    conf.Load();
    C_KVBackupRestoreConfDlg dialog(nullptr, nullptr, &conf);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ClickRadio(dialog.CustomRadio());
    QLineEdit* field = dialog.FolderEdit();
    // The field must be enabled here, or the typing check would pass merely because a disabled
    // field takes no keys.
    ASSERT_TRUE(field->isEnabled());
    QTest::keyClicks(field, "typed");
    EXPECT_EQ(field->text(), QString()) << "typing changes nothing";
    // An ordinary field on the same parent, of the same size and 30 pixels lower, gives the colour
    // to compare with. One point near the right edge serves for both, as their sizes are equal.
    QLineEdit editable(field->parentWidget());
    editable.setGeometry(field->geometry().translated(0, 30));
    editable.show();
    const QPoint inside(field->width() - 6, field->height() / 2);
    const QColor readOnly = field->grab().toImage().pixelColor(inside);
    EXPECT_EQ(readOnly, field->palette().color(field->palette().currentColorGroup(), QPalette::Window));
    EXPECT_NE(readOnly, editable.grab().toImage().pixelColor(inside));
    editable.hide();
    EXPECT_TRUE(kvtest::SaveShot(dialog, "restore_options_folder_field"));

    // The real chooser of the platform, answered by its own Cancel.
    QStringList texts;
    QImage shown;
    QImage plain;
    // Queued before the click on the browse button, which blocks while the chooser is open; the
    // lambda runs in the event loop meanwhile. An ASSERT in it leaves the lambda alone, so the
    // check on texts after the click is what stops the test.
    QTimer::singleShot(0, &m_hands, [&] {
        ASSERT_TRUE(kvtest::WaitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->inherits("QFileDialog"))
                    return true;
            return false;
        }));
        QDialog* chooser = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->inherits("QFileDialog"))
                chooser = qobject_cast<QDialog*>(widget);
        ASSERT_NE(chooser, nullptr);
        auto* buttons = chooser->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* choose = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(choose, nullptr);
        texts << choose->text();
        shown = choose->grab().toImage();
        QString bare = choose->text();
        bare.remove('&');
        // A second button with the same parent, place and default state but no mark in its text,
        // so an underlined mnemonic would show as a difference between the two pictures.
        QPushButton twin(bare, choose->parentWidget());
        twin.setGeometry(choose->geometry());
        twin.setDefault(choose->isDefault());
        twin.show();
        plain = twin.grab().toImage();
        EXPECT_TRUE(kvtest::SaveShot(*chooser, "restore_options_chooser"));
        chooser->reject();
    });
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    ASSERT_EQ(texts.size(), 1);
    // Without a mark in the real text the two buttons would look alike anyway, and two null images
    // would compare equal too. These checks rule both out.
    EXPECT_TRUE(texts.first().contains('&')) << texts.first().toStdString();
    EXPECT_FALSE(shown.isNull());
    EXPECT_EQ(shown, plain) << "the mark of the mnemonic is drawn";
}

TEST_F(RestoreOptionsTest, OnlyAWritableFolderIsSavedAndTheSettingsHoldIt)
{
    const QString root = m_home.Path() + "/targets/";
    QDir().mkpath(root + "good");
    QDir().mkpath(root + "x.fpbf/inner");
    QDir().mkpath(root + "a-file-not-a-folder");
    // The folder made above is removed again so that its name can go to a plain file.
    QDir(root).rmdir("a-file-not-a-folder");
    kvgui::WriteText(root + "a-file-not-a-folder", "x");
    // The refused folders come first, because the saved one stays in the settings and the second
    // half of the test starts from it. The folder inside x.fpbf exists and is still refused.
    const struct {
        QString folder;
        bool saved;
    } cases[] = { { root + "missing", false }, { root + "x.fpbf/inner", false },
        { root + "a-file-not-a-folder", false }, { root + "good", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        C_KVBackupRestoreConf conf;
        conf.Load();
        C_KVBackupRestoreConfDlg dialog(nullptr, nullptr, &conf);
        const QString chosen = c.folder;
        kvrestore::SetFolderChooser([chosen](QWidget*, const QString& title, const QString&) {
            EXPECT_EQ(title, "Choose directory");
            return chosen;
        });
        m_boxTexts.clear();
        const bool saved = c.saved;
        kvtest::WhenShown(dialog, [&dialog, this, saved] {
            ClickRadio(dialog.CustomRadio());
            QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
            ClickRadio(dialog.RuleRadio(2));
            EXPECT_TRUE(dialog.OkButton()->isEnabled());
            // OK is enabled for a bad folder too, and the folder is tested on the click. The
            // answer must be waiting by then, since the click returns after the message box has
            // closed.
            if (!saved)
                AnswerNextBox();
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            if (!saved) {
                EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
                EXPECT_TRUE(kvtest::SaveShot(dialog, "restore_options_folder"));
                // A refused folder leaves the dialog open, so it is closed here, or exec() below
                // would not return.
                dialog.reject();
            }
        });
        const int result = dialog.exec();
        if (c.saved) {
            EXPECT_EQ(result, QDialog::Accepted);
            // The setting is "0" for a chosen folder and "1" for the original places, as the end
            // of this test shows.
            EXPECT_EQ(Setting("restore_origin"), "0");
            EXPECT_EQ(Setting("restore_path"), root + "good");
            EXPECT_EQ(Setting("restore_mode"), "2");
            EXPECT_EQ(conf.GetRestoreState(), KVRESTORECONF_FOLDER);
            EXPECT_TRUE(QDir(root + "good").entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no probe is left";
        } else {
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_EQ(m_boxTexts, QStringList({ "You must choose a valid destination folder." }));
            EXPECT_NE(Setting("restore_path"), c.folder);
        }
    }

    // Back to the original places: no folder test, state 0 saved, the stored folder cleared.
    C_KVBackupRestoreConf conf;
    conf.Load();
    C_KVBackupRestoreConfDlg dialog(nullptr, nullptr, &conf);
    EXPECT_TRUE(dialog.CustomRadio()->isChecked());
    EXPECT_EQ(dialog.FolderEdit()->text(), root + "good");
    EXPECT_TRUE(dialog.RuleRadio(2)->isChecked());
    kvrestore::SetFolderChooser([](QWidget*, const QString&, const QString& start) {
        EXPECT_NE(start, QString());
        return QString();
    });
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.FolderEdit()->text(), root + "good") << "a cancelled chooser keeps the folder";
    // With its folder gone the old choice would fail the folder test. OK must still be accepted,
    // because the original places need no such folder.
    QDir(root + "good").removeRecursively();
    ClickRadio(dialog.OriginalRadio());
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Setting("restore_origin"), "1");
    EXPECT_EQ(Setting("restore_path"), "");
}

} // namespace
