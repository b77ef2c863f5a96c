/*
 * Drives a vault tree and its controller as a user would and checks the rows, the selection and
 * the log. The fixture builds both objects; a test writes its files, calls Start, then opens and
 * checks rows. Opening a row makes the controller list one level of the vault, and check clicks
 * become include and exclude entries in the controller's selection. Most expectations are read
 * directly after the click, which relies on a listing having ended by the time the click returns.
 * The last test replaces the answering side with a silent receiver to see how that wait ends.
 */
#include "KVVaultTreeFixture.h"
#include "data/C_KVFiltreExtension.h"
#include "data/I_KVDataInfo.h"
#include "gui/widgets/C_KVDataInfoTree.h"
#include "gui/widgets/C_KVDataInfoTreeBehavior.h"
#include "gui/widgets/C_KVDataInfoTreeItem.h"
#include "selection/C_KVDataInfoSelection.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVTestVaultReceiver.h"
#include "tests/support/KVWaitUntil.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using kvtest::Names;
using kvtest::State;

static C_KVDataInfoTreeItem* Child(QTreeWidgetItem* parent, const QString& name)
{
    return kvtest::Child<C_KVDataInfoTreeItem>(parent, name);
}

namespace {

// Keeps the order of the records, so a comparison checks the order of the entries too.
QStringList Ids(const QList<I_KVDataInfo*>& records)
{
    QStringList ids;
    for (const I_KVDataInfo* record : records)
        ids << record->GetID();
    return ids;
}

// One tree and its controller over the Documents vault, the controller made first and gone first.
class VaultTreeBehavior : public kvtest::VaultTreeFixture
{
protected:
    void SetUp() override
    {
        kvtest::VaultTreeFixture::SetUp();
        // A skip or a fatal failure in the base only leaves the base's SetUp, so it has to be
        // asked for here before m_gui is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_images = kvtest::SkinStateImages(*m_gui);
        m_tree = std::make_unique<C_KVDataInfoTree>();
        m_behavior = std::make_unique<C_KVDataInfoTreeBehavior>();
    }
    void TearDown() override
    {
        // The controller goes before the tree it was given in Start, and both go before the base
        // fixture is taken down. Left to the members' destructors, they would outlive the base's
        // TearDown.
        m_behavior.reset();
        m_tree.reset();
        kvtest::VaultTreeFixture::TearDown();
    }
    // Comes after the test's files and filters are in place. A fatal assertion in here ends Start
    // only, not the test that called it.
    void Start(bool withSelection = true)
    {
        if (withSelection)
            m_behavior->SetSelection(nullptr);
        ASSERT_EQ(m_tree->Init("Files", m_images.data(), m_gui->GetIconTree(), m_behavior.get(), false, false), 0);
        ASSERT_TRUE(m_behavior->Init(m_tree.get(), false, false));
        m_behavior->AddVault(100001, "Documents", false);
        // The vault's row lies below this root row and can be clicked only while the root is open.
        m_tree->topLevelItem(0)->setExpanded(true);
        m_tree->resize(420, 420);
        m_tree->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tree.get()));
    }
    C_KVDataInfoTreeItem* Vault() { return Child(m_tree->topLevelItem(0), "Documents"); }
    // The row must be open as soon as the click returns, so callers can read its children without
    // waiting.
    void Open(QTreeWidgetItem* row)
    {
        kvtest::ClickExpander(*m_tree, row);
        ASSERT_TRUE(row->isExpanded());
    }

    std::array<QPixmap, 4> m_images;
    std::unique_ptr<C_KVDataInfoTree> m_tree;
    std::unique_ptr<C_KVDataInfoTreeBehavior> m_behavior;
};

