// The help window on real widgets over the shipped skin: the organise page alone at first, the tabs
// that switch pages (each page grabbed), closing through the close text or button, dragging by the
// title bar, and a window built without any entry of its own.
#include "gui/shell/C_KVBackupCentralHelpPage.h"
#include "gui/shell/C_KVBackupCentralHelpPanel.h"
#include "gui/shell/C_KVBackupHeaderHelpPanel.h"
#include "gui/shell/C_KVBackupHelpPanel.h"
#include "gui/shell/KVHelpSkin.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "tests/gui/shell/KVShellTrayKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"

#include <QMouseEvent>

#include <cmath>

using namespace kvshell;

namespace {

// Drives the help window with mouse events and judges it by page visibility, tab check states,
// window position and grabbed pixels. Every test goes through Open, which loads the locale's skin
// into m_centre and then builds m_help on m_main; a test that needs another skin folder sets it
// before that call. Pages and tabs are parallel lists, so the tab at one index belongs to the page
// at the same index, and the tests rely on that order throughout. Contrast and InkContrast reduce
// a grabbed tab to a single legibility figure.
class Help : public ShellTrayTest
{
protected:
    // Built as the main panel builds it: named and skinned, then Init, Connect, Customize.
    void Open(const QString& locale = "en_GB")
    {
        ASSERT_TRUE(m_centre->LoadCusto(locale));
        m_main.resize(300, 200);
        m_help = std::make_unique<C_KVBackupHelpPanel>(&m_main);
        m_help->setObjectName("HELP_WINDOWS");
        KVSkinHelpPart(m_help.get());
        ASSERT_TRUE(m_help->Init());
        ASSERT_TRUE(m_help->Connect());
        // The result is kept and not asserted, because a skin without entries for the help makes
        // it false while the window still has to work.
        m_customized = m_help->Customize();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_help.get()));
    }
    QStringList VisiblePages() const
    {
        QStringList names;
        // Visibility is asked relative to the help window, so a page counts as shown even while
        // the window itself is hidden.
        for (C_KVBackupCentralHelpPage* page : m_help->Body()->Pages())
            if (page->isVisibleTo(m_help.get()))
                names << page->objectName();
        return names;
    }
    int CheckedTabs() const
    {
        // Counting, where a search would stop at the first hit, also catches two tabs left checked
        // together.
        int checked = 0;
        for (C_KVButton* tab : m_help->Body()->Tabs())
            checked += tab->isChecked() ? 1 : 0;
        return checked;
    }

    QWidget m_main;
    // Declared after m_main so that it is destroyed first: the window is constructed with a
    // pointer to m_main and must not outlive it.
    std::unique_ptr<C_KVBackupHelpPanel> m_help;
    bool m_customized = false;
};

