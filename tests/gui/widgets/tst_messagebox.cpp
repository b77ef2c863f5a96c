// The message box answered as a user would: its buttons clicked, Escape pressed, its countdown run
// out, its top strip dragged; and its skinned look with the shipped image.
#include "KVWidgetShots.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVPanel.h"
#include "gui/widgets/I_KVLinkOpener.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/support/KVWaitUntil.h"

#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A box as the panels build it: width 200, margin 20, a text and answer buttons.
std::unique_ptr<C_KVMessageBox> MakeBox(int buttons)
{
    auto box = std::make_unique<C_KVMessageBox>(200, 20);
    box->SetText(QStringLiteral("Stop the backup now?"), KVMSGBOX_QUESTION);
    // No countdown unless a test switches one on with a second EnableTimer call, so a box from
    // here waits for an answer.
    box->EnableTimer(false, QString(), 0);
    const char* const captions[] = { "Yes", "No", "Later", "Never", "Fifth" };
    // There are five captions, so buttons must not exceed 5. The fifth is there to be refused by
    // the box.
    for (int i = 0; i < buttons; ++i)
        box->AddButton(QLatin1String(captions[i]), 60);
    return box;
}

// Taking the base class lets this serve the answer buttons and the close button alike.
void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

} // namespace

TEST(MessageBox, ReturnsTheAnswerOrHowItWasClosed)
{
    enum e_Act { ClickButton, ClickClose, PressEscape };
    struct Case {
        const char* name;
        int buttons;
        e_Act act;
        int index;
        int expected;
    } cases[] = {
        // 0 is also the rejected code of a dialog: the first button must still come back as 0.
        { "first of two", 2, ClickButton, 0, 0 },
        { "second of two", 2, ClickButton, 1, 1 },
        { "last of four", 4, ClickButton, 3, 3 },
        { "close button", 2, ClickClose, 0, C_KVMessageBox::kClosed },
        { "escape with a close button", 2, PressEscape, 0, C_KVMessageBox::kClosed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = MakeBox(c.buttons);
        box->EnableCloseButton(true, QIcon());
        QList<int> finished;
        // Connected before ShowPopup, because the signal comes while that call is still running.
        // The list keeps every emission, so a second one would show up as an extra entry.
        QObject::connect(box.get(), &QDialog::finished, [&](int result) { finished << result; });
        // ShowPopup does not return until the box is answered, so the action has to be queued
        // beforehand and runs once the box is up. The lambda holds references to box and c, both
        // of which outlive the call.
        kvtest::WhenShown(*box, [&] {
            switch (c.act) {
            case ClickButton:
                Click(box->Buttons().at(c.index));
                break;
            case ClickClose:
                Click(box->CloseButton());
                break;
            case PressEscape:
                QTest::keyClick(box.get(), Qt::Key_Escape);
                break;
            }
        });
        EXPECT_EQ(box->ShowPopup(), c.expected);
        EXPECT_FALSE(box->IsRunning());
        EXPECT_FALSE(box->isVisible());
        // Answered once; the buttons and texts went with the answer.
        EXPECT_EQ(finished, QList<int> { c.expected });
        EXPECT_TRUE(box->Buttons().isEmpty());
        EXPECT_TRUE(box->Texts().isEmpty());
    }
}

TEST(MessageBox, EscapeAndTheCloseRequestNeedTheCloseButton)
{
    auto box = MakeBox(2);
    kvtest::WhenShown(*box, [&] {
        EXPECT_TRUE(box->IsRunning());
        // Without the close right, neither Escape nor close() may end the box. The events are
        // processed before looking, so that a delayed close would have taken effect by then.
        QTest::keyClick(box.get(), Qt::Key_Escape);
        box->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->Buttons().size(), 2);
        // Switching the button off again keeps the close right it gave.
        box->EnableCloseButton(true, QIcon());
        box->EnableCloseButton(false, QIcon());
        EXPECT_FALSE(box->CloseButton()->isVisible());
        QTest::keyClick(box.get(), Qt::Key_Escape);
    });
    EXPECT_EQ(box->ShowPopup(), C_KVMessageBox::kClosed);
}

