// The support dialog: its layout, a send handed to a receiver as a command event, and end to end its
// "Send log" clicked while the stand-in on loopback takes the gzipped logs at the debug gate.
#include "KVWidgetShots.h"
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommandEvent.h"
#include "data/KVDataTypes.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVReportDialog.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/core/KVStandinCentreTest.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "tests/support/KVWaitUntil.h"

#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The explanation the main window gives it.
const QString kText
    = QStringLiteral("These options are specifically dedicated to the maintenance of the software and allow a secure "
                     "transmission of informations to the developpers team of KVCompany.\nThese informations will be "
                     "exclusively used to correct and improve the software.");

// Keeps the command of every command event posted to it.
class C_EventReceiver : public QObject
{
public:
    // Takes only command events and leaves the rest to QObject. It stores the identifier and not
    // the command, because Qt deletes a posted event once it has been delivered.
    bool event(QEvent* event) override
    {
        if (event->type() != C_KVCommandEvent::kType)
            return QObject::event(event);
        const auto* command = static_cast<C_KVCommandEvent*>(event)->GetCommand();
        // An event without a command is kept as 0, so it still shows up as a difference in the
        // compared list.
        ids << (command ? int(command->GetCommandID()) : 0);
        return true;
    }
    QList<int> ids;
};

void ClickSend(C_KVReportDialog& dialog)
{
    // The point is relative to the button and is the middle of its 100 x 25 px.
    QTest::mouseClick(dialog.SendButton(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 12));
}

} // namespace

TEST(ReportDialog, IsAFixedWindowOfItsOwnCentredOnTheScreen)
{
    QWidget parent;
    C_KVReportDialog dialog(kText, QStringLiteral("Send log"), QStringLiteral("send the activity log."),
        QStringLiteral("/nowhere/"), &parent);
    // A parent is passed to the constructor, yet the dialog must remain a top-level window.
    EXPECT_EQ(dialog.parentWidget(), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), QSize(410, 200));
    // Equal minimum and maximum sizes are what keep the user from resizing it.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Half of 410 x 200 is taken from the middle of the full screen, not of the area free of task
    // bars: on 1000 x 800 the corner is at (295, 300).
    EXPECT_EQ(dialog.pos(), QPoint(screen.width() / 2 - 205, screen.height() / 2 - 100));
    EXPECT_EQ(dialog.MessageLabel()->geometry(), QRect(10, 10, 380, 70));
    EXPECT_TRUE(dialog.MessageLabel()->wordWrap());
    EXPECT_EQ(dialog.SendButton()->geometry(), QRect(10, 140, 100, 25));
    EXPECT_EQ(dialog.SendButton()->text(), "Send log");
    EXPECT_EQ(dialog.NoteLabel()->pos(), QPoint(120, 145));
    EXPECT_GE(
        dialog.NoteLabel()->width(), dialog.NoteLabel()->fontMetrics().horizontalAdvance("send the activity log."));
    for (const QLabel* label : { dialog.MessageLabel(), dialog.NoteLabel() })
        EXPECT_EQ(label->font().pixelSize(), 12);
    // The whole explanation takes the five lines its fixed place holds.
    const QLabel* message = dialog.MessageLabel();
    // Integer division turns the height into a line count: with 14 px lines, a height of 70 gives
    // 5 and passes, while 84 gives 6 and fails.
    EXPECT_LE(message->heightForWidth(380) / message->fontMetrics().lineSpacing(), 70 / 14);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
}

TEST(ReportDialog, WithoutAnAddressASendGoesToTheReceiver)
{
    C_EventReceiver receiver;
    C_KVReportDialog dialog(kText, QStringLiteral("Send log"), QStringLiteral("send the activity log."),
        QStringLiteral("/nowhere/"), nullptr);
    // Arranged before Init, because Init returns the dialog's outcome and the click has to come
    // while the dialog is still up.
    kvtest::WhenShown(dialog, [&] { ClickSend(dialog); });
    EXPECT_EQ(dialog.Init(&receiver), C_KVReportDialog::kSent);
    // Delivers the posted command at once, without an event loop; the receiver and type arguments
    // leave other pending events alone.
    QCoreApplication::sendPostedEvents(&receiver, C_KVCommandEvent::kType);
    // Comparing the whole list also fails if one press posts the command twice.
    EXPECT_EQ(receiver.ids, QList<int> { CMD_TOOL_SEND_REPORT });
}

