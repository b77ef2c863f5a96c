/*
 * Fills a tree of vault content piece by piece and keeps its check marks and a selection in step.
 * A vault root goes in with an empty row below it, so that it can be opened; opening a row sends a
 * blocking listing request, and the records that come back are filtered, given a state and turned
 * into rows. A check click travels from the row into the selection, and a refresh travels back
 * from the selection to the rows. The tree must be handed over before vaults are added or listed.
 */
#include "gui/widgets/C_KVDataInfoTreeBehavior.h"

#include "data/C_KVCommandBuildLIST.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVDataFilter.h"
#include "data/I_KVDataInfo.h"
#include "data/KVFilterTerms.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/custo/C_KVTreesIcon.h"
#include "gui/widgets/C_KVDataInfoTree.h"
#include "gui/widgets/C_KVDataInfoTreeItem.h"
#include "selection/C_KVDataInfoSelection.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

#include <memory>

namespace {

void Error(const QString& text, unsigned long flag = 0)
{
    if (KVReportLevel() >= KVREPORT_ERROR)
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048, flag);
}

void Info(const QString& text, unsigned long tag, unsigned long flag)
{
    if (KVReportLevel() >= KVREPORT_PRIMARY)
        KVReport(text, KVREPORT_PRIMARY, tag, flag);
}

struct s_RootLook {
    int icon;
    int rank;
};

// The icon and sort rank of each vault root; the roots are ordered by rank.
s_RootLook RootLook(long vaultID)
{
    // The table is built once, at the first call, and then only read. Several ids can share a
    // look: 17000 and 100006 both give icon 0 and rank 1. An id that is not in it gets icon 5 and
    // rank 0, which puts it ahead of the listed roots.
    static const QHash<long, s_RootLook> looks = [] {
        QHash<long, s_RootLook> table;
        const auto add = [&](std::initializer_list<long> ids, int icon, int rank) {
            for (long id : ids)
                table.insert(id, { icon, rank });
        };
        add({ 17000, 100006 }, 0, 1);
        add({ 1, 13000, 100001 }, 1, 2);
        add({ 2, 14000, 100002 }, 30, 3);
        add({ 15000, 100004 }, 31, 4);
        add({ 16000, 100003 }, 32, 5);
        add({ 18000, 18100, 18200, 18300, 18400, 18500, 100005, 100007, 100008, 100009, 100013 }, 2, 6);
        add({ 19000, 100000 }, 28, 10);
        add({ 11600, 101600 }, 9, 11);
        add({ 11200, 101100, 11400, 101500 }, 10, 11);
        add({ 21000, 110100, 24000, 110400 }, 17, 12);
        add({ 11100, 101300 }, 11, 13);
        add({ 23000, 110300 }, 17, 14);
        add({ 11300, 101200 }, 18, 15);
        add({ 22000, 110200, 25000, 110500 }, 17, 16);
        add({ 11500, 101400 }, 19, 17);
        return table;
    }();
    return looks.value(vaultID, { 5, 0 });
}

// Mails, contacts and bookmarks come listed as stored files; they are shown in their own kind.
bool IsItemKind(int type)
{
    return type == KVTYPE_MAIL || type == KVTYPE_CONTACT || type == KVTYPE_BOOKMARK;
}

// The new record is the caller's to delete. It is null when the build leaves the pointer
// untouched, and the callers then go on with the record they had.
I_KVDataInfo* RebuiltFromMetaData(const I_KVDataInfo* record)
{
    I_KVDataInfo* rebuilt = nullptr;
    C_KVDataUtils::BuildDataInfoFromMetaData(record, &rebuilt);
    return rebuilt;
}

} // namespace

C_KVDataInfoTreeBehavior::C_KVDataInfoTreeBehavior() = default;

C_KVDataInfoTreeBehavior::~C_KVDataInfoTreeBehavior()
{
    // The tree itself is not deleted. A row is taken out before it is deleted, so index 0 is the
    // next one each time, and its subtree goes through DeleteChildren, which also clears the list
    // of version rows.
    if (m_tree) {
        while (m_tree->topLevelItemCount() > 0) {
            auto* row = dynamic_cast<C_KVDataInfoTreeItem*>(m_tree->takeTopLevelItem(0));
            if (row)
                DeleteChildren(row);
            delete row;
        }
        // The primary nodes were among the rows.
        m_tree->clear();
    }
    delete m_selection;
    delete m_excludeFilter;
    qDeleteAll(m_includeFilters);
}