TEST_F(Help, OnlyTheOrganisePageShowsAtFirstAndEachTabShowsItsOwnPage)
{
    Open();
    EXPECT_TRUE(m_customized) << "the shipped skin names every part";
    EXPECT_TRUE(m_help->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(m_help->isWindow());
    EXPECT_EQ(m_help->windowTitle(), m_centre->GetApplicationName());
    EXPECT_EQ(m_help->windowIcon().pixmap(22, 22).toImage(),
        QIcon(m_centre->GetPixmap("img_taskbar.png")).pixmap(22, 22).toImage());
    // Without this check the icon comparison above would also pass if both images were empty.
    EXPECT_FALSE(m_centre->GetPixmap("img_taskbar.png").isNull());
    EXPECT_EQ(m_help->size(), QSize(600, 420));
    EXPECT_EQ(VisiblePages(), QStringList({ "CENTRAL_HELP_ORGANISE" }));
    // The first page is shown without its tab being checked; only a click checks one.
    EXPECT_EQ(CheckedTabs(), 0);

    // In the order of Tabs() and Pages(): index 2 is the organise page, so pages[index] is the
    // name expected after a click on Tabs()[index].
    const QStringList pages = { "CENTRAL_HELP_DRIVE_MAPPING", "CENTRAL_HELP_DRAG_AND_DROP", "CENTRAL_HELP_ORGANISE",
        "CENTRAL_HELP_MY_USAGE", "CENTRAL_HELP_ICON_TRAY" };
    // Organise then drag and drop, then every other one.
    for (int index : { 2, 1, 0, 3, 4 }) {
        C_KVButton* tab = m_help->Body()->Tabs()[index];
        QTest::mouseClick(tab, Qt::LeftButton);
        EXPECT_EQ(VisiblePages(), QStringList({ pages[index] }));
        EXPECT_EQ(CheckedTabs(), 1);
        EXPECT_TRUE(tab->isChecked());
        C_KVBackupCentralHelpPage* page = m_help->Body()->Pages()[index];
        EXPECT_FALSE(page->Text()->text().isEmpty()) << pages[index].toStdString();
        EXPECT_TRUE(page->Text()->wordWrap());
        // mid(13) drops the 13 characters of "CENTRAL_HELP_", so the usage page is saved as
        // help_my_usage.
        EXPECT_TRUE(kvtest::SaveShot(*m_help, "help_" + pages[index].mid(13).toLower()));
    }
}

// The contrast of two colours as readers of a screen see it: 1 for the same colour, 21 for black on white.
double Contrast(const QColor& a, const QColor& b)
{
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
    // weights add up to 1, so white gives 1 and black 0.
    const auto luminance = [](const QColor& colour) {
        const auto channel
            = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double one = luminance(a);
    const double two = luminance(b);
    // Taking the larger over the smaller makes the order of the arguments irrelevant, and the 0.05
    // avoids a division by zero for black: (1 + 0.05) / (0 + 0.05) = 21.
    return (qMax(one, two) + 0.05) / (qMin(one, two) + 0.05);
}

// The ink of a painted label: the pixel of the text farthest in contrast from the background around it.
double InkContrast(const QImage& shot)
{
    // Sampled left of the scanned area, which starts at x = 8; a skin that draws text or frame at
    // this point would spoil the measure.
    const QColor background = shot.pixelColor(4, shot.height() / 2);
    // 1 is the lowest possible ratio, so a blank label, or one too small to scan, returns 1 and
    // fails the callers' limit.
    double best = 1;
    // Inside the frame, where the text is.
    for (int y = 6; y < shot.height() - 6; ++y)
        for (int x = 8; x < shot.width() - 8; ++x)
            best = qMax(best, Contrast(shot.pixelColor(x, y), background));
    return best;
}

// The selected topic reads as well as the others, the pointer on it or not.
TEST_F(Help, TheSelectedTopicReadsWithThePointerOnItAndAway)
{
    Open();
    for (int index = 0; index < m_help->Body()->Tabs().size(); ++index) {
        C_KVButton* tab = m_help->Body()->Tabs()[index];
        QTest::mouseClick(tab, Qt::LeftButton);
        ASSERT_TRUE(tab->isChecked());
        QTest::mouseMove(tab, tab->rect().center());
        // The grab has to wait for the hover to arrive, or it would record the look without the
        // pointer.
        ASSERT_TRUE(kvtest::WaitUntil([&] { return tab->underMouse(); }));
        const QImage over = tab->grab().toImage();
        QTest::mouseMove(m_help.get(), QPoint(m_help->width() - 5, m_help->height() - 5));
        ASSERT_TRUE(kvtest::WaitUntil([&] { return !tab->underMouse(); }));
        const QImage away = tab->grab().toImage();
        // 4.5 to 1 is the WCAG minimum for text of normal size.
        EXPECT_GE(InkContrast(over), 4.5) << index;
        EXPECT_GE(InkContrast(away), 4.5) << index;
        if (index == 2) {
            over.save(kvtest::ScreenshotPath("help_topic_selected_over"));
            away.save(kvtest::ScreenshotPath("help_topic_selected"));
        }
    }
}

TEST_F(Help, TheFrenchSkinSpeaksFrench)
{
    Open("fr_FR");
    C_KVBackupCentralHelpPage* organise = m_help->Body()->Pages()[2];
    EXPECT_TRUE(organise->Text()->text().startsWith("Vos données")) << organise->Text()->text().toStdString();
    EXPECT_EQ(m_help->Header()->CloseText()->text(), "Fermer");
    EXPECT_TRUE(kvtest::SaveShot(*m_help, "help_organise_fr"));
}

TEST_F(Help, TheCloseTextAndTheCloseButtonHideTheHelpAndShowTheMainWindow)
{
    Open();
    const struct {
        const char* name;
        // A function and not a stored pointer, so the widget is looked up when it is clicked.
        std::function<QWidget*()> target;
    } closers[] = { { "text", [this] { return static_cast<QWidget*>(m_help->Header()->CloseText()); } },
        { "button", [this] { return static_cast<QWidget*>(m_help->Header()->CloseButton()); } } };
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.name);
        // Both windows are put back to the opposite of the expected result, so the second round
        // cannot pass on what the first one left behind.
        m_main.hide();
        m_help->show();
        QTest::mouseClick(closer.target(), Qt::LeftButton);
        EXPECT_FALSE(m_help->isVisible());
        EXPECT_TRUE(m_main.isVisible());
    }
}

