/*
 * Drives the backup tree widget through its two uses: as an editor whose check boxes build a
 * selection record, and as a browser of saved data and its versions. The editor tests click on
 * rows that the vault workers fill from the temporary HOME, then read the resulting selection
 * back. The browser tests run without those workers and put a test receiver on the same command
 * bus, which either stays silent or hands out prepared listings. The fixtures build on one
 * another, and the selection model lives strictly inside the lifetime of the vault layer below it.
 */
#include "KVVaultTreeFixture.h"
#include "behavior/KVBridgeRecords.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataInfo.h"
#include "gui/widgets/C_KVBackupTree.h"
#include "gui/widgets/C_KVDataInfoTree.h"
#include "gui/widgets/C_KVDataInfoTreeBehavior.h"
#include "gui/widgets/C_KVDataInfoTreeItem.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/I_KVMailClients.h"
#include "sources/mail/KVMailSources.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVTestVaultReceiver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using kvtest::Names;
using kvtest::State;

// Fixes the row type so that the tests can reach the data record and row kind without a cast. Null
// means either that no child shows the name or that the child is of another row type.
static C_KVDataInfoTreeItem* Child(QTreeWidgetItem* parent, const QString& name)
{
    return kvtest::Child<C_KVDataInfoTreeItem>(parent, name);
}

