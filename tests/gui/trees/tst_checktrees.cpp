/*
 * Drives a shown data tree with simulated mouse and key events and reads back what became of its
 * rows. Tests build rows below the fixed root, toggle one, and compare the numeric states of the
 * row, its ancestors and its descendants: 0 is unchecked, 1 checked, 2 unchecked with something
 * checked below, 3 checked with something unchecked below, and negative states have no check box.
 * Other tests register primary nodes by key and look at paths, ownership and painted pixels.
 * Adding a row can change states by itself, so tests that need exact starting states set them
 * again with setState.
 */
#include "KVTreeTestKit.h"
#include "gui/widgets/C_KVDataTree.h"
#include "gui/widgets/C_KVDataTreeItem.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVWaitUntil.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using kvtest::State;

namespace {

// A shown data tree below its fixed root; rows are added with Row().
class CheckTree : public ::testing::Test
{
protected:
    // The images must be filled before Init, which gets a pointer into the array. Waiting for
    // exposure matters because later clicks and pixel checks rely on on-screen geometry. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override
    {
        m_images = kvtest::StateImages();
        ASSERT_TRUE(m_tree.Init(m_images.data(), nullptr));
        m_tree.SetRootName(QStringLiteral("Files"));
        m_tree.resize(400, 400);
        m_tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tree));
    }

    // Null if the first top-level item is absent or of another type.
    C_KVDataTreeItem* Root() { return dynamic_cast<C_KVDataTreeItem*>(m_tree.topLevelItem(0)); }
    // The item gets its state before it joins the parent, so the tree can adjust either of them
    // when the child is added. addChild hands ownership to the parent, so deleting a parent frees
    // its whole subtree. Expanding the parent keeps the row visible, which a click on it needs.
    C_KVDataTreeItem* Row(C_KVDataTreeItem* parent, const QString& name, int state, bool folder = true)
    {
        auto* item = new C_KVDataTreeItem;
        item->Init(name, folder, 0, state, QString(), 0);
        parent->addChild(item);
        parent->setExpanded(true);
        return item;
    }
    // Events still queued after the click are delivered here, so that callers can read the states
    // right away.
    void Click(QTreeWidgetItem* item)
    {
        kvtest::ClickCheck(m_tree, item);
        QCoreApplication::processEvents();
    }

    // Declared before m_tree so that it is destroyed after it: members go in reverse order, and
    // the tree was given a pointer to these pixmaps.
    std::array<QPixmap, 4> m_images;
    C_KVDataTree m_tree;
};

TEST_F(CheckTree, AClickOnTheCheckBoxMovesTheStateAlongTheTable)
{
    struct Case {
        int before;
        int after;
    };
    // Both partly checked states are left by one click: 2 counts as unchecked and goes to 1, 3
    // counts as checked and goes to 0.
    for (const Case c : { Case { 0, 1 }, Case { 1, 0 }, Case { 2, 1 }, Case { 3, 0 } }) {
        // A parent without check box, so that the row keeps the state it was given.
        C_KVDataTreeItem* group = Row(Root(), QStringLiteral("group"), -1);
        C_KVDataTreeItem* row = Row(group, QStringLiteral("row"), c.before, false);
        // Stops the test if adding the row already changed its state, since the click would then
        // start from another entry of the table.
        ASSERT_EQ(State(row), c.before);
        Click(row);
        EXPECT_EQ(State(row), c.after) << "from " << c.before;
        // Takes the row with it, so the next case starts again from an empty root.
        delete group;
    }
}

TEST_F(CheckTree, RowsWithoutCheckBoxGiveMinusOneOrZeroWhenToggled)
{
    struct Case {
        int before;
        int after;
    };
    // Rows without check box cannot be clicked; their toggle still reaches the tree as Qt's check role.
    QTest::mousePress(m_tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 380));
    // The value passed below is Qt::Checked in each case, yet -1 ends at 0 while -2 and -10 end at
    // -1: the result follows from the state before, not from the value.
    for (const Case c : { Case { -1, 0 }, Case { -2, -1 }, Case { -10, -1 } }) {
        C_KVDataTreeItem* row = Row(Root(), QStringLiteral("row"), c.before, false);
        row->setData(0, Qt::CheckStateRole, Qt::Checked);
        EXPECT_EQ(State(row), c.after) << "from " << c.before;
        delete row;
    }
}

