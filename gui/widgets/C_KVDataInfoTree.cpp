/*
 * Shows vault content as a tree, in one column or with size and date columns, and handles the
 * column widths, the check rules of versioned files and the version marker. Init sets the mode
 * flags first, then the header and the root row. ResizeHeader gives the columns proportional
 * widths and then fits them to their texts; inserted or expanded rows queue the same fit for
 * later. A check click arrives in SendSignalChecked, which resets a versioned file and its
 * versions before the base class gets the click.
 */
#include "gui/widgets/C_KVDataInfoTree.h"

#include "foundation/KVReport.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/custo/C_KVTreesIcon.h"
#include "gui/widgets/C_KVDataInfoTreeBehavior.h"
#include "gui/widgets/C_KVDataInfoTreeItem.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyle>

namespace {
// min(v, c) of the header sizing: the cap when v reaches it, else v truncated.
int Capped(double value, int cap)
{
    return value >= cap ? cap : static_cast<int>(value);
}
} // namespace

C_KVDataInfoTree::C_KVDataInfoTree(QWidget* parent)
    : C_KVDataTree(parent)
{
    // Expanding shows rows that the last measurement may not have covered.
    connect(this, &QTreeView::expanded, this, &C_KVDataInfoTree::MakeRoomForNamesLater);
}

void C_KVDataInfoTree::rowsInserted(const QModelIndex& parent, int start, int end)
{
    C_KVDataTree::rowsInserted(parent, start, end);
    MakeRoomForNamesLater();
}

// Once the rows of this turn of the event loop are laid out.
void C_KVDataInfoTree::MakeRoomForNamesLater()
{
    if (!m_multiColumn || m_fitPending)
        return;
    // One queued fit serves all the rows inserted before it runs, instead of one measurement per
    // insertion.
    m_fitPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so that rows arriving from here on can queue a new fit.
            m_fitPending = false;
            MakeRoomForNames();
        },
        Qt::QueuedConnection);
}

// Every column as wide as its texts need: first the sizes and dates, whose room comes from the
// names' spare room, then the names, from what the other columns do not use. Wider than the view,
// the tree scrolls sideways; no text is cut to make room for another.
void C_KVDataInfoTree::MakeRoomForNames()
{
    if (!m_multiColumn)
        return;
    QHeaderView* sections = header();
    // A title needs its text and the header's margins.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, sections);
    const auto needs = [&](int column) {
        const QString title = headerItem() ? headerItem()->text(column) : QString();
        return qMax(sizeHintForColumn(column), sections->fontMetrics().horizontalAdvance(title) + margins);
    };
    for (int column = 1; column < columnCount(); ++column) {
        const int short_ = needs(column) - sections->sectionSize(column);
        if (short_ <= 0)
            continue;
        // The column gets all it lacks, even if the names can spare less. With names at 300
        // needing 290 and a column at 60 needing 80, the names drop to 290, the column grows to 80
        // and the total grows by 10.
        const int spare = qMax(0, sections->sectionSize(0) - sizeHintForColumn(0));
        sections->resizeSection(0, sections->sectionSize(0) - qMin(spare, short_));
        sections->resizeSection(column, sections->sectionSize(column) + short_);
    }
    const int has = sections->sectionSize(0);
    const int wanted = sizeHintForColumn(0);
    // Zero or negative when the names already fit; the loop is then skipped and their width stays.
    // With 200 of 250 wanted and columns that can spare 20 and 10, given is 30 and the names still
    // get 250, so the total grows by 20.
    int short_ = wanted - has;
    int given = 0;
    for (int column = 1; column < columnCount() && short_ > 0; ++column) {
        const int size = sections->sectionSize(column);
        const int part = qBound(0, size - needs(column), short_);
        sections->resizeSection(column, size - part);
        short_ -= part;
        given += part;
    }
    sections->resizeSection(0, qMax(has + given, wanted));
}

int C_KVDataInfoTree::Init(const QString& rootName, QPixmap* images, C_KVTreesIcon* icons,
    C_KVDataInfoTreeBehavior* behavior, bool uploadedColumn, bool multiColumn)
{
    if (KVReportLevel() >= KVREPORT_PRIMARY)
        KVReport(QStringLiteral("C_KVDataInfoTree::Init"), KVREPORT_PRIMARY, 1);
    // Both flags come before the header and the root row, because ResizeHeader and rowsInserted
    // read them.
    m_uploadedColumn = uploadedColumn;
    m_multiColumn = multiColumn;
    SetRootName(rootName);
    m_iconCache = icons;
    m_behavior = behavior;
    QStringList labels { tr("Nom") };
    if (multiColumn) {
        labels << tr("Taille") << tr("Date");
        if (uploadedColumn)
            labels << tr("Uploaded");
    }
    setHeaderLabels(labels);
    // Without a centre the marker stays null and drawRow paints none.
    if (const C_KVGUICenter* centre = GetGUICenter())
        m_versionMarker = centre->GetPixmap(QStringLiteral("Widget/version.png"));
    ResizeHeader(false);
    SetSortColumn(0);
    header()->setSortIndicator(0, Qt::AscendingOrder);
    setHeaderHidden(!multiColumn);
    C_KVDataTree::Init(images, icons ? icons->GetIconList() : nullptr);
    return 0;
}