TEST(MessageBox, TheCountdownShowsTheSecondsLeftAndAnswersWhenItRunsOut)
{
    auto box = MakeBox(2);
    box->EnableTimer(true, QStringLiteral("Closing in"), 3);
    // The tick replaces the one-second step: the text still counts 3, 2, 1, but the test does not
    // have to wait real seconds.
    box->SetCountdownTick(30);
    QStringList shown;
    QTimer watch;
    // Looks at the label again and again while ShowPopup runs its event loop, and notes a text
    // only when it differs from the last one. Once the box is hidden, whatever the label holds is
    // ignored.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = box->CountdownLabel()->text();
        if (box->isVisible() && (shown.isEmpty() || shown.last() != text))
            shown << text;
    });
    // The first text is there as soon as the box is.
    kvtest::WhenShown(*box, [&] {
        shown << box->CountdownLabel()->text();
        watch.start(1);
    });
    EXPECT_EQ(box->ShowPopup(), C_KVMessageBox::kTimedOut);
    // An assertion, since first() on an empty list is not allowed.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), "Closing in 3 s");
    // A loaded machine may skip a text between two looks, never show one out of order.
    const QStringList all = { "Closing in 3 s", "Closing in 2 s", "Closing in 1 s" };
    int at = -1;
    for (const QString& text : qAsConst(shown)) {
        // A text that is not in the list gives -1, which is never greater than at, so unexpected
        // wording fails here as well as a wrong order. Seeing 3 and then 1 gives 0 and 2 and
        // passes.
        const int next = all.indexOf(text);
        EXPECT_GT(next, at) << text.toStdString();
        at = next;
    }
    EXPECT_TRUE(box->Buttons().isEmpty());
}

TEST(MessageBox, AnAnswerStopsTheCountdown)
{
    auto box = MakeBox(2);
    box->EnableTimer(true, QStringLiteral("Closing in"), 60);
    box->SetCountdownTick(20);
    kvtest::WhenShown(*box, [&] {
        EXPECT_EQ(box->CountdownLabel()->text(), "Closing in 60 s");
        // The second button is pressed while the countdown is running, so ShowPopup must return
        // its index, 1, and not the time-out code.
        Click(box->Buttons().at(1));
    });
    int finished = 0;
    QObject::connect(box.get(), &QDialog::finished, [&] { ++finished; });
    EXPECT_EQ(box->ShowPopup(), 1);
    // Had the countdown gone on, its end would answer a second time well within these ticks.
    QTimer probe;
    probe.setSingleShot(true);
    probe.start(200);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !probe.isActive(); }));
    EXPECT_EQ(finished, 1);
}

TEST(MessageBox, ACountdownOfNoSecondsAnswersOnceShown)
{
    auto box = MakeBox(1);
    // Nothing is clicked here: zero seconds must end the box without help, or ShowPopup would not
    // return.
    box->EnableTimer(true, QStringLiteral("Closing in"), 0);
    EXPECT_EQ(box->ShowPopup(), C_KVMessageBox::kTimedOut);
}

TEST(MessageBox, TakesFourButtonsAndNoneWhileShown)
{
    auto box = MakeBox(5);
    // Five were offered; the list stops at the fourth, "Never", and the fifth is dropped. The size
    // must match before the loop and at(3) rely on it.
    ASSERT_EQ(box->Buttons().size(), C_KVMessageBox::kMaxButtons);
    for (C_KVButton* button : box->Buttons()) {
        // The width is the one given to AddButton; the height of 25 is the box's own choice.
        EXPECT_EQ(button->size(), QSize(60, 25));
        EXPECT_TRUE(button->isCheckable());
        EXPECT_EQ(button->parentWidget(), box.get());
    }
    EXPECT_EQ(box->Buttons().at(3)->text(), "Never");

    auto two = MakeBox(2);
    kvtest::WhenShown(*two, [&] {
        // The answer is an index into the buttons, so the set must not change while the box is
        // waiting. The late button is ignored, and the first one still answers 0.
        two->AddButton(QStringLiteral("Late"), 60);
        EXPECT_EQ(two->Buttons().size(), 2);
        Click(two->Buttons().at(0));
    });
    EXPECT_EQ(two->ShowPopup(), 0);
}

