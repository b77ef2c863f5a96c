// The backup-set tile: its three lines, the name shortened to its label with the whole name as tip,
// the time stamp never shown, and its buttons' signals carrying its index.
#include "tests/gui/install/KVInstallTestKit.h"

#include "foundation/KVStringUtils.h"

#include <QSignalSpy>

using namespace kvinstalltest;

namespace {

// Fixture for a tile on its own, without the wizard around it. Tests call OpenWindow() first and
// Tile() second, and set whatever the tile depends on, the skin or the install mode, before Tile()
// builds it.
class InstallTile : public InstallWindowTest
{
protected:
    void TearDown() override
    {
        // The tile was initialised with m_gui, so it is released before the base class takes its
        // part down. Left to the destructor, it would go after TearDown.
        m_tile.reset();
        InstallWindowTest::TearDown();
    }
    C_KVSmallPanel* Tile()
    {
        // The fixture keeps ownership, and a second call destroys the earlier tile, leaving
        // pointers to it dangling. Init takes m_gui, so the window must be open by then.
        m_tile = std::make_unique<C_KVSmallPanel>();
        EXPECT_TRUE(m_tile->Init(m_gui));
        return m_tile.get();
    }
    std::unique_ptr<C_KVSmallPanel> m_tile;
};

TEST_F(InstallTile, ASetFillsTheThreeLines)
{
    OpenWindow();
    C_KVSmallPanel* tile = Tile();
    EXPECT_EQ(tile->size(), QSize(520, 80));
    s_KVBackupInfo set = Set("Office", 1234, 5 * 1024 * 1024);
    set.computer.computerName = "desk-7";
    set.computer.session = "anne";
    tile->SetInfos(set);
    EXPECT_EQ(tile->NameLabel()->text(), QString("Office"));
    EXPECT_TRUE(tile->NameLabel()->toolTip().isEmpty());
    // The expected size goes through the same SizeToString call, so this tests how the line is put
    // together and not how sizes are written.
    EXPECT_EQ(tile->FilesLabel()->text(), "1234 files, " + SizeToString(5 * 1024 * 1024, 3));
    EXPECT_EQ(tile->LastUseLabel()->text(), QString("Last used 2026-12-01 on desk-7 by anne"));
    tile->SetFilesAndSize(0, 0);
    EXPECT_EQ(tile->FilesLabel()->text(), "0 files, " + SizeToString(0, 3));
    kvtest::SaveShot(*tile, "install_tile");

    // A lone blank is no date.
    tile->SetDates(" ");
    EXPECT_EQ(tile->LastUseLabel()->text(), QString("Last used 2026-12-01 on desk-7 by anne"));
    // Text that is no date is shown as it stands after a colon, and the computer and session drop
    // out of the line.
    tile->SetDates("yesterday");
    EXPECT_EQ(tile->LastUseLabel()->text(), QString("Last used: yesterday"));

    QSignalSpy restore(tile, &C_KVSmallPanel::ButtonClickedSignal);
    QSignalSpy erase(tile, &C_KVSmallPanel::DelButtonClickedSignal);
    // The index is set before the clicks because both signals send it as their first argument.
    tile->SetIndex(4);
    tile->show();
    QTest::mouseClick(tile->RestoreButton(), Qt::LeftButton);
    QTest::mouseClick(tile->DeleteButton(), Qt::LeftButton);
    ASSERT_EQ(restore.size(), 1);
    EXPECT_EQ(restore[0][0].toInt(), 4);
    ASSERT_EQ(erase.size(), 1);
    EXPECT_EQ(erase[0][0].toInt(), 4);
    tile->SetButtonEnabled(false);
    EXPECT_FALSE(tile->RestoreButton()->isEnabled());
}

TEST_F(InstallTile, ALongNameIsShortenedAndItsTimeStampNeverShows)
{
    // The skin is written and handed to the centre before the window opens, so that the tile is
    // built with the time-stamp switch on.
    WriteSkinWith(m_home.Path() + "/custom/", { { "TIMESTAMP_BACKUP_POINT", true } });
    m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
    OpenWindow();
    C_KVSmallPanel* tile = Tile();
    const QString whole = "The computer in the office at the end of the long corridor upstairs";
    // Name() keeps the stamp and the "#", while the label and the tip show what follows them.
    tile->SetName("1700000000#" + whole, QString());
    EXPECT_EQ(tile->Name(), "1700000000#" + whole);
    EXPECT_EQ(tile->NameLabel()->toolTip(), whole);
    EXPECT_TRUE(tile->NameLabel()->text().endsWith("..."));
    // With the three dots taken off, the rest must be an unaltered beginning of the name. The
    // width is then measured in the label's own font.
    EXPECT_TRUE(whole.startsWith(tile->NameLabel()->text().chopped(3)));
    EXPECT_LE(QFontMetrics(tile->NameLabel()->font()).horizontalAdvance(tile->NameLabel()->text()),
        tile->NameLabel()->width());

    tile->SetName("1700000000#Office", "(This PC)");
    EXPECT_EQ(tile->NameLabel()->text(), QString("Office"));
    ASSERT_NE(tile->ComputerLabel(), nullptr);
    EXPECT_EQ(tile->ComputerLabel()->text(), QString("(This PC)"));
    EXPECT_GT(tile->ComputerLabel()->x(), tile->NameLabel()->x() + tile->NameLabel()->width());
    tile->show();
    kvtest::SaveShot(*tile, "install_tile_this_pc");
}

TEST_F(InstallTile, TheSingleSessionWizardsTilesHaveNoEraseButton)
{
    OpenWindow();
    // The tile is built after this, and already starts without its erase button.
    m_access.SetCoreOption("INSTALL_MODE", "1");
    C_KVSmallPanel* tile = Tile();
    tile->show();
    EXPECT_FALSE(tile->DeleteButton()->isVisible());
    EXPECT_TRUE(tile->RestoreButton()->isVisible());
    // The mode decides how the tile starts out, no more: an explicit SetButtonsVisible(true)
    // brings the erase button back in this mode too.
    tile->SetButtonsVisible(true);
    EXPECT_TRUE(tile->DeleteButton()->isVisible());
    tile->SetButtonsVisible(false);
    EXPECT_FALSE(tile->RestoreButton()->isVisible());
}

} // namespace