TEST_F(Help, OnlyTheLeftButtonDragsTheWindowByItsTitleBar)
{
    Open();
    m_help->move(100, 100);
    // Read back from the window, which need not stand exactly where move() asked.
    const QPoint start = m_help->pos();
    C_KVBackupHeaderHelpPanel* header = m_help->Header();
    auto drag = [header](Qt::MouseButton button, QPoint by) {
        const QPoint from(200, 20);
        QMouseEvent press(QEvent::MouseButtonPress, from, header->mapToGlobal(from), button, button, Qt::NoModifier);
        QApplication::sendEvent(header, &press);
        const QPoint to = from + by;
        // A move carries no button of its own, only the held one in the buttons argument. Its
        // global position is taken before the window moves, so it differs from the press by
        // exactly the requested distance.
        QMouseEvent move(QEvent::MouseMove, to, header->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
        QApplication::sendEvent(header, &move);
        QMouseEvent release(
            QEvent::MouseButtonRelease, to, header->mapToGlobal(to), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header, &release);
    };
    // The right button goes first: as it must leave the window in place, start still holds for the
    // left drag.
    drag(Qt::RightButton, QPoint(40, 30));
    EXPECT_EQ(m_help->pos(), start) << "the right button does not move it";
    drag(Qt::LeftButton, QPoint(40, 30));
    // The window system may apply a move later, hence the wait.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return m_help->pos() == start + QPoint(40, 30); }))
        << m_help->pos().x() << "," << m_help->pos().y();
}

TEST_F(Help, WithoutAnyEntryOfItsOwnTheWindowStillBuildsAndShows)
{
    // The only entry has nothing to do with the help. The folder must be written and set before
    // Open, whose LoadCusto call reads the skin.
    kvgui::WriteText(m_home.Path() + "/custom/All/All/var.ini", R"([{"name": "X", "description": "", "value": 1}])");
    m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
    Open();
    EXPECT_FALSE(m_customized) << "no entry applied";
    EXPECT_TRUE(m_help->isVisible());
    // The five pages come from the code and not from skin entries, so their number and order stay
    // the same here.
    EXPECT_EQ(m_help->Body()->Pages().size(), 5);
    EXPECT_EQ(VisiblePages(), QStringList({ "CENTRAL_HELP_ORGANISE" }));
    QTest::mouseClick(m_help->Body()->Tabs()[1], Qt::LeftButton);
    EXPECT_EQ(VisiblePages(), QStringList({ "CENTRAL_HELP_DRAG_AND_DROP" }));
    EXPECT_TRUE(m_help->Shut());
    EXPECT_EQ(m_help->Header()->CloseButton(), nullptr) << "the title bar's widgets go at Shut";
}

} // namespace