TEST(MessageBox, IsCentredOnTheScreenWithItsCloseButtonTopRight)
{
    auto box = MakeBox(2);
    box->EnableCloseButton(true, QIcon());
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The two halves are divided separately, as in the box, because halving the difference can
    // land one pixel off when both sizes are odd or even in different ways.
    EXPECT_EQ(box->pos(), QPoint(screen.width() / 2 - box->width() / 2, screen.height() / 2 - box->height() / 2));
    // 15 wide and starting 20 from the right edge, the button leaves 5 free on the right, the same
    // as above it. In a box 200 wide it covers 180 to 194.
    EXPECT_EQ(box->CloseButton()->geometry(), QRect(box->width() - 20, 5, 15, 15));
    EXPECT_EQ(box->Background()->size(), box->size());
    EXPECT_TRUE(box->Background()->isVisible());
    EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
    // Without this, closing the box when no other window is open could end the whole application.
    EXPECT_FALSE(box->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_TRUE(box->isModal());
}

// Through the box's window, as the platform delivers a drag: the move carries the pressed button.
TEST(MessageBox, DragsOnlyFromItsTopStrip)
{
    struct Case {
        int y;
        // The strip is the top 30 rows, 0 to 29, so 29 is the last row that drags and 30 the first
        // that does not.
        bool moves;
    } cases[] = { { 29, true }, { 30, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        auto box = MakeBox(2);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        const QPoint start = box->pos();
        // windowHandle() is null until the native window exists, which is why the box is shown
        // first.
        QTest::mousePress(box->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, c.y));
        EXPECT_EQ(box->IsDragging(), c.moves);
        QTest::mouseMove(box->windowHandle(), QPoint(70, c.y + 15));
        // The pointer goes from (50, y) to (70, y + 15), and the box must follow by the same 20
        // and 15.
        const QPoint expected = c.moves ? start + QPoint(20, 15) : start;
        EXPECT_TRUE(kvtest::WaitUntil([&] { return box->pos() == expected; }, 2000))
            << box->pos().x() << "," << box->pos().y() << " from " << start.x() << "," << start.y();
        QTest::mouseRelease(box->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(70, c.y + 15));
    }

    // Switched off, the strip still starts a drag but the box stays.
    auto fixed = MakeBox(2);
    fixed->EnableMove(false, 30);
    fixed->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fixed.get()));
    const QPoint start = fixed->pos();
    QTest::mousePress(fixed->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    QTest::mouseMove(fixed->windowHandle(), QPoint(90, 40));
    // Lets the move be handled before the position is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(fixed->pos(), start);
    QTest::mouseRelease(fixed->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(90, 40));
}

TEST(MessageBox, SetTextReplacesTextsAndLinksAndSetsTheIcon)
{
    C_KVMessageBox box(200, 20);
    box.SetText(QStringLiteral("First"), KVMSGBOX_NOICON);
    // AddText and AddLink append to what is there, whereas SetText starts over: after the second
    // SetText one text and no link remain. Labels taken from the lists earlier should not be used
    // past that point.
    box.AddText(QStringLiteral("Second"));
    box.AddLink(QStringLiteral("Help"), QStringLiteral("https://help.example.org/"));
    ASSERT_EQ(box.Texts().size(), 2);
    ASSERT_EQ(box.Links().size(), 1);
    EXPECT_TRUE(box.IconLabel()->pixmap(Qt::ReturnByValue).isNull());

    box.SetText(QStringLiteral("Only this"), KVMSGBOX_QUESTION);
    ASSERT_EQ(box.Texts().size(), 1);
    EXPECT_EQ(box.Texts().first()->text(), "Only this");
    EXPECT_TRUE(box.Links().isEmpty());
    EXPECT_FALSE(box.IconLabel()->pixmap(Qt::ReturnByValue).isNull());
    // SetIcon changes the icon alone; no icon means a null pixmap on the label, not a missing
    // label.
    box.SetIcon(KVMSGBOX_NOICON);
    EXPECT_TRUE(box.IconLabel()->pixmap(Qt::ReturnByValue).isNull());

    // A text as wide as the box wraps; a short one stays on one line.
    box.AddText(QString(QStringLiteral("a long line of words ")).repeated(10));
    EXPECT_TRUE(box.Texts().last()->wordWrap());
    EXPECT_FALSE(box.Texts().first()->wordWrap());
}