bool C_KVDataInfoTreeBehavior::Init(C_KVDataInfoTree* tree, bool throttled, bool hidden)
{
    if (!tree) {
        Error(QStringLiteral("C_KVDataInfoTreeBehavior::Init > bad param"));
        return false;
    }
    m_tree = tree;
    m_throttled = throttled;
    m_hidden = hidden;
    const bool expanded = connect(tree, &QTreeWidget::itemExpanded, this, &C_KVDataInfoTreeBehavior::OnExpanded);
    // onChecked answers through the bool reference, so it has to run inside the emit; a queued
    // connection could not carry the answer back.
    const bool checked = connect(tree, qOverload<C_KVTreeItem4State*, int, bool&>(&C_KVTree4State::isChecked), this,
        &C_KVDataInfoTreeBehavior::onChecked);
    return expanded && checked;
}

void C_KVDataInfoTreeBehavior::AddVault(long vaultID, const QString& pathName, bool foldersOnly)
{
    std::unique_ptr<C_KVDataFolderInfo> root(C_KVDataUtils::GetRoot(static_cast<int32_t>(vaultID)));
    if (!root || !m_tree) {
        Error(QStringLiteral("C_KVDataInfoTreeBehavior::AddVault > can't get root for vault id ")
            + QString::number(vaultID));
        return;
    }
    m_vaultOptions.insert(vaultID, foldersOnly);
    const QStringList parts = pathName.split(QLatin1Char('/'));
    // For "Work/Files" the caption is Files and the group Work. A longer path such as "A/B/C"
    // keeps its first and last part, A and C.
    const QString caption = parts.size() > 1 ? parts.last() : pathName;
    const s_RootLook look = RootLook(vaultID);
    root->GetDisplayInfo()->SetCaption(caption);
    int state = -1;
    if (m_selection) {
        state = m_selection->GetGUISelectedStatus(root.get());
        if (state == -1)
            state = 0;
    }
    auto* row = new C_KVDataInfoTreeItem;
    row->Init(root.get(), look.icon, state, look.rank, m_tree->IsMultiColomn());
    if (parts.size() == 1) {
        m_tree->AddPrimaryNode(pathName, row, QString(), false);
    } else {
        const QString& group = parts.first();
        // The group node is made for the first vault that names it and reused by the next. Its
        // "donotlist" mark makes Req_LIST return before it asks or deletes anything, which keeps
        // the vault rows below it alive when the user opens the group.
        if (!m_tree->GetPrimaryNode(group)) {
            C_KVDataFolderInfo record(group, -1, QStringLiteral("-"));
            record.SetApplicationData(QStringLiteral("donotlist"));
            auto* node = new C_KVDataInfoTreeItem;
            node->Init(&record, 9, -1, 0, m_tree->IsMultiColomn());
            m_tree->AddPrimaryNode(group, node, QString(), false);
        }
        m_tree->AddPrimaryNode(caption, row, group, false);
    }
    AddPlaceholder(row, false);
}

// An empty row gives its parent the expand arrow without a request; a full listing of the parent
// deletes it. Under a file it is entered as a version row, so RefreshNode hides it together with
// the versions.
C_KVDataInfoTreeItem* C_KVDataInfoTreeBehavior::AddPlaceholder(C_KVDataInfoTreeItem* row, bool versions)
{
    auto* placeholder = new C_KVDataInfoTreeItem;
    placeholder->Init(nullptr, 0, -1, 0, m_tree->IsMultiColomn());
    row->addChild(placeholder);
    if (versions)
        m_versionRows.append(placeholder);
    return placeholder;
}

bool C_KVDataInfoTreeBehavior::IsFileRow(const C_KVDataInfoTreeItem* row) const
{
    return row && row->GetDataInfo() && !C_KVDataUtils::IsFolder(row->GetDataInfo());
}

int C_KVDataInfoTreeBehavior::IconOf(const I_KVDataInfo* record) const
{
    if (C_KVDataUtils::IsFolder(record))
        return record->GetAttribute(KVATTRIBUTE_DRIVE) ? 4 : 5;
    switch (record->GetDisplayInfo()->GetIcon()) {
    case KVICON_FILE: {
        const C_KVTreesIcon* icons = m_tree->GetIconCache();
        return icons ? icons->GetIconIndexExt(extension(record->GetDisplayInfo()->GetCaption()))
                     : C_KVTreesIcon::kFileIcon;
    }
    case KVICON_MAIL:
        return 9;
    default:
        return C_KVTreesIcon::kFileIcon;
    }
}

