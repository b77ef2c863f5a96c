// Every control the skin style paints, under the shipped skin and its own control images, enabled and
// disabled, grabbed into the build folder's screenshots/ (also half-way through a button's fade).
#include "gui/widgets/C_KVButtonOnOff.h"
#include "gui/widgets/C_KVStyle.h"
#include "gui/widgets/C_KVTabButton.h"
#include "gui/widgets/C_KVToolBox.h"
#include "gui/widgets/C_KVVTabButton.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVWaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Builds one panel holding a sample of many controls, twice side by side, once enabled and once
// disabled, and saves pictures of them under the application's style. SetUp loads the
// customisation and then takes that style from the application, so the tests can read the very
// images it paints with. One test checks the size of the images; the other shows the panels, holds
// a button part-way through its fade and compares a painted pixel with a blend worked out from the
// same two images.
class SkinStyleGallery : public kvgui::GuiCentreTest
{
protected:
    void SetUp() override
    {
        GuiCentreTest::SetUp();
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
        // The pointer is borrowed: the application owns its style. A failed assertion in SetUp
        // keeps the test body from running, so the tests use m_style without checking it again.
        m_style = dynamic_cast<C_KVStyle*>(QApplication::style());
        ASSERT_NE(m_style, nullptr);
    }

    C_KVStyle* m_style = nullptr;
};