// The row at -10 acts as a wall: neither it nor the file under it changes when the click on the
// folder spreads down, while the other branch is checked to its deepest row.
TEST_F(CheckTree, CheckingAFolderChecksItsSubtreeButSparesFixedRows)
{
    C_KVDataTreeItem* folder = Row(Root(), QStringLiteral("folder"), 0);
    C_KVDataTreeItem* plain = Row(folder, QStringLiteral("plain"), 0, false);
    C_KVDataTreeItem* fixed = Row(folder, QStringLiteral("fixed"), -10);
    C_KVDataTreeItem* belowFixed = Row(fixed, QStringLiteral("below fixed"), 0, false);
    C_KVDataTreeItem* partial = Row(folder, QStringLiteral("partial"), 0);
    C_KVDataTreeItem* deep = Row(partial, QStringLiteral("deep"), 0);
    C_KVDataTreeItem* deeper = Row(deep, QStringLiteral("deeper"), 0, false);
    // The states of the case, whatever adding the rows made of them.
    const std::vector<std::pair<C_KVDataTreeItem*, int>> states { { folder, 0 }, { plain, 0 }, { belowFixed, 0 },
        { partial, 2 }, { deep, 0 }, { deeper, 0 } };
    // The fixed row is left out, as its -10 must stay as given. The partial row gets 2 although
    // nothing below it is checked, so the test also covers a descendant that starts partly
    // checked.
    for (const auto& [row, state] : states)
        row->setState(state);

    Click(folder);
    EXPECT_EQ(State(folder), 1);
    EXPECT_EQ(State(plain), 1);
    EXPECT_EQ(State(fixed), -10);
    EXPECT_EQ(State(belowFixed), 0);
    EXPECT_EQ(State(partial), 1);
    EXPECT_EQ(State(deep), 1);
    EXPECT_EQ(State(deeper), 1);
}

// All rows start at 1. Unchecking b turns both ancestors to 3, and checking it again brings them
// back to 1. In the second half the ancestors start at 0, so the same mix shows as 2 and falls
// back to 0 once the last checked child is cleared. The partly checked value thus remembers which
// side the folder came from.
TEST_F(CheckTree, ParentsFollowTheirChildrenUpAndBackDown)
{
    C_KVDataTreeItem* top = Row(Root(), QStringLiteral("top"), 1);
    C_KVDataTreeItem* folder = Row(top, QStringLiteral("folder"), 1);
    QList<C_KVDataTreeItem*> files;
    for (const char* name : { "a", "b", "c" })
        files << Row(folder, QString::fromLatin1(name), 1, false);

    Click(files[1]);
    EXPECT_EQ(State(files[1]), 0);
    EXPECT_EQ(State(folder), 3);
    EXPECT_EQ(State(top), 3);
    Click(files[1]);
    EXPECT_EQ(State(files[1]), 1);
    EXPECT_EQ(State(folder), 1);
    EXPECT_EQ(State(top), 1);

    // From unchecked: one checked child makes every unchecked ancestor partly checked.
    Click(top);
    // Makes sure that the click on top, from 1 to 0, reached the files two levels down; otherwise
    // the next click would uncheck a instead of checking it.
    ASSERT_EQ(State(files[2]), 0);
    Click(files[0]);
    EXPECT_EQ(State(folder), 2);
    EXPECT_EQ(State(top), 2);
    Click(files[2]);
    Click(files[0]);
    EXPECT_EQ(State(folder), 2) << "another child is still checked";
    EXPECT_EQ(State(top), 2);
    Click(files[2]);
    EXPECT_EQ(State(folder), 0);
    EXPECT_EQ(State(top), 0);
}

TEST_F(CheckTree, AnOwnerThatRefusesTheClickLeavesEveryStateAlone)
{
    C_KVDataTreeItem* folder = Row(Root(), QStringLiteral("folder"), 0);
    C_KVDataTreeItem* file = Row(folder, QStringLiteral("file"), 0, false);
    int asked = 0;
    // A lambda connected without a context object is called directly, so it can answer through the
    // bool reference before the tree goes on. It captures locals by reference and must not be
    // called after the test body ends.
    QObject::connect(&m_tree, qOverload<C_KVTreeItem4State*, int, bool&>(&C_KVTree4State::isChecked),
        [&](C_KVTreeItem4State* item, int newState, bool& allowed) {
            ++asked;
            EXPECT_EQ(item, file);
            EXPECT_EQ(newState, 1);
            allowed = false;
        });
    Click(file);
    // One click, one question: the owner is asked about the clicked file, not about the folder
    // that would have become 2.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(State(file), 0);
    EXPECT_EQ(State(folder), 0);
}