// A full listing replaces the row's children and then probes the folders among them; a probe stops
// at the first row it can add, so the recursion goes one level down. Opening a folder with three
// subfolders and five files thus makes four blocking requests, each with its own time limit, or
// one request when an exclude filter is set.
bool C_KVDataInfoTreeBehavior::Req_LIST(C_KVDataInfoTreeItem* row, bool probe)
{
    m_listTimedOut = false;
    if (!row || !m_tree) {
        Error(QStringLiteral("C_KVDataInfoTreeBehavior::Req_LIST > par_branch==NULL"));
        return false;
    }
    const bool fileRow = IsFileRow(row);
    // With an exclude filter the single record a probe asks for might be rejected and the folder
    // would look empty, so the row gets an empty child without a request. A file row comes here
    // after AddListed has seen that it has versions.
    if (probe && (m_excludeFilter || fileRow)) {
        AddPlaceholder(row, fileRow);
        return true;
    }
    I_KVDataInfo* record = row->GetDataInfo();
    if (!probe && record) {
        if (const C_KVGUICenter* centre = GetGUICenter())
            centre->ReportLog(QStringLiteral("User expand in tree ") + row->text(0));
        if (record->GetApplicationData() == QLatin1String("donotlist"))
            return true;
    }
    if (!record) {
        Error(QStringLiteral("C_KVDataInfoTreeBehavior::Req_LIST >  par_branch->GetDataInfo()==NULL"));
        return false;
    }
    Info(QStringLiteral("C_KVDataInfoTreeBehavior::Req_LIST > Req_LIST for ") + record->GetAbsolutePath()
            + record->GetDisplayInfo()->GetCaption() + QStringLiteral(" vaultId : ")
            + QString::number(record->GetVaultID()),
        32, 1);

    s_KVLISTOptions options;
    options.depth = 1;
    options.filesOnly = false;
    // A vault without a stored option lists everything from now on.
    options.foldersOnly = m_vaultOptions.value(record->GetVaultID(), false);
    // Writing the default back makes the vault known, and SetVaultOption changes known vaults
    // only.
    m_vaultOptions.insert(record->GetVaultID(), options.foldersOnly);
    options.sort = false;
    options.firstOnly = probe;
    options.withHidden = m_hidden;
    options.slowDown = m_throttled;
    // No disk-type mask: the local vault gives its drive "/" the drive bit alone, so a fixed-disk mask
    // would leave the whole computer without a single folder to choose.
    options.attributeMask = 0;
    options.reserved = false;
    const I_KVCentreAccess* access = GetCentreAccess();
    options.withSystem = access && StrToBool(access->GetConfValue(QStringLiteral("system")));
    options.initId = -1;

    C_KVCommandBuildLIST request(record, options);
    I_KVDataContainer* listed = nullptr;
    const unsigned short result = request.GetLIST(listed, m_listTimeoutMs);
    std::unique_ptr<I_KVDataContainer> container(listed);
    if (request.TimedOut()) {
        // The row keeps what it had, so that opening it again asks again.
        m_listTimedOut = true;
        Error(QStringLiteral("C_KVDataInfoTreeBehavior::Req_LIST > no listing within ")
                + QString::number(m_listTimeoutMs) + QStringLiteral(" ms for ") + record->GetAbsolutePath()
                + record->GetDisplayInfo()->GetCaption(),
            1);
        return false;
    }
    // The old rows go after the time-out test and before the new ones come in: earlier, a time-out
    // would empty the row; later, opening it again would double its content. Any other failure
    // leaves the row without children.
    DeleteChildren(row);
    if (result != 0 || !container) {
        Error(QStringLiteral("C_KVDataInfoTreeBehavior::Req_LIST > command did not return"), 1);
        return false;
    }
    const unsigned long count = container->Count();
    if (count == 0) {
        Error(QStringLiteral("C_KVDataInfoTreeBehavior::Req_LIST > Container is empty"));
        return true;
    }
    bool ok = true;
    for (unsigned long index = 0; index < count; ++index) {
        I_KVDataInfo* item = container->Extract(index);
        if (!item) {
            Error(QStringLiteral("C_KVDataInfoTreeBehavior::Req_LIST > data is null, index of value extract : ")
                + QString::number(index));
            continue;
        }
        C_KVDataInfoTreeItem* child = AddListed(row, item, ok);
        if (!child)
            continue;
        if (probe)
            break;
        // The call stands to the left of && so that it runs even when ok is already false; the
        // other way round, one failed probe would leave the folders after it without an arrow.
        if (C_KVDataUtils::IsFolder(child->GetDataInfo()))
            ok = Req_LIST(child, true) && ok;
    }
    return ok;
}