// One column of every control; 'fade' receives the skinned button whose fade the test drives.
QWidget* Controls(const QString& title, C_KVButton** fade = nullptr)
{
    // The panel is returned without a parent, and the caller's layout adopts it. Likewise the
    // controls below are made without parents and become children of the panel when the grid takes
    // them.
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    // The last widget of a grid row advances the counter with row++. A control added to an
    // existing row must therefore come before that call, or it lands one row lower.
    int row = 0;
    grid->addWidget(new QLabel(title), row++, 0, 1, 3);

    auto* plain = new QPushButton("Plain");
    auto* skinned = new C_KVButton("Skinned");
    auto* checked = new QPushButton("Checked");
    checked->setCheckable(true);
    checked->setChecked(true);
    grid->addWidget(plain, row, 0);
    grid->addWidget(skinned, row, 1);
    grid->addWidget(checked, row++, 2);
    if (fade)
        *fade = skinned;
    auto* on = new C_KVButtonOnOff;
    on->SetTexts("On", "Off");
    auto* off = new C_KVButtonOnOff;
    off->SetOn(false);
    off->SetTexts("On", "Off");
    auto* pressed = new QPushButton("Pressed");
    // setDown shows the pressed look without a mouse event and without emitting a click.
    pressed->setDown(true);
    grid->addWidget(on, row, 0);
    grid->addWidget(off, row, 1);
    grid->addWidget(pressed, row++, 2);

    auto* unchecked = new QCheckBox("Unchecked");
    auto* ticked = new QCheckBox("Checked");
    ticked->setChecked(true);
    auto* partly = new QCheckBox("Partly");
    partly->setTristate(true);
    partly->setCheckState(Qt::PartiallyChecked);
    grid->addWidget(unchecked, row, 0);
    grid->addWidget(ticked, row, 1);
    grid->addWidget(partly, row++, 2);
    // Radio buttons with the same parent exclude one another. Each call makes its own panel, so
    // the enabled and disabled copies both keep "Daily" checked.
    auto* radioOff = new QRadioButton("Weekly");
    auto* radioOn = new QRadioButton("Daily");
    radioOn->setChecked(true);
    grid->addWidget(radioOn, row, 0);
    grid->addWidget(radioOff, row++, 1);

    auto* edit = new QLineEdit("Documents");
    auto* spin = new QSpinBox;
    spin->setRange(0, 99);
    spin->setValue(30);
    auto* combo = new QComboBox;
    combo->addItems({ "Every day", "Every week" });
    grid->addWidget(edit, row, 0);
    grid->addWidget(spin, row, 1);
    grid->addWidget(combo, row++, 2);

    auto* horizontal = new QScrollBar(Qt::Horizontal);
    // By Qt's usual rule the slider takes page / (range + page) of the groove: 30 / 130, a little
    // under a quarter. Value 20 puts it a fifth of the way along its travel, so groove shows on
    // both sides.
    horizontal->setRange(0, 100);
    horizontal->setPageStep(30);
    horizontal->setValue(20);
    auto* progress = new QProgressBar;
    // A progress bar runs from 0 to 100 by default, so this fills 40 percent and leaves part of
    // the groove in view.
    progress->setValue(40);
    grid->addWidget(horizontal, row, 0, 1, 2);
    grid->addWidget(progress, row++, 2);

    auto* table = new QTableWidget(1, 2);
    table->setHorizontalHeaderLabels({ "Name", "Size" });
    table->setFixedHeight(60);
    auto* vertical = new QScrollBar(Qt::Vertical);
    // Here the slider's share is 20 / 120, a sixth of the groove, and value 50 centres it.
    vertical->setRange(0, 100);
    vertical->setPageStep(20);
    vertical->setValue(50);
    vertical->setFixedHeight(90);
    grid->addWidget(table, row, 0, 1, 2);
    grid->addWidget(vertical, row++, 2, Qt::AlignLeft);

    auto* tabs = new QWidget;
    auto* tabRow = new QHBoxLayout(tabs);
    // Without spacing the tabs touch, as they would in a real tab row.
    tabRow->setSpacing(0);
    for (const char* name : { "Backup", "Restore", "Settings" }) {
        auto* tab = new C_KVTabButton(name);
        tab->setMinimumSize(90, 30);
        // Checks exactly one of the three tabs. The QLatin1String wrappers make this compare
        // characters; comparing the bare pointers would compare addresses.
        tab->setChecked(QLatin1String(name) == QLatin1String("Restore"));
        tabRow->addWidget(tab);
    }
    grid->addWidget(tabs, row++, 0, 1, 3);

    auto* pages = new QWidget;
    auto* pageColumn = new QVBoxLayout(pages);
    pageColumn->setSpacing(0);
    for (const char* name : { "Getting started", "Backup", "Restore" }) {
        auto* tab = new C_KVVTabButton(name);
        tab->setMinimumSize(130, 34);
        tab->setChecked(QLatin1String(name) == QLatin1String("Backup"));
        pageColumn->addWidget(tab);
    }
    auto* box = new C_KVToolBox;
    // The tool box puts a new item above the earlier ones, so "Documents", added second, ends up
    // over "Mail". That is why the label of the first call reads "Second page".
    box->addItem(new QLabel("Second page"), "Mail");
    box->addItem(new QLabel("First page"), "Documents");
    box->setMinimumHeight(120);
    grid->addWidget(pages, row, 0);
    grid->addWidget(box, row++, 1, 1, 2);
    return panel;
}

} // namespace