TEST(MessageBox, ALinkOpensOnlyAWebAddress)
{
    kvtest::C_KVRecordingOpener opener;
    I_KVLinkOpener* previous = SetLinkOpener(&opener);
    // The box is stricter than the link widget it contains: C_KVLink passes mail targets to the
    // opener, but the same kind of target in a message box must not get there.
    struct Case {
        const char* target;
        bool opened;
    } cases[] = {
        { "https://help.example.org/space", true },
        { "http://example.org/", true },
        { "mailto:support@example.org", false },
        { "file:///etc/passwd", false },
        { "/Applications/Calculator.app", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        opener.opened.clear();
        C_KVMessageBox box(200, 20);
        box.SetText(QStringLiteral("More space"), KVMSGBOX_INFORMATION);
        box.AddLink(QStringLiteral("Get more space"), QLatin1String(c.target));
        box.AddButton(QStringLiteral("OK"), 60);
        // show() instead of ShowPopup, so the test keeps control and can click the link without
        // having to answer the box.
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        C_KVLink* link = box.Links().first();
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        EXPECT_EQ(opener.opened, c.opened ? QStringList { QLatin1String(c.target) } : QStringList());
    }
    SetLinkOpener(previous);
}

TEST(MessageBox, KeepsFramelessWhenGivenAParent)
{
    // Declared before the box so that it is destroyed after it. The other way round, the panel
    // would delete its child, which lives on the stack.
    QWidget panel;
    C_KVMessageBox box(200, 20);
    // QWidget::setParent normally drops the window type and turns the widget into an embedded
    // child. The box has to stay a window of its own, with the tool type and no frame.
    box.setParent(&panel);
    EXPECT_EQ(box.parentWidget(), &panel);
    EXPECT_EQ(box.windowType(), Qt::Tool);
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(box.isWindow());
}

// The look the panels give it: the shipped skin, a title, four buttons and a countdown.
class MessageBoxLook : public kvgui::GuiCentreTest
{
};

TEST_F(MessageBoxLook, FourButtonsAndACountdown)
{
    // The pixmaps are looked up by ID in what this call loads, so the test stops here if it fails.
    ASSERT_TRUE(m_centre->LoadCusto(QStringLiteral("en_GB")));
    const QPixmap skin = m_centre->GetPixmapByID(QStringLiteral("IDRSC_GUI_MessageBox"));
    EXPECT_EQ(skin.size(), QSize(40, 40));
    const QPixmap quit = m_centre->GetPixmapByID(QStringLiteral("IDRSC_GUI_quit"));
    EXPECT_EQ(quit.size(), QSize(11, 11));

    QWidget panel;
    auto box = std::make_unique<C_KVMessageBox>(200, 20);
    box->setParent(&panel);
    box->SetSkin(skin, C_KVPanelBorder(5, 5, 5, 5));
    box->SetText(QStringLiteral("The backup set is almost full. Free some space or get more space to go on "
                                "backing up your files."),
        KVMSGBOX_WARNING);
    box->AddLink(QStringLiteral("Get more space"), QStringLiteral("https://example.org/space"));
    box->EnableCloseButton(true, QIcon(quit));
    const C_KVFont titleFont(QStringLiteral("DejaVu Sans"), QColor("#2b4a6b"), 9, QFont::Bold, false);
    box->SetTitle(12, 8, QStringLiteral("KVBackup"), titleFont);
    EXPECT_EQ(box->TitleLabel()->parentWidget(), box->Background());
    // The title is placed relative to the background, and is as wide as its text in the title
    // font, with a fixed height of 50.
    EXPECT_EQ(box->TitleLabel()->geometry(), QRect(12, 8, box->TitleLabel()->getTextWidth(), 50));
    box->EnableTimer(true, QStringLiteral("Closing in"), 60);
    // Four buttons of 70 need 280, more than the 200 the box was made with, so the shot also shows
    // how such a row is laid out.
    for (const char* caption : { "Backup", "Clean", "Later", "Help" })
        box->AddButton(QLatin1String(caption), 70);
    kvtest::WhenShown(*box, [&] {
        // Taken before the click, because answering hides the box and removes its buttons and
        // texts.
        EXPECT_TRUE(kvtest::SaveShot(*box, QStringLiteral("messagebox_four_buttons_countdown")));
        Click(box->Buttons().at(2));
    });
    EXPECT_EQ(box->ShowPopup(), 2);
}

// A long text wraps over as many lines as it needs: the box grows to show its last line, with or
// without a line break of its own and whatever the icon takes beside it.
TEST(MessageBox, AWrappedTextIsShownWhole)
{
    const QString words = QStringLiteral("The mail of this backup belongs to a mail program that is not installed on "
                                         "this computer.");
    // Three ways to need several lines: a line break of its own, plain length, and rich text,
    // which QLabel measures by another route than plain text.
    const QString texts[] = { words + QStringLiteral("\nThat mail is skipped; everything else is restored."),
        words + QStringLiteral(" ") + words, QStringLiteral("<b>Bold</b> ") + words };
    for (const QString& text : texts) {
        for (const e_KVMessageBoxIcon icon : { KVMSGBOX_WARNING, KVMSGBOX_NOICON }) {
            SCOPED_TRACE(text.left(20).toStdString() + " " + std::to_string(icon));
            C_KVMessageBox box(200, 20);
            box.SetText(text, icon);
            box.AddButton(QStringLiteral("OK"), 40);
            // Good only until the box is answered, since the texts go with the answer; it is used
            // only inside the lambda.
            C_KVLabel* label = box.Texts().first();
            kvtest::WhenShown(box, [&] {
                EXPECT_TRUE(label->wordWrap());
                // heightForWidth gives the height the wrapped text needs at the width the label
                // really got, so a smaller label would cut off the last line.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                // The button must also start no higher than the label's last row, so a grown text
                // pushes it down.
                EXPECT_GE(box.Buttons().first()->geometry().top(), label->geometry().bottom());
                EXPECT_TRUE(kvtest::SaveShot(box, QStringLiteral("messagebox_wrapped_text")));
                Click(box.Buttons().first());
            });
            EXPECT_EQ(box.ShowPopup(), 0);
        }
    }
}