C_KVDataInfoTreeItem* C_KVDataInfoTreeBehavior::AddListed(C_KVDataInfoTreeItem* row, I_KVDataInfo* item, bool& ok)
{
    std::unique_ptr<I_KVDataInfo> record(item);
    // A drive is where the user's folders start, never an item to leave out by its disk type.
    if (m_excludeFilter && !KVIsDrive(record.get())
        && m_excludeFilter->ApplyFilter(record.get()) == KVFILTER_EXCLUDED) {
        if (C_KVDataUtils::IsFolder(record.get()))
            Info(QStringLiteral("C_KVDataInfoTreeBehavior::Req_LIST ") + record->Serialize()
                    + QStringLiteral(" exclude by filter "),
                1, 0);
        return nullptr;
    }
    const bool fileRow = IsFileRow(row);
    int state = -1;
    if (m_selection) {
        state = IsForceChecked(record.get()) ? 1 : m_selection->GetGUISelectedStatus(record.get());
        // The versions of a checked file start unchecked.
        if (record->GetVersionInfo() && fileRow && row->getState() > 0
            && row->GetRowKind() == C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE)
            state = 0;
    }
    // The exchange waits until the exclude filter and the selection have judged the record as
    // listed. It frees that record, so item is not to be used from here on. If nothing can be
    // rebuilt, the listed record is shown.
    if (IsItemKind(C_KVDataUtils::MetaDataToType(record->GetMetaData())))
        if (I_KVDataInfo* rebuilt = RebuiltFromMetaData(record.get()))
            record.reset(rebuilt);

    auto* child = new C_KVDataInfoTreeItem;
    child->Init(record.get(), IconOf(record.get()), state, 0, m_tree->IsMultiColomn());
    row->addChild(child);
    const C_KVVersionInfo* versions = record->GetVersionInfo();
    // What lies under a file row is a version; a file that has versions gets its empty child
    // through a probe. With versions turned off neither is marked, so turning them on and
    // refreshing shows the version rows already entered, and the rest needs a new listing.
    if (m_showVersions && versions) {
        if (fileRow) {
            child->SetRowKind(C_KVDataInfoTreeItem::KVROW_VERSION);
            m_versionRows.append(child);
        } else if (!C_KVDataUtils::IsFolder(record.get()) && versions->GetNbVersions() > 0) {
            child->SetRowKind(C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE);
            ok = Req_LIST(child, true) && ok;
        }
    }
    return child;
}

