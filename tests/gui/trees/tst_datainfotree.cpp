/*
 * Checks the tree of file records: column widths, cell texts, sort order, version rows and forced
 * checks. A test picks the form of the tree with Init, shows it when geometry or clicks matter,
 * turns records from File, Folder or Stored into rows, and reads back texts, states or pixels. The
 * date format comes from the configuration, so tests that depend on it set it before adding the
 * rows. Row kinds are set after a row is added and decide how versions sort and how their check
 * boxes exclude one another.
 */
#include "KVDataTreeFixture.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVFiltreExtension.h"
#include "data/C_KVVersionInfo.h"
#include "foundation/KVStringUtils.h"
#include "gui/widgets/C_KVDataInfoTreeBehavior.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVWaitUntil.h"

#include <QHeaderView>
#include <gtest/gtest.h>

using kvtest::State;

namespace {

class DataInfoTree : public kvtest::DataTreeFixture
{
protected:
    // Without multi the tree has a single column and no header, even with uploaded set; with it,
    // uploaded decides between four columns and three. ASSERT_EQ returns from the function it
    // stands in, which must therefore be void.
    void Init(bool uploaded, bool multi, C_KVDataInfoTreeBehavior* behavior = nullptr)
    {
        ASSERT_EQ(m_tree.Init(QStringLiteral("Files"), m_images, &m_icons, behavior, uploaded, multi), 0);
    }
    // Describes a file held by a vault: date is the last change, shown in column 2, and deposit
    // the upload time, shown in column 3. Nothing is written to disk here; the path is merely
    // formed below m_folder.
    C_KVDataRemoteFileInfo* Stored(const QString& name, uint64_t size, const QString& date, const QString& deposit)
    {
        auto* record = new C_KVDataRemoteFileInfo;
        record->SetAbsoluteName(m_folder.filePath(name));
        record->SetSize(size);
        record->SetDateLastModif(date);
        record->SetDepositDate(deposit);
        return record;
    }
    // Joins name and shown date as name@date, so that versions with the same name can be told
    // apart; a row without a date gives its bare name. Hidden rows are listed as well.
    QStringList Order(QTreeWidgetItem* parent)
    {
        QStringList names;
        for (int i = 0; i < parent->childCount(); ++i)
            names << parent->child(i)->text(0)
                    + (parent->child(i)->text(2).isEmpty() ? "" : "@" + parent->child(i)->text(2));
        return names;
    }
    // The middle of the section is well away from its edges, where a press would resize the column
    // instead of sorting. sectionViewportPosition takes horizontal scrolling into account.
    void ClickHeader(int section)
    {
        QHeaderView* header = m_tree.header();
        const QPoint at(
            header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

TEST_F(DataInfoTree, HeadersAreTranslatedAndSizedFromTheWidth)
{
    Init(true, true);
    Show(500, 300);
    QTreeWidgetItem* labels = m_tree.headerItem();
    ASSERT_EQ(m_tree.columnCount(), 4);
    EXPECT_EQ(QStringList({ labels->text(0), labels->text(1), labels->text(2), labels->text(3) }),
        QStringList({ "Name", "Size", "Date", "Uploaded" }));
    EXPECT_FALSE(m_tree.isHeaderHidden());

    struct Case {
        int width;
        bool wideDate;
        // Expected widths from left to right. They add up to 25 less than the tree's width, as in
        // 270 + 40 + 80 + 85 = 475 at 500. Size takes 8 percent up to 60 and the date 16 percent
        // up to 120: at 1000 that would be 80 and 160, so both are held at their limits and the
        // names take the rest.
        QList<int> sections;
    };
    // At 500 the share of "Uploaded" is narrower than its title: the title gets its room from the names.
    for (const Case& c : { Case { 500, false, { 270, 40, 80, 85 } }, Case { 1000, false, { 675, 60, 120, 120 } },
             Case { 600, true, { 335, 48, 96, 96 } } }) {
        // The header is laid out by an explicit call after the resize, as the width of the date
        // column depends on the flag passed with it.
        m_tree.resize(c.width, 300);
        m_tree.ResizeHeader(c.wideDate);
        QList<int> sections;
        for (int i = 0; i < 4; ++i)
            sections << m_tree.header()->sectionSize(i);
        EXPECT_EQ(sections, c.sections) << c.width;
    }
}

TEST_F(DataInfoTree, WithoutTheUploadedColumnTheDateTakesTheRoom)
{
    Init(false, true);
    Show(500, 300);
    ASSERT_EQ(m_tree.columnCount(), 3);
    struct Case {
        int width;
        bool wideDate;
        // Size takes 15 percent up to 60, such as 39 at 260. At 500 the wide form lifts the date
        // from 120 to 150, and the names give up those 30 pixels, from 295 to 265. Again 25 pixels
        // of the width stay free.
        QList<int> sections;
    };
    for (const Case& c : { Case { 500, false, { 295, 60, 120 } }, Case { 500, true, { 265, 60, 150 } },
             Case { 300, true, { 85, 45, 145 } }, Case { 260, false, { 105, 39, 91 } },
             Case { 700, false, { 495, 60, 120 } } }) {
        m_tree.resize(c.width, 300);
        m_tree.ResizeHeader(c.wideDate);
        QList<int> sections;
        for (int i = 0; i < 3; ++i)
            sections << m_tree.header()->sectionSize(i);
        EXPECT_EQ(sections, c.sections) << c.width << " " << c.wideDate;
    }
}

TEST_F(DataInfoTree, TheSingleColumnFormHasNoHeaderAndFillsColumnZeroOnly)
{
    Init(true, false);
    Show(300, 200);
    EXPECT_EQ(m_tree.columnCount(), 1);
    EXPECT_TRUE(m_tree.isHeaderHidden());
    C_KVDataInfoTreeItem* file = Row(Root(), File("a.txt", 10), 0);
    EXPECT_EQ(file->text(0), "a.txt");
    // The size has no column in this form, so the text for it stays empty.
    EXPECT_EQ(file->text(1), "");
    EXPECT_FALSE(file->IsFolder());
    C_KVDataInfoTreeItem* folder = Row(Root(), Folder("Letters"), 0, 5);
    EXPECT_TRUE(folder->IsFolder());
    EXPECT_EQ(folder->text(0), "Letters");
    EXPECT_EQ(folder->GetRealName(), "Letters");
}

TEST_F(DataInfoTree, DatesShowInTheDisplayFormatOrAsUnknown)
{
    Init(true, true);
    struct Case {
        const char* format;
        const char* date;
        const char* shown;
    };
    // An empty format falls back to year first, without seconds. A date far in the future counts
    // as unknown, as does the epoch, even at 12:00 in the day-first form. Text that is no date
    // passes through unchanged.
    const Case cases[] = {
        { "", "2020-03-04 05:06:07", "2020-03-04 05:06" },
        { "dd/MM/yyyy HH:mm", "2020-03-04 05:06:07", "04/03/2020 05:06" },
        { "yyyy-MM-dd hh:mm", "2999-01-01 00:00:00", "unknown" },
        { "yyyy-MM-dd hh:mm", "1970-01-01 00:00:00", "unknown" },
        { "dd/MM/yyyy HH:mm", "1970-01-01 12:00:00", "unknown" },
        // Only the two forms of the epoch are replaced.
        { "yyyy/MM/dd HH:mm", "1970-01-01 00:00:00", "1970/01/01 00:00" },
        // Day first: the second stored form.
        { "yyyy-MM-dd hh:mm", "04-03-2020 05:06:07", "2020-03-04 05:06" },
        { "yyyy-MM-dd hh:mm", "yesterday", "yesterday" },
    };
    for (const Case& c : cases) {
        // Must come before Row(), because the date cell is expected in the format set here.
        m_access.SetConfValue("display_date_format", c.format, 0);
        C_KVDataFileInfo* record = File("dated.txt", 1536);
        record->SetDateLastModif(QString::fromLatin1(c.date));
        C_KVDataInfoTreeItem* row = Row(Root(), record, 0);
        EXPECT_EQ(row->text(2), c.shown) << c.format << " " << c.date;
        // The expectation is built with the same conversion function, so the test does not fix how
        // sizes are written.
        EXPECT_EQ(row->text(1), SizeToString(1536, 3));
        delete row;
    }
}

TEST_F(DataInfoTree, TheUploadColumnShowsTheDepositDateOfStoredFiles)
{
    m_access.SetConfValue("display_date_format", "dd/MM/yyyy HH:mm", 0);
    Init(true, true);
    C_KVDataRemoteFileInfo* stored = Stored("stored.txt", 10, "2020-01-02 03:04:05", "2021-05-06 07:08:09");
    C_KVDataFileInfo* built = File("built.txt", 10);
    ASSERT_TRUE(built->BuildFrom(stored, 100000));
    // BuildFrom carried the deposit date over to the local record, so it shows the same text as
    // the stored one: 2021-05-06 07:08:09 becomes 06/05/2021 07:08. A plain local record leaves
    // the column empty.
    EXPECT_EQ(Row(Root(), built, 0)->text(3), "06/05/2021 07:08");
    EXPECT_EQ(Row(Root(), stored, 0)->text(3), "06/05/2021 07:08");
    EXPECT_EQ(Row(Root(), File("local.txt", 10), 0)->text(3), "");
}

TEST_F(DataInfoTree, HeaderClicksSortFoldersFirstAndBreakTiesTheSameWayBothDirections)
{
    Init(true, true);
    Show(600, 400);
    // The sizes 10, 10, 5 and 20 give one tie, between a.txt and Z.txt. Equal dates keep the date
    // from deciding it.
    for (auto [name, size] : { std::pair { "a.txt", 10 }, { "Z.txt", 10 }, { "m.txt", 5 }, { "q.txt", 20 } }) {
        C_KVDataFileInfo* record = File(QString::fromLatin1(name), size);
        record->SetDateLastModif("2020-01-01 00:00:00");
        Row(Root(), record, 0);
    }
    Row(Root(), Folder("b"), 0, 5);
    Row(Root(), Folder("A"), 0, 5);

    // Size: ascending, then descending on the second click; Z before a both ways.
    ClickHeader(1);
    // The first click leaves the indicator descending, with sizes 20, 10, 10, 5. Folders stay in
    // front in both directions, though their own order turns from b, A to A, b.
    EXPECT_EQ(m_tree.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(Order(Root()).join(","),
        "b,A,q.txt@2020-01-01 00:00,Z.txt@2020-01-01 00:00,a.txt@2020-01-01 00:00,"
        "m.txt@2020-01-01 00:00");
    // Ascending, the sizes run 5, 10, 10, 20, but the tied pair must not turn round: Z.txt stays
    // ahead of a.txt, which is also their order by character code.
    ClickHeader(1);
    EXPECT_EQ(m_tree.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(m_tree.GetSortColumn(), 1);
    EXPECT_EQ(Order(Root()).join(","),
        "A,b,m.txt@2020-01-01 00:00,Z.txt@2020-01-01 00:00,a.txt@2020-01-01 00:00,"
        "q.txt@2020-01-01 00:00");
}

TEST_F(DataInfoTree, VersionsOfOneFileShowNewestFirstInBothDirections)
{
    Init(true, true);
    Show(600, 400);
    C_KVDataInfoTreeItem* file = Row(Root(), File("report.pdf", 30), 0);
    file->SetRowKind(C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE);
    // Added as February, March, January, so neither the order of insertion nor its reverse matches
    // the expected one.
    for (const char* date : { "2020-02-01 00:00:00", "2020-03-01 00:00:00", "2020-01-01 00:00:00" })
        Row(file, Stored("report.pdf", 30, date, date), 0)->SetRowKind(C_KVDataInfoTreeItem::KVROW_VERSION);
    // A row without a record has neither name nor date. It has to stay in front in both directions
    // and appears as the empty first entry of Order().
    auto* hidden = Row(file, nullptr, -1);
    hidden->setHidden(true);
    // The versions share one name, so the date decides, and the sort direction must not turn
    // newest first into oldest first.
    for (Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
        m_tree.sortItems(0, order);
        EXPECT_EQ(Order(file),
            QStringList(
                { "", "report.pdf@2020-03-01 00:00", "report.pdf@2020-02-01 00:00", "report.pdf@2020-01-01 00:00" }))
            << order;
    }
}

TEST_F(DataInfoTree, AClickOnAVersionUnchecksTheFileAndItsOtherVersionsFirst)
{
    Init(true, true);
    Show(600, 400);
    C_KVDataInfoTreeItem* file = Row(Root(), File("report.pdf", 30), 0);
    // The row kinds tie the file and its versions into one choice: after a click at most one of
    // these rows is at 1.
    file->SetRowKind(C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE);
    QList<C_KVDataInfoTreeItem*> versions;
    for (const char* date : { "2020-03-01 00:00:00", "2020-02-01 00:00:00", "2020-01-01 00:00:00" }) {
        versions << Row(file, Stored("report.pdf", 30, date, date), 0);
        versions.last()->SetRowKind(C_KVDataInfoTreeItem::KVROW_VERSION);
    }
    file->setExpanded(true);
    QList<std::pair<QTreeWidgetItem*, int>> asked;
    // Records the questions in the order they are asked. The bool is left alone, so no click is
    // refused.
    QObject::connect(&m_tree, qOverload<C_KVTreeItem4State*, int, bool&>(&C_KVTree4State::isChecked),
        [&](C_KVTreeItem4State* item, int newState, bool&) {
            asked << std::pair { item, newState };
        });

    kvtest::ClickCheck(m_tree, versions[1]);
    EXPECT_EQ(State(versions[1]), 1);
    EXPECT_EQ(State(versions[0]), 0);
    EXPECT_EQ(State(versions[2]), 0);
    // Unchecked itself, with its one checked version below.
    EXPECT_EQ(State(file), 2);
    // Every version and the file were unchecked through the owner before the clicked version was checked.
    ASSERT_FALSE(asked.isEmpty());
    // The clicked version must come last; were it checked first, two versions could be checked at
    // the same time for a moment.
    EXPECT_EQ(asked.last(), (std::pair<QTreeWidgetItem*, int> { versions[1], 1 }));

    // The choice moves from one version to another, while the file stays at 2 because there is
    // still a checked version below it.
    kvtest::ClickCheck(m_tree, versions[2]);
    EXPECT_EQ(State(versions[2]), 1);
    EXPECT_EQ(State(versions[1]), 0);
    EXPECT_EQ(State(file), 2);

    // The file itself: checked, with every version unchecked.
    kvtest::ClickCheck(m_tree, file);
    EXPECT_EQ(State(file), 1);
    for (C_KVDataInfoTreeItem* version : versions)
        EXPECT_EQ(State(version), 0);
    // The root is fixed at -10 and does not follow its children.
    EXPECT_EQ(State(Root()), -10);
}

TEST_F(DataInfoTree, CheckingAFolderSparesForceCheckedRows)
{
    C_KVDataInfoTreeBehavior behavior;
    C_KVFiltreExtension pdf;
    pdf.AddExtension(QStringLiteral("pdf"));
    // With pdf in the include filter, the row for a.pdf is force-checked, while b.txt matches no
    // filter. The filter is added before the tree is initialised, so it is in force when the rows
    // are created.
    behavior.AddIncludeFilter(&pdf);
    Init(false, false, &behavior);
    Show(400, 300);
    C_KVDataInfoTreeItem* folder = Row(Root(), Folder("Letters"), 0, 5);
    C_KVDataInfoTreeItem* forced = Row(folder, File("Letters/a.pdf", 5), 1);
    C_KVDataInfoTreeItem* plain = Row(folder, File("Letters/b.txt", 5), 0);
    // Adding the checked pdf may have made the folder partly checked. Starting from 0 lets the
    // first click go to 1 and the second back to 0.
    folder->setState(0);

    kvtest::ClickCheck(m_tree, folder);
    EXPECT_EQ(State(folder), 1);
    EXPECT_EQ(State(plain), 1);
    // Now the folder goes from 1 to 0, and its uncheck spreads to the txt row but passes over the
    // pdf row.
    kvtest::ClickCheck(m_tree, folder);
    EXPECT_EQ(State(plain), 0);
    EXPECT_EQ(State(forced), 1) << "force-checked rows keep their state";
}

TEST_F(DataInfoTree, RowsShowTheirCheckImagesAndVersionsTheirMarker)
{
    m_access.SetConfValue("display_date_format", "yyyy-MM-dd hh:mm", 0);
    Init(true, true);
    Show(900, 300);
    // Letters starts at 1 and gets one unchecked file, so it turns to 3; Photos starts at 0 and
    // gets one checked file, so it turns to 2. With notes at 1 and report at 0 the picture holds
    // all four check images.
    C_KVDataInfoTreeItem* letters = Row(Root(), Folder("Letters"), 1, 5);
    Row(letters, File("Letters/to Ann.txt", 2400), 1);
    Row(letters, File("Letters/draft.txt", 800), 0);
    C_KVDataInfoTreeItem* photos = Row(Root(), Folder("Photos"), 0, 5);
    Row(photos, File("Photos/beach.jpg", 3500000), 1);
    Row(photos, File("Photos/blurred.jpg", 2900000), 0);
    C_KVDataFileInfo* future = File("notes.txt", 120);
    future->SetDateLastModif("2999-12-31 23:59:59");
    C_KVDataInfoTreeItem* notes = Row(Root(), future, 1);
    C_KVDataInfoTreeItem* report = Row(Root(), File("report.pdf", 180000), 0);
    report->SetRowKind(C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE);
    for (const char* date : { "2024-06-01 10:00:00", "2024-05-01 09:30:00" }) {
        C_KVDataInfoTreeItem* version = Row(report, Stored("report.pdf", 178000, date, date), 0);
        version->SetRowKind(C_KVDataInfoTreeItem::KVROW_VERSION);
    }
    m_tree.expandAll();
    m_tree.sortItems(0, Qt::AscendingOrder);
    // The pixel checks below choose their images by these states, so wrong ones end the test here.
    ASSERT_EQ(State(letters), 3);
    ASSERT_EQ(State(photos), 2);
    EXPECT_EQ(notes->text(2), "unknown");
    kvtest::SaveShot(m_tree, QStringLiteral("datainfotree_records"));

    const QImage shot = m_tree.viewport()->grab().toImage();
    const QImage marker = m_centre->GetPixmap(QStringLiteral("Widget/version.png")).toImage();
    // The point 5, 5 is the middle of a marker of this size; with another size the sampled offset
    // would no longer fit.
    ASSERT_EQ(marker.size(), QSize(10, 10));
    const QRect reportCell = m_tree.visualItemRect(report);
    const QRect reportRow = m_tree.visualItemRect(report);
    // The marker is expected 32 pixels from the left edge of the cell and at the top of the row,
    // so its pixel 5, 5 falls at left + 37, top + 5.
    EXPECT_EQ(shot.pixelColor(reportCell.left() + 32 + 5, reportRow.top() + 5), marker.pixelColor(5, 5));
    // CheckPoint gives the place on screen that must match pixel 6, 5 of the source image for that
    // state.
    for (auto [row, state] : { std::pair { letters, 3 }, { photos, 2 }, { notes, 1 }, { report, 0 } })
        EXPECT_EQ(shot.pixelColor(kvtest::CheckPoint(m_tree, row)), m_images[state].toImage().pixelColor(6, 5))
            << state;
}

} // namespace