TEST(ReportDialog, WithNowhereToSendThePressDoesNothing)
{
    // No application centre, so no report manager; no receiver either.
    ASSERT_EQ(GetAppCenter(), nullptr);
    C_KVReportDialog dialog(kText, QStringLiteral("Send log"), QStringLiteral("send the activity log."),
        QStringLiteral("/nowhere/"), nullptr);
    dialog.EnableCloseButton(true, QIcon());
    kvtest::WhenShown(dialog, [&] {
        ClickSend(dialog);
        // Lets anything the press may have queued take effect first, so that the visibility check
        // is not made too early.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible());
        // Ends the dialog, since the press does not; Init can then return.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // An address alone is not enough to send: without a report manager the press has no effect,
    // and the outcome comes from the Escape key.
    EXPECT_EQ(dialog.Init(QStringLiteral("http://127.0.0.1:1/gate/debug.php")), C_KVMessageBox::kClosed);
}

// A real application centre over the stand-in: the dialog's send is the log upload to gate 1.
using ReportDialogUpload = C_KVStandinCentreTest;

TEST_F(ReportDialogUpload, SendLogPostsTheGzippedLogsToTheDebugGate)
{
    // Must be written before the click, as the bundle sent is made from the logs; the odd number
    // makes the line easy to recognise.
    KVReport("C_Test::Run() > report dialog marker 5150", KVREPORT_PRIMARY, 1);
    C_KVReportDialog dialog(
        kText, QStringLiteral("Send log"), QStringLiteral("send the activity log."), m_centre->GetUserPath(), nullptr);
    // Dressed as the main window dresses it, with the shipped images.
    const QString images = QStringLiteral(KV_TEST_SOURCE_DIR "/resources/skin/All/All/Resources/Dialogs/");
    dialog.SetSkin(QPixmap(images + "GUI_MessageBox.svg"), C_KVPanelBorder(5, 5, 5, 5));
    dialog.EnableCloseButton(true, QIcon(QPixmap(images + "GUI_quit.svg")));
    // The picture is taken before the click, because a successful send ends the dialog.
    kvtest::WhenShown(dialog, [&] {
        EXPECT_TRUE(kvtest::SaveShot(dialog, QStringLiteral("reportdialog")));
        ClickSend(dialog);
    });
    // The received files are read right after this, so kSent has to mean that the upload has
    // finished and not merely begun.
    EXPECT_EQ(dialog.Init(), C_KVReportDialog::kSent);

    const QString upload = m_standin.DataDir() + QStringLiteral("/debug/000001/");
    const QByteArray kept = kvcentre::ReadFile(upload + "tmp_name");
    ASSERT_GE(kept.size(), 2);
    // The two bytes every gzip stream starts with, which shows the log travelled compressed.
    EXPECT_EQ(kept.left(2), QByteArray("\x1f\x8b"));
    const QByteArray bundle = kvcentre::SystemGunzip(upload + "tmp_name");
    // The unzipped upload must equal the local bundle byte for byte. Both are still scrambled, so
    // the marker can be looked for only after Unscramble.
    EXPECT_EQ(bundle, kvcentre::ReadFile(m_centre->GetLogPath() + "SendLog.log"));
    EXPECT_TRUE(kvcentre::Unscramble(bundle).contains("report dialog marker 5150"));
    EXPECT_TRUE(QString::fromUtf8(kvcentre::ReadFile(upload + "query")).contains("_SEND_MANUAL_"));
    // One press, one upload.
    EXPECT_FALSE(QDir(m_standin.DataDir() + QStringLiteral("/debug/000002")).exists());
}