TEST_F(VaultTreeBehavior, OpeningAFolderListsItOneLevelAtATime)
{
    for (const char* file : { "Letters/a.txt", "Letters/b.txt", "Letters/Old/c.txt", "notes.txt", "Empty/" })
        Write(QString::fromLatin1(file));
    C_KVReportCapture log;
    Start();
    ASSERT_NE(Vault(), nullptr);
    EXPECT_EQ(Vault()->childCount(), 1) << "a placeholder gives the vault its expand mark";

    Open(Vault());
    ASSERT_EQ(Names(Vault()).join(","), "Empty,Letters,notes.txt") << log.Texts().join("\n").toStdString();
    C_KVDataInfoTreeItem* letters = Child(Vault(), "Letters");
    // Sub-folders are probed for their first entry only.
    EXPECT_EQ(letters->childCount(), 1);
    // The probe found no entry here, so the row gets no child; Letters holds three entries and got
    // one.
    EXPECT_EQ(Child(Vault(), "Empty")->childCount(), 0);
    EXPECT_EQ(letters->GetIconIndex(), 5);
    EXPECT_EQ(Child(Vault(), "notes.txt")->GetIconIndex(), 13);

    // The Right key acts on the current row, so Letters is made current first. This covers opening
    // by keyboard, where Open covers the mouse.
    m_tree->setCurrentItem(letters);
    QTest::keyClick(m_tree->viewport(), Qt::Key_Right);
    ASSERT_TRUE(letters->isExpanded());
    EXPECT_EQ(Names(letters), QStringList({ "Old", "a.txt", "b.txt" }));
    EXPECT_EQ(m_tree->GetPath(Child(letters, "b.txt")),
        "Documents"
        "Letters/b.txt");
    EXPECT_TRUE(m_tree->isEnabled());
    EXPECT_TRUE(log.Contains("User expand in tree Letters"));

    log.Clear();
    m_tree->setCurrentItem(Child(Vault(), "Empty"));
    // A row without children has no expand mark to click, so it is expanded by call. The request
    // still reaches the controller, which logs the empty container and adds no row.
    Child(Vault(), "Empty")->setExpanded(true);
    EXPECT_TRUE(log.Contains("   -Error-C_KVDataInfoTreeBehavior::Req_LIST > Container is empty"));
    EXPECT_EQ(Child(Vault(), "Empty")->childCount(), 0);

    // The root row lists nothing.
    log.Clear();
    // Start left the root open, and expanding an open row does nothing, so it is closed first.
    m_tree->topLevelItem(0)->setExpanded(false);
    m_tree->topLevelItem(0)->setExpanded(true);
    EXPECT_FALSE(log.Contains("Req_LIST for"));
}

TEST_F(VaultTreeBehavior, CheckClicksBecomeIncludesAndExcludes)
{
    for (const char* file : { "Letters/a.txt", "Letters/b.txt", "notes.txt" })
        Write(QString::fromLatin1(file));
    Start();
    Open(Vault());
    C_KVDataInfoTreeItem* letters = Child(Vault(), "Letters");
    // Connected before the first click, so that the count further down covers every click of the
    // test.
    QSignalSpy updates(m_behavior.get(), &C_KVDataInfoTreeBehavior::UpdateTreeSelection);
    EXPECT_FALSE(m_behavior->IsSelectionChanged());

    kvtest::ClickCheck(*m_tree, letters);
    // The states seen in this test: 0 is unchecked, 1 checked, 2 an unchecked vault with something
    // checked below it, 3 a checked folder with something unchecked below it.
    EXPECT_EQ(State(letters), 1);
    EXPECT_EQ(State(Vault()), 2);
    EXPECT_TRUE(m_behavior->IsSelectionChanged());
    Open(letters);
    EXPECT_EQ(State(Child(letters, "a.txt")), 1) << "listed below a checked folder";
    // Letters is included as a whole, so unchecking one file in it needs an exclude entry; the
    // include of Letters stays.
    kvtest::ClickCheck(*m_tree, Child(letters, "a.txt"));
    EXPECT_EQ(State(letters), 3);

    C_KVDataInfoTreeItem* notes = Child(Vault(), "notes.txt");
    kvtest::ClickCheck(*m_tree, notes);
    EXPECT_EQ(Ids(m_behavior->GetSelection()->GetIncludeList()), QStringList({ "/Letters", "/notes.txt" }));
    // Unchecking below an unchecked vault only takes the row's own entry away.
    kvtest::ClickCheck(*m_tree, notes);
    EXPECT_EQ(Ids(m_behavior->GetSelection()->GetIncludeList()), QStringList({ "/Letters" }));
    EXPECT_EQ(Ids(m_behavior->GetSelection()->GetExcludeList()), QStringList({ "/Letters/a.txt" }));
    // Letters once, a.txt once and notes.txt twice make four; opening Letters sent no update.
    EXPECT_EQ(updates.count(), 4);

    EXPECT_TRUE(m_behavior->IsSomethingSelected(100001));
    EXPECT_TRUE(m_behavior->IsSomethingSelected(-1));
    EXPECT_FALSE(m_behavior->IsSomethingSelected(100002));
    EXPECT_FALSE(m_behavior->IsVersionSelected());

    // The states come back from the selection alone, even one handed back to its own controller.
    m_behavior->SetSelection(m_behavior->GetSelection());
    // Here the argument and the controller's own selection are the same object. Emptying the old
    // one before reading the new one would lose this entry.
    ASSERT_EQ(Ids(m_behavior->GetSelection()->GetIncludeList()), QStringList({ "/Letters" }));
    // The selection handed in becomes the state that later changes are measured against.
    EXPECT_FALSE(m_behavior->IsSelectionChanged());
    // The rows are wiped by hand, so a right state after RefreshTree can only come from the
    // selection.
    for (auto* row : { letters, Child(letters, "a.txt"), Child(letters, "b.txt"), notes })
        row->setState(0);
    EXPECT_EQ(m_behavior->RefreshTree(), 1);
    EXPECT_EQ(State(letters), 3);
    EXPECT_EQ(State(Child(letters, "a.txt")), 0);
    // b.txt has no entry of its own; it is checked through the include of its folder.
    EXPECT_EQ(State(Child(letters, "b.txt")), 1);
    EXPECT_EQ(State(notes), 0);
    EXPECT_EQ(State(m_tree->topLevelItem(0)), -10) << "the fixed root stays fixed";
    kvtest::SaveShot(*m_tree, "vaulttree_partial_selection");
}