void C_KVDataInfoTreeBehavior::OnExpanded(QTreeWidgetItem* item)
{
    if (!item) {
        Error(QStringLiteral("C_KVDataInfoTreeBehavior::OnExpanded > item=NULL"));
        return;
    }
    if (!m_tree || item == m_tree->topLevelItem(0))
        return;
    auto* row = dynamic_cast<C_KVDataInfoTreeItem*>(item);
    // From here to the end the cursor, the disabled state and the stopped painting belong
    // together, so no return may come between. Disabling keeps clicks out while the request
    // blocks, and no half-filled branch is painted.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_tree->setEnabled(false);
    m_tree->setUpdatesEnabled(false);
    bool timedOut = false;
    if (row && row->GetDataInfo()) {
        Req_LIST(row, false);
        timedOut = m_listTimedOut;
    }
    m_tree->sortItems(m_tree->header()->sortIndicatorSection(), m_tree->header()->sortIndicatorOrder());
    m_tree->horizontalScrollBar()->setValue(m_tree->horizontalScrollBar()->maximum());
    // The last child is scrolled to first and the row itself last, so the row ends up in view with
    // as much of its content as fits.
    if (item->childCount() > 0)
        m_tree->scrollToItem(item->child(item->childCount() - 1));
    m_tree->scrollToItem(item);
    if (timedOut)
        item->setExpanded(false);
    m_tree->setEnabled(true);
    m_tree->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

// Runs while the click is being handled: allowed set to false refuses it. A row without a record
// changes no selection but still reports the click.
void C_KVDataInfoTreeBehavior::onChecked(C_KVTreeItem4State* item, int new_state, bool& allowed)
{
    auto* row = dynamic_cast<C_KVDataInfoTreeItem*>(item);
    if (!row) {
        Error(QStringLiteral("C_KVDataInfoTreeBehavior::onChecked > par_item=NULL"));
        return;
    }
    const I_KVDataInfo* record = row->GetDataInfo();
    if (!record) {
        emit UpdateTreeSelection();
        return;
    }
    if (IsForceChecked(record)) {
        allowed = false;
        return;
    }
    std::unique_ptr<I_KVDataInfo> rebuilt;
    if (IsItemKind(record->GetType())) {
        rebuilt.reset(RebuiltFromMetaData(record));
        if (rebuilt)
            record = rebuilt.get();
    }
    m_selectionChanged = true;
    if (m_selection) {
        // The old entry goes first, so that an include and an exclude for the same record do not
        // stand side by side. Unchecking needs an exclude where the parent is checked (1) or
        // semi-checked (3): a file unchecked in a checked folder is excluded, while in an
        // unchecked folder removing its entry is enough.
        m_selection->RemoveDataInfo(record);
        const auto* parent = dynamic_cast<const C_KVTreeItem*>(row->parent());
        if (new_state == 0) {
            if (parent && (parent->getState() == 1 || parent->getState() == 3))
                m_selection->AddDataInfo(record, KVSELECTION_EXCLUDE);
        } else if (new_state == 1) {
            m_selection->AddDataInfo(record, KVSELECTION_INCLUDE);
        }
    }
    emit UpdateTreeSelection();
}

void C_KVDataInfoTreeBehavior::SetSelection(const I_KVDataInfoSelection* selection)
{
    // The copy is made before the old selection goes, which may be the one given.
    auto* copy = new C_KVDataInfoSelection;
    if (selection)
        copy->AddSelection(selection);
    delete m_selection;
    m_selection = copy;
    m_selectionChanged = false;
}

void C_KVDataInfoTreeBehavior::ClearAllSelection()
{
    if (m_selection)
        m_selection->Clear();
}

void C_KVDataInfoTreeBehavior::SetExcludeFilter(const I_KVDataFilter* filter)
{
    if (!filter)
        return;
    // The filter works on rows listed from now on; those already in the tree stay. It can be
    // replaced here but, null being ignored, not removed.
    delete m_excludeFilter;
    m_excludeFilter = filter->Clone();
}

void C_KVDataInfoTreeBehavior::AddIncludeFilter(const I_KVDataFilter* filter)
{
    if (filter)
        m_includeFilters.append(filter->Clone());
}

void C_KVDataInfoTreeBehavior::ClearIncludefilter()
{
    while (!m_includeFilters.isEmpty())
        delete m_includeFilters.takeFirst();
}

bool C_KVDataInfoTreeBehavior::IsForceChecked(const I_KVDataInfo* record) const
{
    for (const I_KVDataFilter* filter : m_includeFilters)
        if (filter->ApplyFilter(record) == KVFILTER_SELECTED)
            return true;
    return false;
}

// A vault that was neither added nor listed is passed over in silence; for the others the option
// counts from the next listing.
void C_KVDataInfoTreeBehavior::SetVaultOption(long vaultID, bool foldersOnly)
{
    if (m_vaultOptions.contains(vaultID))
        m_vaultOptions.insert(vaultID, foldersOnly);
}

int C_KVDataInfoTreeBehavior::RefreshTree()
{
    if (!m_tree)
        return 0;
    const int count = m_tree->topLevelItemCount();
    for (int i = 0; i < count; ++i)
        RefreshNode(dynamic_cast<C_KVDataInfoTreeItem*>(m_tree->topLevelItem(i)));
    return count;
}

// Works from the top down for rows with a check box, which ask the selection themselves, and from
// the bottom up for rows without one, whose state is read off their children afterwards.
void C_KVDataInfoTreeBehavior::RefreshNode(C_KVDataInfoTreeItem* row)
{
    if (!row)
        return;
    const I_KVDataInfo* record = row->GetDataInfo();
    // A fixed root, and a row without check box, take no state from the selection: the one must keep
    // ending paths, the other would show a check image that cannot be clicked.
    const bool fixed = row->getState() == -10;
    const bool checkable = row->flags() & Qt::ItemIsUserCheckable;
    if (!fixed && checkable) {
        int state = -1;
        if (record && m_selection) {
            if (IsForceChecked(record)) {
                state = 1;
            } else {
                // A row rebuilt in its own kind is looked up by the record it came from, the form
                // in which AddListed asked.
                const I_KVDataInfo* from = record->GetBuiltFrom();
                state = m_selection->GetGUISelectedStatus(from ? from : record);
                if (state == -1)
                    state = 0;
            }
        }
        row->setState(state);
    }
    // The versions below a checked file keep the state they have. AddListed started them
    // unchecked, and asking the selection here would overrule that.
    const bool checkedVersions
        = row->GetRowKind() == C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE && row->getState() == 1;
    bool below = false;
    for (int i = 0; i < row->childCount(); ++i) {
        auto* child = dynamic_cast<C_KVDataInfoTreeItem*>(row->child(i));
        if (!child)
            continue;
        if (m_versionRows.contains(child))
            child->setHidden(!m_showVersions);
        if (!checkedVersions)
            RefreshNode(child);
        // Read after the child's refresh, when its state is final. A -2 is passed up as well: a
        // checked file under two rows without check boxes gives -2 to the inner and then to the
        // outer one.
        below = below || child->getState() > 0 || child->getState() == -2;
    }
    if (!fixed && !checkable)
        row->setState(below ? -2 : -1);
}

bool C_KVDataInfoTreeBehavior::IsSomethingSelected(long vaultID) const
{
    if (!m_tree)
        return false;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (CheckSomethingSelected(dynamic_cast<C_KVDataInfoTreeItem*>(m_tree->topLevelItem(i)), vaultID))
            return true;
    return false;
}

// A row of another vault does not end the search below it: a group node carries vault id -1 and
// holds the roots of real vaults.
bool C_KVDataInfoTreeBehavior::CheckSomethingSelected(C_KVDataInfoTreeItem* row, long vaultID) const
{
    if (!row)
        return false;
    if (row->getState() > 0 && (vaultID < 0 || (row->GetDataInfo() && row->GetDataInfo()->GetVaultID() == vaultID)))
        return true;
    for (int i = 0; i < row->childCount(); ++i)
        if (CheckSomethingSelected(dynamic_cast<C_KVDataInfoTreeItem*>(row->child(i)), vaultID))
            return true;
    return false;
}

bool C_KVDataInfoTreeBehavior::IsVersionSelected() const
{
    if (!m_showVersions || !m_tree)
        return false;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (CheckVersionSelected(dynamic_cast<C_KVDataInfoTreeItem*>(m_tree->topLevelItem(i))))
            return true;
    return false;
}

bool C_KVDataInfoTreeBehavior::CheckVersionSelected(C_KVDataInfoTreeItem* row) const
{
    if (!row)
        return false;
    if (row->GetRowKind() == C_KVDataInfoTreeItem::KVROW_VERSION && row->getState() == 1)
        return true;
    for (int i = 0; i < row->childCount(); ++i) {
        auto* child = dynamic_cast<C_KVDataInfoTreeItem*>(row->child(i));
        if (!child)
            continue;
        if ((child->GetRowKind() == C_KVDataInfoTreeItem::KVROW_VERSION && child->getState() > 0)
            || CheckVersionSelected(child))
            return true;
    }
    return false;
}

void C_KVDataInfoTreeBehavior::DeleteChildren(C_KVDataInfoTreeItem* row)
{
    // Backwards, because a deleted row leaves its parent and moves the later ones up. The deeper
    // rows go first and leave m_versionRows before their deletion: Qt would delete them along with
    // their parent, and the list would keep dangling pointers, which could match a new row at the
    // same address in RefreshNode.
    for (int i = row->childCount() - 1; i >= 0; --i) {
        auto* child = dynamic_cast<C_KVDataInfoTreeItem*>(row->child(i));
        if (!child) {
            delete row->child(i);
            continue;
        }
        m_versionRows.removeAll(child);
        DeleteChildren(child);
        delete child;
    }
}

bool C_KVDataInfoTreeBehavior::ReceiveCommand(I_KVCommand*)
{
    return true;
}