void C_KVDataInfoTree::ResizeHeader(bool wideDate)
{
    QHeaderView* sections = header();
    if (!m_multiColumn) {
        sections->setStretchLastSection(false);
        sections->setSectionResizeMode(QHeaderView::ResizeToContents);
        sections->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        return;
    }
    // The sections are sized to leave room for the scroll bar; stretching the last would undo that.
    sections->setStretchLastSection(false);
    // The mode comes before the sizes: sections in ResizeToContents mode cannot be resized from
    // code.
    sections->setSectionResizeMode(QHeaderView::Interactive);
    const double width = this->width();
    if (m_uploadedColumn) {
        // At a width of 1000 the size column is capped at 60 and both dates at 120, so the names
        // get 1000 - 60 - 240 - 25 = 675 and 25 pixels stay free.
        const double size = width * 0.08;
        const double date = width * 0.16;
        const double dates = date >= 120 ? 240 : 2 * date;
        sections->resizeSection(1, Capped(size, 60));
        sections->resizeSection(2, Capped(date, 120));
        sections->resizeSection(3, Capped(date, 120));
        sections->resizeSection(0, static_cast<int>(static_cast<int>(width - qMin(size, 60.0)) - dates) - 25);
        MakeRoomForNames();
        return;
    }
    const double size = width * 0.15;
    // At a width of 500 a wide date is capped at 150 and leaves 265 for the names; a normal one is
    // capped at 120 and leaves 295.
    const double date = wideDate ? width * 0.4 + 25 : width * 0.35;
    const int dateCap = wideDate ? 150 : 120;
    sections->resizeSection(1, Capped(size, 60));
    sections->resizeSection(2, Capped(date, dateCap));
    sections->resizeSection(0, static_cast<int>(width - qMin(size, 60.0) - qMin(date, double(dateCap))) - 25);
    MakeRoomForNames();
}

void C_KVDataInfoTree::SetRootName(const QString& name)
{
    auto* root = new C_KVDataInfoTreeItem;
    root->C_KVDataTreeItem::Init(name, true, 0, -10, QString(), 0);
    addTopLevelItem(root);
}

bool C_KVDataInfoTree::IsForceChecked(C_KVDataInfoTreeItem* row) const
{
    // A null row is passed on as null data; without a behavior no row is forced.
    return m_behavior && m_behavior->IsForceChecked(row ? row->GetDataInfo() : nullptr);
}

void C_KVDataInfoTree::uncheckAllVersion(C_KVDataInfoTreeItem* fileRow)
{
    if (!fileRow)
        return;
    fileRow->setState(1);
    for (int i = 0; i < fileRow->childCount(); ++i)
        C_KVTree4State::SendSignalChecked(dynamic_cast<C_KVTreeItem*>(fileRow->child(i)), 1);
    // The base version is named explicitly: the override would call uncheckAllVersion again for a
    // versioned file, without end.
    C_KVTree4State::SendSignalChecked(fileRow, 1);
}

void C_KVDataInfoTree::SendSignalChecked(C_KVTreeItem* item, int state)
{
    // Check clicks also come from code here (the versions), not only after a mouse press.
    m_userAction = true;
    auto* row = dynamic_cast<C_KVDataInfoTreeItem*>(item);
    if (row && row->GetRowKind() == C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE) {
        uncheckAllVersion(row);
        // Set after uncheckAllVersion, which has overwritten the row's state with 1. The new state
        // comes from the state argument: 1 gives 0, while 0 or 2 gives 1.
        const int newState = (state + 1) % 2;
        row->setState(newState);
        FixParentState(row, newState);
        C_KVTree4State::SendSignalChecked(row, state);
        viewport()->update();
        return;
    }
    // A click on a version first resets the file row and all its versions, the clicked one
    // included, and only then reports the click itself.
    if (row && row->GetRowKind() == C_KVDataInfoTreeItem::KVROW_VERSION) {
        auto* file = dynamic_cast<C_KVDataInfoTreeItem*>(row->parent());
        uncheckAllVersion(file);
        if (file)
            FixParentState(file, 0);
    }
    C_KVTree4State::SendSignalChecked(item, state);
}

void C_KVDataInfoTree::FixChildState(C_KVTreeItem4State* item, int state)
{
    auto* row = dynamic_cast<C_KVDataInfoTreeItem*>(item);
    if (row && row->GetRowKind() == C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE) {
        // Versions do not follow their file: when a folder passes 1 down, the file gets 1 and each
        // of its versions 0.
        for (int i = 0; i < row->childCount(); ++i)
            if (auto* version = dynamic_cast<C_KVTreeItem*>(row->child(i)))
                version->setState(0);
        return;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        auto* child = dynamic_cast<C_KVDataInfoTreeItem*>(item->child(i));
        // A skipped row keeps its state, and so does everything below it, because the recursion is
        // not reached.
        if (!child || child->getState() == -10 || IsForceChecked(child))
            continue;
        child->setState(state);
        if (child->childCount() > 0)
            FixChildState(child, state);
    }
}

void C_KVDataInfoTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    C_KVDataTree::drawRow(painter, option, index);
    // The item is taken from column 0, whichever column the index names.
    const auto* row = dynamic_cast<const C_KVDataInfoTreeItem*>(itemFromIndex(index.sibling(index.row(), 0)));
    if (!row || m_versionMarker.isNull()
        || (row->GetRowKind() != C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE
            && row->GetRowKind() != C_KVDataInfoTreeItem::KVROW_VERSION))
        return;
    const int x = CellLeft(index) + (row->getState() >= 0 ? 32 : 12);
    int width = kMarkerSize;
    // The marker must not run into the next column: with 5 pixels left only its leftmost 5 are
    // drawn, cropped and not scaled, and with none left it is omitted.
    const int room = FirstSectionEnd() - x;
    if (room <= kMarkerSize)
        width = room;
    if (width <= 0)
        return;
    painter->drawPixmap(x, option.rect.top(), m_versionMarker, 0, 0, width, kMarkerSize);
}