TEST_F(VaultTreeBehavior, AForceCheckedRowRefusesItsClick)
{
    Write("report.pdf");
    Write("notes.txt");
    C_KVFiltreExtension pdf;
    pdf.AddExtension(QStringLiteral("pdf"));
    // The filter is set before the vault is listed. The matching row then comes up checked
    // although the include list stays empty.
    m_behavior->AddIncludeFilter(&pdf);
    Start();
    Open(Vault());
    C_KVDataInfoTreeItem* report = Child(Vault(), "report.pdf");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(State(report), 1);
    QSignalSpy updates(m_behavior.get(), &C_KVDataInfoTreeBehavior::UpdateTreeSelection);
    kvtest::ClickCheck(*m_tree, report);
    EXPECT_EQ(State(report), 1);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_FALSE(m_behavior->IsSelectionChanged());
    EXPECT_TRUE(m_behavior->GetSelection()->GetIncludeList().isEmpty());

    // A row the filter does not match still takes its click, which also proves that the spy is
    // connected.
    kvtest::ClickCheck(*m_tree, Child(Vault(), "notes.txt"));
    EXPECT_EQ(updates.count(), 1);
}

TEST_F(VaultTreeBehavior, MailVaultsShareOneGroupThatListsNothing)
{
    Start();
    // Opened after Start, so the log holds only what the mail vaults cause.
    C_KVReportCapture log;
    m_behavior->AddVault(11300, "E-mail/Thunderbird", false);
    // The part before the slash names the group: the first vault creates it and this one joins it.
    m_behavior->AddVault(11600, "E-mail/Mac Mail", false);
    auto* group = dynamic_cast<C_KVDataInfoTreeItem*>(m_tree->GetPrimaryNode("E-mail"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetDataInfo()->GetApplicationData(), "donotlist");
    EXPECT_EQ(group->GetIconIndex(), 9);
    EXPECT_EQ(Names(group), QStringList({ "Thunderbird", "Mac Mail" }));
    EXPECT_EQ(m_tree->GetPrimaryNode("Thunderbird")->GetRank(), 15);
    // The group's key stands before those of its vaults, and the keys keep the order of adding.
    EXPECT_EQ(m_tree->GetPrimaryKeys(), QStringList({ "Documents", "E-mail", "Thunderbird", "Mac Mail" }));
    group->setExpanded(true);
    EXPECT_EQ(Names(group), QStringList({ "Mac Mail", "Thunderbird" })) << "sorted by rank";
    EXPECT_FALSE(log.Contains("Req_LIST for"));
}

// No vault worker answers: the fake vault of the test takes the listing and stays silent.
class StuckVaultTree : public VaultTreeBehavior
{
protected:
    bool WithWorkers() const override { return false; }
};

TEST_F(StuckVaultTree, AListingThatNeverEndsGivesTheWindowBackAndLeavesTheFolderClosed)
{
    // The receiver is on the switch and silent before the click, so the listing request finds a
    // taker but gets no reply.
    C_KVTestVaultReceiver silent(&m_switch);
    silent.SetSilent(true);
    C_KVReportCapture log;
    Start();
    m_behavior->SetListTimeout(1500);
    QElapsedTimer waited;
    waited.start();
    kvtest::ClickExpander(*m_tree, Vault());
    // The click itself blocks until the listing is given up, so the time is taken directly after
    // it.
    const qint64 took = waited.elapsed();
    EXPECT_GE(took, 1500);
    // The upper limit is generous so that a slow machine does not fail the test.
    EXPECT_LT(took, 1500 + 10000);
    // One request means that the wait did not ask again.
    EXPECT_EQ(silent.Received(), 1);
    EXPECT_FALSE(Vault()->isExpanded());
    EXPECT_EQ(Vault()->childCount(), 1) << "the placeholder stays for the next try";
    EXPECT_TRUE(m_tree->isEnabled());
    // A null cursor means that each busy cursor set for the wait was taken off again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(log.Contains("   -Error-C_KVDataInfoTreeBehavior::Req_LIST > no listing within 1500 ms"));
    bool answered = false;
    // A zero timer fires only from a running event loop, so this shows that events are still
    // handled after the abandoned wait.
    QTimer::singleShot(0, [&] { answered = true; });
    EXPECT_TRUE(kvtest::WaitUntil([&] { return answered; }));
}

} // namespace