TEST_F(CheckTree, TheSpaceKeyTogglesOnlyAfterAPressOfAnotherButtonThanTheRight)
{
    C_KVDataTreeItem* folder = Row(Root(), QStringLiteral("folder"), 0);
    C_KVDataTreeItem* file = Row(folder, QStringLiteral("file"), 0, false);
    // The middle of the row lies on its text, clear of the check image at the left.
    const QPoint onText = m_tree.visualItemRect(file).center();
    // The space key acts on the current row, so the file is made current before the first press.
    m_tree.setCurrentItem(file);

    QTest::mouseClick(m_tree.viewport(), Qt::RightButton, Qt::NoModifier, onText);
    QTest::keyClick(m_tree.viewport(), Qt::Key_Space);
    // The right press came last, so the key does nothing although the file is the current row.
    EXPECT_EQ(State(file), 0);

    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, Qt::NoModifier, onText);
    ASSERT_EQ(m_tree.currentItem(), file);
    EXPECT_EQ(State(file), 0) << "a click on the text is no click on the check box";
    QTest::keyClick(m_tree.viewport(), Qt::Key_Space);
    // After the left press the key works like a click on the box, and the change travels up: one
    // checked file puts the folder at 2.
    EXPECT_EQ(State(file), 1);
    EXPECT_EQ(State(folder), 2);
}

TEST_F(CheckTree, AChildWithoutStateTakesItsParentsCheck)
{
    struct Case {
        int parent;
        int child;
    };
    // A parent at 3 or 1 counts as checked and gives the child 1; a parent at 2 or 0 counts as
    // unchecked and gives 0. The child goes in with -1, which stands for no state of its own.
    for (const Case c : { Case { 3, 1 }, Case { 2, 0 }, Case { 1, 1 }, Case { 0, 0 } }) {
        C_KVDataTreeItem* group = Row(Root(), QStringLiteral("group"), -1);
        C_KVDataTreeItem* folder = Row(group, QStringLiteral("folder"), c.parent);
        // Set again once the folder is in place, so that the case starts from this state whatever
        // adding it did.
        folder->setState(c.parent);
        C_KVDataTreeItem* child = Row(folder, QStringLiteral("child"), -1, false);
        EXPECT_EQ(State(child), c.child) << "below " << c.parent;
        // Taking over the check must not ripple back up: a folder at 3 stays at 3 though its one
        // child is now checked.
        EXPECT_EQ(State(folder), c.parent);
        EXPECT_TRUE(child->flags() & Qt::ItemIsUserCheckable);
        delete group;
    }
}

TEST_F(CheckTree, PathsRunFromThePrimaryNodeKeyThroughEachFolder)
{
    auto* vault = new C_KVDataTreeItem;
    vault->Init(QStringLiteral("Documents"), true, 0, 0, QString(), 2);
    // With an empty parent key and false as last argument the node goes below the fixed root,
    // which the last check of the test confirms.
    m_tree.AddPrimaryNode(QStringLiteral("/Users/me/Documents/"), vault, QString(), false);
    C_KVDataTreeItem* folder = Row(vault, QStringLiteral("unused"), 0);
    // This second Init replaces the name given by Row() and adds a display text. Column 0 then
    // shows the display text, while paths use the real name.
    folder->Init(QStringLiteral("Letters"), true, 0, 0, QStringLiteral("My letters"), 0);
    C_KVDataTreeItem* file = Row(folder, QStringLiteral("to Ann.txt"), 0, false);

    EXPECT_EQ(folder->text(0), "My letters");
    EXPECT_EQ(folder->GetRealName(), "Letters");
    // Built from the key "/Users/me/Documents/", then "Letters/", then the file name. Folders end
    // with a slash and files do not. The vault's own name is not appended, as its key stands for
    // it.
    EXPECT_EQ(m_tree.GetPath(file), "/Users/me/Documents/Letters/to Ann.txt");
    EXPECT_EQ(m_tree.GetPath(folder), "/Users/me/Documents/Letters/");
    EXPECT_EQ(m_tree.GetPath(vault), "/Users/me/Documents/");
    EXPECT_EQ(m_tree.GetPath(Root()), "");
    EXPECT_EQ(m_tree.GetPath(nullptr), "");
    EXPECT_EQ(vault->parent(), Root());
}