TEST_F(SkinStyleGallery, TheShippedSkinFillsEveryImageSlot)
{
    // The four scroll-bar grooves are shipped empty and the tool box has no images: the centre's 1 x 1
    // transparent image stands in.
    const QList<int> empty
        = { KVIMG_ScrollBarHorizontalGroove, KVIMG_ScrollBarHorizontalGroove_Disabled, KVIMG_ScrollBarVerticalGroove,
              KVIMG_ScrollBarVerticalGroove_Disabled, KVIMG_ToolBoxTab, KVIMG_ToolBoxArrowUp, KVIMG_ToolBoxArrowDown };
    for (int slot = 0; slot < KVIMG_Count; ++slot) {
        SCOPED_TRACE(C_KVStyle::kImageIds[slot]);
        // A missing image stops the test here, before the pointer is used; the trace set above
        // names the slot.
        const QPixmap* image = m_style->getPixmap(slot);
        ASSERT_NE(image, nullptr);
        if (empty.contains(slot)) {
            EXPECT_EQ(image->size(), QSize(1, 1));
            // The size alone would also accept an opaque dot, which would show up once stretched
            // over a groove.
            EXPECT_EQ(qAlpha(image->toImage().pixel(0, 0)), 0);
        } else {
            EXPECT_GT(image->width() * image->height(), 1);
        }
    }
    // The images fit the nine-slice borders they are drawn with (left + right, top + bottom).
    struct Fit {
        // Both numbers are sums of two opposite borders. The comparison below is strict so that at
        // least one pixel is left between them to stretch: the push button, with 10 and 8, needs
        // an image of at least 11 x 9.
        int slot, horizontal, vertical;
    } fits[] = {
        { KVIMG_PushButton, 10, 8 },
        { KVIMG_LineEdit, 6, 6 },
        { KVIMG_ProgressBarGroove, 8, 8 },
        { KVIMG_TabBarButton_Clicked, 8, 7 },
        { KVIMG_TabBarButton, 6, 6 },
        { KVIMG_ComboButton, 5, 7 },
        { KVIMG_ScrollBarHorizontalSlider, 6, 2 },
        { KVIMG_ScrollBarVerticalSlider, 2, 6 },
        { KVIMG_OpenFileDialogButton, 4, 4 },
    };
    for (const Fit& fit : fits) {
        SCOPED_TRACE(C_KVStyle::kImageIds[fit.slot]);
        EXPECT_GT(m_style->getPixmap(fit.slot)->width(), fit.horizontal);
        EXPECT_GT(m_style->getPixmap(fit.slot)->height(), fit.vertical);
    }
}

TEST_F(SkinStyleGallery, EveryControlEnabledAndDisabled)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    C_KVButton* fade = nullptr;
    // Only the enabled panel hands out its skinned button, as a disabled one would not react to
    // the mouse.
    row->addWidget(Controls("Enabled", &fade));
    QWidget* disabled = Controls("Disabled");
    // Disabling the panel disables its children too, so the controls need no calls of their own.
    disabled->setEnabled(false);
    row->addWidget(disabled);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    kvgui::SaveScreenshot(window, "skinstyle_gallery");

    // Half-way through the fade of the skinned button: the blend of its normal and highlight images.
    auto clock = std::make_unique<kvtest::C_KVTestClock>();
    // The raw pointer is taken before the clock is moved into the button, because the callback
    // still has to reach the clock afterwards. It must not be used once the button has let go of
    // the clock.
    kvtest::C_KVTestClock* steps = clock.get();
    // Once alpha has reached 120 the step is set to 0, to hold the fade there. The checks below
    // depend on that, since alpha is read again after the picture has been grabbed.
    steps->onRestart = [&] {
        if (fade->Alpha() >= 120)
            steps->step = 0;
    };
    fade->SetFadeClock(std::move(clock));
    // The pointer first goes to the far corner of the window, so that the next move really enters
    // the button from outside, wherever it was before.
    QTest::mouseMove(&window, QPoint(window.width() - 2, window.height() - 2));
    QTest::mouseMove(fade, fade->rect().center());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return fade->Alpha() >= 120; }));
    // At 255 the fade would be complete and the picture would no longer show a blend.
    EXPECT_LT(fade->Alpha(), 255);
    const QImage shot = fade->grab().toImage();
    const QImage expected = C_KVStyle::BlendImages(m_style->getPixmap(KVIMG_PushButton)->toImage(),
        m_style->getPixmap(KVIMG_PushButton_Clicked)->toImage(), fade->Alpha());
    // The top-left corner is drawn at its natural size.
    EXPECT_EQ(shot.pixel(2, 2), expected.pixel(2, 2));
    kvgui::SaveScreenshot(window, "skinstyle_gallery_hover");

    QMenu menu;
    menu.addAction("Back up now");
    menu.addAction("Pause")->setCheckable(true);
    menu.addSeparator();
    menu.addAction("Quit")->setEnabled(false);
    // popup returns at once, whereas exec would block until the menu closed and the screenshot
    // could not be taken.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    kvgui::SaveScreenshot(menu, "skinstyle_menu");
}