namespace {

// Where each item of a selection record lies in its vault: its folder's path and its own caption.
QStringList Paths(const QList<s_KVData>& items)
{
    QStringList paths;
    // The two parts are joined without a separator, so the path has to bring its own trailing
    // slash: "/Letters/" and "a.doc" give "/Letters/a.doc".
    for (const s_KVData& item : items)
        paths << item.path + item.caption;
    return paths;
}

// The selection model of the process over the temporary HOME, and the mail sources' detection.
class BackupTree : public kvtest::VaultTreeFixture
{
protected:
    void SetUp() override
    {
        kvtest::VaultTreeFixture::SetUp();
        // A skip or a failed assertion in the base SetUp returns only from that function, so it
        // has to be looked for here before a selection is created over a half-built layer.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(CreateBackupSelection(), nullptr);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped or failed SetUp too, so this can run when no
        // selection was created.
        DeleteBackupSelection();
        kvtest::VaultTreeFixture::TearDown();
    }
    std::unique_ptr<C_KVBackupTree> Editor(int mode, int category, const s_KVDataSelection& selection = {})
    {
        auto tree = std::make_unique<C_KVBackupTree>(nullptr, mode, category, selection, true, false);
        tree->SetGeometry(0, 0, 520, 360, false);
        tree->show();
        // The clicks need a window that is really on screen with its rows laid out. EXPECT is used
        // because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        return tree;
    }
    QTreeWidgetItem* Root(C_KVBackupTree& tree) { return tree.GetTree()->topLevelItem(0); }
    // The assertion ends only this helper, not the calling test; a caller that goes on to depend
    // on the opened row can check HasFatalFailure.
    void Open(C_KVBackupTree& tree, QTreeWidgetItem* row)
    {
        kvtest::ClickExpander(*tree.GetTree(), row);
        ASSERT_TRUE(row->isExpanded());
    }
};

TEST_F(BackupTree, TheEditorsChecksEditACopyOfTheSelectionThatRoundTrips)
{
    for (const char* file : { "Letters/a.doc", "Letters/b.doc", "notes.txt" })
        Write(QString::fromLatin1(file));
    auto tree = Editor(KVSELECTMODE_BACKUP, KVCATEGORY_DOCUMENTS);
    ASSERT_EQ(Root(*tree)->text(0), "Files");
    C_KVDataInfoTreeItem* documents = Child(Root(*tree), C_KVDataUtils::GetDisplayVaultName(100001));
    ASSERT_NE(documents, nullptr) << Names(Root(*tree)).join(",").toStdString();
    EXPECT_FALSE(tree->IsSelectionChanged());
    // The spy starts once the editor is filled, so it counts only what the user's actions cause.
    // The expected two signals are the two check clicks; opening rows adds none.
    QSignalSpy updates(tree.get(), &C_KVBackupTree::UpdateTreeSelection);

    Open(*tree, documents);
    C_KVDataInfoTreeItem* letters = Child(documents, "Letters");
    ASSERT_NE(letters, nullptr) << Names(documents).join(",").toStdString();
    // The folder is ticked before its file, so the second click takes a.doc out of a choice that
    // already covers it. The record then needs one inclusion, "/Letters", and one exclusion,
    // "/Letters/a.doc"; b.doc is covered by its folder and appears in neither list.
    kvtest::ClickCheck(*tree->GetTree(), letters);
    Open(*tree, letters);
    ASSERT_NE(Child(letters, "a.doc"), nullptr);
    kvtest::ClickCheck(*tree->GetTree(), Child(letters, "a.doc"));
    EXPECT_TRUE(tree->IsSelectionChanged());
    EXPECT_EQ(updates.count(), 2);
    const s_KVDataSelection chosen = tree->GetSelection();
    EXPECT_EQ(Paths(chosen.included), QStringList({ "/Letters" }));
    EXPECT_EQ(Paths(chosen.excluded), QStringList({ "/Letters/a.doc" }));
    kvtest::SaveShot(*tree, "backuptree_partial_selection");

    // A second editor opened on the record shows the same choice, and hands the same record back.
    auto again = Editor(KVSELECTMODE_BACKUP, KVCATEGORY_DOCUMENTS, chosen);
    C_KVDataInfoTreeItem* documents2 = Child(Root(*again), C_KVDataUtils::GetDisplayVaultName(100001));
    ASSERT_NE(documents2, nullptr);
    Open(*again, documents2);
    C_KVDataInfoTreeItem* letters2 = Child(documents2, "Letters");
    ASSERT_NE(letters2, nullptr);
    // State 3 is semi-checked, 0 unchecked and 1 checked. The folder has to show its partial state
    // from the record alone, before its row is opened.
    EXPECT_EQ(State(letters2), 3);
    Open(*again, letters2);
    EXPECT_EQ(State(Child(letters2, "a.doc")), 0);
    EXPECT_EQ(State(Child(letters2, "b.doc")), 1);
    const s_KVDataSelection back = again->GetSelection();
    EXPECT_EQ(Paths(back.included), Paths(chosen.included));
    EXPECT_EQ(Paths(back.excluded), Paths(chosen.excluded));

    // SetSelection replaces the choice and clears the changed flag; the states follow at once.
    kvtest::ClickCheck(*again->GetTree(), Child(letters2, "b.doc"));
    EXPECT_TRUE(again->IsSelectionChanged());
    again->SetSelection(s_KVDataSelection {});
    EXPECT_FALSE(again->IsSelectionChanged());
    // The same row pointer is read without reopening anything, so the existing rows must be
    // updated in place.
    EXPECT_EQ(State(letters2), 0);
    EXPECT_TRUE(again->GetSelection().included.isEmpty());
}

// The other files start at the whole computer: its drive "/" opens on the folders of the disk, down to
// the HOME, where a folder can be ticked.
TEST_F(BackupTree, TheWholeComputerOpensOnItsDriveDownToAFolderOfTheHome)
{
    ASSERT_TRUE(QDir().mkpath(m_home.Path() + "/Projects/plan"));
    auto tree = Editor(KVSELECTMODE_BACKUP, KVCATEGORY_FILES);
    C_KVDataInfoTreeItem* computer = Child(Root(*tree), C_KVDataUtils::GetDisplayVaultName(100000));
    ASSERT_NE(computer, nullptr) << Names(Root(*tree)).join(",").toStdString();
    Open(*tree, computer);
    ASSERT_EQ(computer->childCount(), 1) << "the drive";
    QTreeWidgetItem* row = computer->child(0);
    // The walk goes down one row per path part: a HOME of "/tmp/x" gives "tmp", "x" and then
    // "Projects". Without SkipEmptyParts the leading slash would add an empty name that no row
    // shows.
    QStringList names = QDir::cleanPath(m_home.Path()).split('/', Qt::SkipEmptyParts);
    names << "Projects";
    for (const QString& name : names) {
        Open(*tree, row);
        // Open can fail without ending this test, so the loop stops here rather than search a row
        // that did not open.
        ASSERT_FALSE(HasFatalFailure());
        QTreeWidgetItem* next = Child(row, name);
        ASSERT_NE(next, nullptr) << name.toStdString() << " not in " << Names(row).join(",").toStdString();
        row = next;
    }
    // After the loop the row is Projects itself, still closed. Ticking it must record that one
    // folder and not its subfolder "plan".
    kvtest::ClickCheck(*tree->GetTree(), row);
    EXPECT_EQ(Paths(tree->GetSelection().included), QStringList({ QDir::cleanPath(m_home.Path()) + "/Projects" }));
}

TEST_F(BackupTree, MailClientsThatAreNotHereAreNeverShown)
{
    // The folder has to exist before the detection looks at the disk.
    ASSERT_TRUE(QDir().mkpath(m_home.Path() + "/Library/Thunderbird"));
    ASSERT_TRUE(KVInstallMailSources());
    auto tree = Editor(KVSELECTMODE_BACKUP, KVCATEGORY_MAIL);
    EXPECT_EQ(Root(*tree)->text(0), "Mail and contacts");
    QList<long> shown;
    for (const QString& key : tree->GetTree()->GetPrimaryKeys()) {
        auto* row = dynamic_cast<C_KVDataInfoTreeItem*>(tree->GetTree()->GetPrimaryNode(key));
        // Rows without a data record are passed over, since they have no vault number to compare.
        if (row && row->GetDataInfo())
            shown << row->GetDataInfo()->GetVaultID();
    }
    for (long never : { 101300, 110300, 101100, 110100, 101500, 110400 })
        EXPECT_FALSE(shown.contains(never)) << never;
    // Mac Mail's folder is missing: neither its mail nor its contacts; Thunderbird's is there.
    EXPECT_FALSE(shown.contains(101600));
    EXPECT_FALSE(shown.contains(110500));
    EXPECT_TRUE(shown.contains(101200)) << shown.size();
    // The fixture's TearDown does not reset the mail clients, so the test does it itself.
    SetMailClients(nullptr);
}

TEST_F(BackupTree, TheWidgetKeepsItsTreeFillingItAndItsHeaderSized)
{
    // Built directly instead of through Editor, because here the widget is shown before it gets
    // its geometry.
    auto tree = std::make_unique<C_KVBackupTree>(
        nullptr, KVSELECTMODE_BACKUP, KVCATEGORY_DOCUMENTS, s_KVDataSelection {}, true, false);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    tree->SetGeometry(10, 20, 500, 300, false);
    EXPECT_EQ(tree->geometry(), QRect(10, 20, 500, 300));
    // The inner tree is placed in the widget's own coordinates, so its origin stays 0,0 wherever
    // the widget moves.
    EXPECT_EQ(tree->GetTree()->geometry(), QRect(0, 0, 500, 300));
    EXPECT_EQ(tree->GetTree()->header()->sectionSize(1), 60);
    tree->move(40, 50);
    EXPECT_EQ(tree->GetTree()->geometry(), QRect(0, 0, 500, 300));
    // Plain Qt resizing, not the widget's SetGeometry, must also reach the tree and its column
    // widths.
    tree->resize(1000, 400);
    EXPECT_EQ(tree->GetTree()->geometry(), QRect(0, 0, 1000, 400));
    EXPECT_EQ(tree->GetTree()->header()->sectionSize(2), 120);
    tree->SetEnabled(false);
    EXPECT_FALSE(tree->GetTree()->isEnabled());
}

// No vault worker answers the emptiness tests: each is bounded, and all of one fill share the bound.
class SilentVaults : public BackupTree
{
protected:
    // SetUp asks this while it runs, so the meta vault and its worker pool are not created and the
    // bus is left to the test's receiver.
    bool WithWorkers() const override { return false; }
};

TEST_F(SilentVaults, TheSavedDataBrowserWaitsOnceForEveryVaultAndShowsThemAll)
{
    C_KVTestVaultReceiver silent(&m_switch);
    silent.SetSilent(true);
    silent.Serve(CMD_TOOL_ASK_VAULT_ISEMPTY, CMD_TOOL_RET_VAULT_ISEMPTY);
    QElapsedTimer waited;
    waited.start();
    // The emptiness tests run inside the constructor, so the timer has to enclose it.
    C_KVBackupTree browser(nullptr, true);
    const qint64 took = waited.elapsed();
    EXPECT_GE(took, 5000);
    // Waiting for each vault in turn would take 21 times 5000 ms, or 105 seconds; a shared wait
    // stays below 13.
    EXPECT_LT(took, 5000 + 8000) << "the 21 tests ran together";
    EXPECT_EQ(silent.Received(), 21);
    QTreeWidgetItem* root = browser.GetTree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Saved data");
    EXPECT_TRUE(root->isExpanded());
    // A vault whose emptiness is not known is shown: mail and contacts under their two groups.
    const QStringList keys = browser.GetTree()->GetPrimaryKeys();
    EXPECT_TRUE(keys.contains(C_KVDataUtils::GetDisplayVaultName(11000)));
    EXPECT_TRUE(keys.contains(C_KVDataUtils::GetDisplayVaultName(20000)));
    EXPECT_EQ(browser.GetTree()->columnCount(), 4);
    // A wait cursor set during the fill must have been taken back.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The storage as a fake vault of the test: the documents root holds a folder and a file with two
// earlier versions; every other vault answers its emptiness test without saying "empty".
class StoredVersions : public SilentVaults
{
protected:
    static C_KVDataRemoteFileInfo* Stored(const QString& date, int versions)
    {
        auto* file = new C_KVDataRemoteFileInfo;
        file->SetAbsoluteName(QStringLiteral("/report.pdf"));
        file->SetVaultID(13000);
        file->SetSize(180000);
        // Both dates get the same value, so the date columns read alike whichever of the two they
        // show.
        file->SetDateLastModif(date);
        file->SetDepositDate(date);
        file->SetVersionInfo(new C_KVVersionInfo(versions, 350000));
        return file;
    }
    static uint16_t List(const C_KVTestVaultReceiver::s_ListRequest& request, uint64_t& address)
    {
        auto* listing = new C_KVDataContainer(false, true);
        std::vector<std::unique_ptr<I_KVDataInfo>> records;
        // Opening the file's row asks for a folder that names the file, which is answered with its
        // versions, newest first. Any other request gets the content of the documents root.
        if (request.folder.contains(QLatin1String("report.pdf"))) {
            records.emplace_back(Stored("2024-06-01 10:00:00", 0));
            records.emplace_back(Stored("2024-05-01 09:30:00", 0));
        } else {
            records.emplace_back(new C_KVDataFolderInfo(QStringLiteral("/Letters/"), 13000, QStringLiteral("-")));
            records.emplace_back(Stored("2024-07-01 08:00:00", 2));
        }
        for (const auto& record : records)
            listing->Add(record.get());
        // The cast to the interface comes first because the address travels as a bare number: a
        // base pointer may differ from the object's own, and the reader can only turn it back into
        // the type it was taken from.
        address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(static_cast<I_KVDataContainer*>(listing)));
        return 0;
    }
};

TEST_F(StoredVersions, TheSavedDataBrowserShowsAStoredFileWithItsVersions)
{
    C_KVTestVaultReceiver storage(&m_switch);
    storage.Serve(CMD_TOOL_ASK_VAULT_ISEMPTY, CMD_TOOL_RET_VAULT_ISEMPTY);
    storage.SetListHandler(&StoredVersions::List);
    // Set before the browser fills its rows; with this format "2024-07-01 08:00:00" is shown
    // without its seconds.
    m_access.SetConfValue("display_date_format", "yyyy-MM-dd hh:mm", 0);
    C_KVBackupTree browser(nullptr, true);
    browser.SetGeometry(0, 0, 900, 360, false);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    C_KVDataInfoTree& tree = *browser.GetTree();
    auto* documents
        = dynamic_cast<C_KVDataInfoTreeItem*>(tree.GetPrimaryNode(C_KVDataUtils::GetDisplayVaultName(13000)));
    ASSERT_NE(documents, nullptr);
    EXPECT_EQ(documents->getState(), -1) << "the browser has no check boxes";
    kvtest::ClickExpander(tree, documents);
    C_KVDataInfoTreeItem* report = Child(documents, "report.pdf");
    ASSERT_NE(report, nullptr) << Names(documents).join(",").toStdString();
    EXPECT_EQ(report->GetRowKind(), C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE);
    EXPECT_EQ(report->text(3), "2024-07-01 08:00");
    kvtest::ClickExpander(tree, report);
    ASSERT_EQ(report->childCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(
            dynamic_cast<C_KVDataInfoTreeItem*>(report->child(i))->GetRowKind(), C_KVDataInfoTreeItem::KVROW_VERSION);
    EXPECT_EQ(report->child(0)->text(2), "2024-06-01 10:00") << "the newest version first";
    tree.scrollToItem(report->child(1));
    kvtest::SaveShot(browser, "backuptree_saved_data_versions");

    // Without versions the version rows hide at the next refresh.
    browser.SetShowVersions(false);
    browser.RefreshTree();
    // The version rows are hidden, not removed, so the report's children can still be reached by
    // index.
    EXPECT_TRUE(report->child(0)->isHidden());
    EXPECT_TRUE(report->child(1)->isHidden());
    EXPECT_FALSE(browser.IsVersionSelected());
}

} // namespace