TEST_F(CheckTree, AKeyRegisteredAgainDeletesTheOldNodeWithItsSubtree)
{
    auto* group = new C_KVDataTreeItem;
    group->Init(QStringLiteral("E-mail"), true, 9, -1, QString(), 0);
    m_tree.AddPrimaryNode(QStringLiteral("E-mail"), group, QString(), false);
    auto* mail = new C_KVDataTreeItem;
    mail->Init(QStringLiteral("Mail"), true, 9, 0, QString(), 11);
    // The third argument is the key of the parent node, so Mail lands inside E-mail.
    m_tree.AddPrimaryNode(QStringLiteral("Mail"), mail, QStringLiteral("E-mail"), false);
    // QPointer clears itself when its object is deleted, which lets the test see deletions without
    // touching freed items. The raw pointers group and mail must not be followed once the key is
    // registered again.
    QPointer<C_KVDataTreeItem> oldGroup(group);
    QPointer<C_KVDataTreeItem> oldMail(mail);
    QPointer<C_KVDataTreeItem> below(Row(mail, QStringLiteral("Inbox"), 0));
    EXPECT_EQ(mail->parent(), group);
    EXPECT_EQ(m_tree.GetPrimaryKeys(), QStringList({ "E-mail", "Mail" }));

    auto* again = new C_KVDataTreeItem;
    again->Init(QStringLiteral("E-mail"), true, 9, -1, QString(), 0);
    // With no parent key and true as last argument the node becomes a top-level item, at index 1
    // behind the fixed root.
    m_tree.AddPrimaryNode(QStringLiteral("E-mail"), again, QString(), true);
    EXPECT_TRUE(oldGroup.isNull());
    EXPECT_TRUE(oldMail.isNull());
    EXPECT_TRUE(below.isNull());
    // The node registered inside the old subtree went with it.
    EXPECT_EQ(m_tree.GetPrimaryKeys(), QStringList({ "E-mail" }));
    EXPECT_EQ(m_tree.GetPrimaryNode(QStringLiteral("E-mail")), again);
    EXPECT_EQ(m_tree.GetPrimaryNode(QStringLiteral("Mail")), nullptr);
    EXPECT_EQ(m_tree.indexOfTopLevelItem(again), 1);

    // An unknown key is accepted and has no effect.
    m_tree.RemovePrimaryNode(QStringLiteral("nothing"));
    m_tree.RemovePrimaryNode(QStringLiteral("E-mail"));
    EXPECT_TRUE(m_tree.GetPrimaryKeys().isEmpty());
    EXPECT_EQ(m_tree.topLevelItemCount(), 1);
}

TEST_F(CheckTree, EachRowShowsTheImageOfItsStateCutToTheFirstSection)
{
    QList<C_KVDataTreeItem*> rows;
    C_KVDataTreeItem* group = Row(Root(), QStringLiteral("group"), -1);
    for (int state : { 0, 1, 2, 3 })
        rows << Row(group, QStringLiteral("state %1").arg(state), state, false);
    // The list index equals the state, so rows[2] gets state 2. Doing this after the last row was
    // added undoes any change made while adding.
    for (C_KVDataTreeItem* row : rows)
        row->setState(rows.indexOf(row));
    kvtest::SaveShot(m_tree, QStringLiteral("checktree_states"));
    const auto colours = kvtest::StateColours();
    const QImage shot = m_tree.viewport()->grab().toImage();
    for (int state = 0; state < 4; ++state)
        EXPECT_EQ(shot.pixelColor(kvtest::CheckPoint(m_tree, rows[state])), colours[state]) << state;
    // No image for rows without check box.
    EXPECT_NE(shot.pixelColor(kvtest::CheckPoint(m_tree, group)), colours[0]);

    // A first section that ends inside the image cuts it.
    const int left = m_tree.visualItemRect(rows[1]).left();
    // The first section now ends 7 pixels into the image, so the pixel at 5 must keep the image
    // colour and the one at 10 must not.
    m_tree.header()->resizeSection(0, left + 7);
    // Qt stretches the last section of a tree view's header by default, so a second column is
    // added to let the first keep its narrow width.
    m_tree.setColumnCount(2);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_tree.header()->sectionSize(0) == left + 7; }));
    const QImage cut = m_tree.viewport()->grab().toImage();
    const int y = kvtest::CheckPoint(m_tree, rows[1]).y();
    EXPECT_EQ(cut.pixelColor(left + 5, y), colours[1]);
    EXPECT_NE(cut.pixelColor(left + 10, y), colours[1]);
}

} // namespace
