/*
 * Keeps the records a user includes, excludes or may include, plus filters, and decides from them
 * whether a given record is chosen. Adding a rule stores a copy with a reduced path and drops the
 * older rules it replaces. A lookup reduces the record too, then climbs from it through its
 * parents until the nearest rule decides, and the filters are asked after that. A change counter
 * lets a caller reuse the verdict on a folder until the rules change. The whole selection is saved
 * as lines of text, and a load that failed blocks later saving so that the file on disk is kept.
 */
#include "selection/C_KVDataInfoSelection.h"

#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVFile.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataFilter.h"
#include "data/I_KVDataInfo.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/KVPathReduction.h"

#include <QMutexLocker>

#include <algorithm>

namespace {
// FileContent writes this number and FromFiles refuses a file that carries another one. Raising it
// therefore makes existing files fail to load, unless FromFiles also learns to read them.
constexpr unsigned char kFileVersion = 2;
constexpr unsigned long kErrorTag = 2048;
// Parts the records from the filters in the file. It starts with '-', the prefix of an excluded
// record, so ReadContent has to test for it before it looks at prefixes.
const QLatin1String kFilterLine("-FILTER-");

void ReportError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

// Gives null unless both the folder test and the cast succeed, so callers can use the result as
// their folder check.
const C_KVDataFolderInfo* AsFolder(const I_KVDataInfo* record)
{
    return C_KVDataUtils::IsFolder(record) ? dynamic_cast<const C_KVDataFolderInfo*>(record) : nullptr;
}

// The entry's folder starts with the folder's absolute name: the entry lies below it at any depth.
bool LiesBelow(const I_KVDataInfo* entry, const C_KVDataFolderInfo* folder)
{
    return entry->GetAbsolutePath().startsWith(folder->GetAbsoluteName());
}

// Folders are one item when their absolute names are equal, whatever their IDs say.
bool SameItem(const I_KVDataInfo* entry, const I_KVDataInfo* record)
{
    // Equal paths can occur in two vaults, so the vault is compared before any name.
    if (entry->GetVaultID() != record->GetVaultID())
        return false;
    const C_KVDataFolderInfo* entryFolder = AsFolder(entry);
    const C_KVDataFolderInfo* recordFolder = AsFolder(record);
    if (entryFolder && recordFolder)
        return entryFolder->GetAbsoluteName() == recordFolder->GetAbsoluteName();
    return record->IsSameID(entry);
}

// The pointers are borrowed: the selection still owns the records, and removing an entry or
// clearing the lists leaves its pointer dangling.
QList<I_KVDataInfo*> Pointers(const std::vector<std::unique_ptr<I_KVDataInfo>>& list)
{
    QList<I_KVDataInfo*> pointers;
    pointers.reserve(static_cast<int>(list.size()));
    for (const auto& entry : list)
        pointers.append(entry.get());
    return pointers;
}

void AppendLine(QByteArray& content, const QString& text)
{
    content += text.toUtf8();
    content += '\n';
}

// Serves to order records from parents to children; a path "/a/b/" gives 3. AddSelection compares
// these numbers with each other and gives them no other meaning.
int Depth(const I_KVDataInfo* record)
{
    return static_cast<int>(record->GetAbsolutePath().count(QLatin1Char('/')));
}
} // namespace

C_KVDataInfoSelection::C_KVDataInfoSelection() = default;

C_KVDataInfoSelection::~C_KVDataInfoSelection()
{
    Clear();
}

// Shortens long names for messages. Up to 53 characters pass unchanged; a longer name loses its
// first 50, so one of 60 characters is shown as three dots and its last 10.
QString C_KVDataInfoSelection::ShownName(const QString& fileName)
{
    return fileName.size() <= 53 ? fileName : QStringLiteral("...") + fileName.mid(50);
}

bool C_KVDataInfoSelection::AddDataInfo(const I_KVDataInfo* record, e_KVSelectionMode mode)
{
    if (!record)
        return false;
    QMutexLocker lock(&m_mutex);
    // Any other mode is accepted without changing the selection, and the caller still gets true.
    if (mode != KVSELECTION_INCLUDE && mode != KVSELECTION_EXCLUDE && mode != KVSELECTION_CAN_INCLUDE)
        return true;
    // The copy is made before anything is removed, so the caller may pass a record that is itself
    // held in these lists: RemoveReduced can free it, and from here on the copy alone is used.
    std::unique_ptr<I_KVDataInfo> copy(record->Clone());
    KVReduceRecordPath(copy.get());
    if (mode == KVSELECTION_CAN_INCLUDE) {
        // A can-include entry replaces nothing, so it can stand beside an include or exclude of
        // the same record, and adding it twice keeps it twice.
        m_canInclude.push_back(std::move(copy));
    } else {
        // Old rules go before the new one is stored; in the reverse order the new entry would
        // match its own ID and be removed at once.
        RemoveReduced(copy.get());
        (mode == KVSELECTION_INCLUDE ? m_include : m_exclude).push_back(std::move(copy));
    }
    MarkChanged();
    return true;
}

// Stored entries have reduced paths, so the argument is reduced before it is compared. When
// KVReducedCopy yields nothing, the record is used as it stands.
bool C_KVDataInfoSelection::RemoveDataInfo(const I_KVDataInfo* record)
{
    if (!record)
        return false;
    const std::unique_ptr<I_KVDataInfo> reduced = KVReducedCopy(record);
    return RemoveReduced(reduced ? reduced.get() : record);
}

// Expects a reduced record and takes no lock itself, since AddDataInfo calls it while holding
// m_mutex. For a folder /a it removes the includes and excludes below /a, then the entries with
// the ID of /a from all three lists. A can-include entry for /a/b stays.
bool C_KVDataInfoSelection::RemoveReduced(const I_KVDataInfo* record)
{
    bool removed = false;
    if (const C_KVDataFolderInfo* folder = AsFolder(record))
        removed = RemoveChildReduced(folder);
    for (Records* list : { &m_include, &m_exclude, &m_canInclude }) {
        const auto end = std::remove_if(list->begin(), list->end(),
            [record](const std::unique_ptr<I_KVDataInfo>& entry) { return entry->IsSameID(record); });
        // Has to be tested before the erase, which invalidates this iterator.
        removed = removed || end != list->end();
        list->erase(end, list->end());
    }
    if (removed)
        MarkChanged();
    return removed;
}

// Removes the rules below the folder but keeps a rule on the folder itself, unlike RemoveDataInfo.
// Returns true when at least one rule went.
bool C_KVDataInfoSelection::RemoveChild(const C_KVDataFolderInfo* folder)
{
    if (!folder)
        return false;
    const std::unique_ptr<I_KVDataInfo> reduced = KVReducedCopy(folder);
    const auto* reducedFolder = reduced ? AsFolder(reduced.get()) : folder;
    return reducedFolder && RemoveChildReduced(reducedFolder);
}

bool C_KVDataInfoSelection::RemoveChildReduced(const C_KVDataFolderInfo* folder)
{
    bool removed = false;
    for (Records* list : { &m_include, &m_exclude }) {
        // Runs from the back so that an erase shifts entries already visited and none is skipped.
        // The index is unsigned, hence the decrement inside the test: an empty list ends the loop
        // at once.
        for (auto it = list->size(); it-- > 0;) {
            const I_KVDataInfo* entry = (*list)[it].get();
            if (entry->GetVaultID() == folder->GetVaultID() && LiesBelow(entry, folder)) {
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(it));
                removed = true;
            }
        }
    }
    if (removed)
        MarkChanged();
    return removed;
}

// Holds a clone, so the caller keeps its own filter. Cached folder verdicts stay valid when
// filters change, because they cover the include and exclude rules and GetSelectedStatus asks the
// filters on each call.
bool C_KVDataInfoSelection::AddFilter(const I_KVDataFilter* filter)
{
    if (!filter)
        return false;
    m_filters.emplace_back(filter->Clone());
    return true;
}

// Compares addresses, not content: the pointer has to be that of the held clone, not that of the
// filter once passed to AddFilter.
bool C_KVDataInfoSelection::RemoveFilter(const I_KVDataFilter* filter)
{
    if (!filter)
        return false;
    const auto end = std::remove_if(m_filters.begin(), m_filters.end(),
        [filter](const std::unique_ptr<I_KVDataFilter>& held) { return held.get() == filter; });
    const bool removed = end != m_filters.end();
    m_filters.erase(end, m_filters.end());
    return removed;
}

void C_KVDataInfoSelection::Clear()
{
    ClearKeepFilter();
    ClearFilter();
}

void C_KVDataInfoSelection::ClearKeepFilter()
{
    QMutexLocker lock(&m_mutex);
    m_include.clear();
    m_canInclude.clear();
    m_exclude.clear();
    MarkChanged();
}

void C_KVDataInfoSelection::ClearFilter()
{
    QMutexLocker lock(&m_mutex);
    m_filters.clear();
}

bool C_KVDataInfoSelection::Matches(const Records& list, const I_KVDataInfo* record)
{
    return std::any_of(list.cbegin(), list.cend(),
        [record](const std::unique_ptr<I_KVDataInfo>& entry) { return SameItem(entry.get(), record); });
}

// Tells whether the list has an entry at any depth below the record, in the same vault. A record
// that is no folder, or lacks the path capability, has no children here.
bool C_KVDataInfoSelection::HasChildren(const Records& list, const I_KVDataInfo* record)
{
    const C_KVDataFolderInfo* folder = AsFolder(record);
    if (!folder || !record->GetCapability(KVDATACAP_PATH))
        return false;
    return std::any_of(list.cbegin(), list.cend(), [folder](const std::unique_ptr<I_KVDataInfo>& entry) {
        return entry->GetVaultID() == folder->GetVaultID() && LiesBelow(entry.get(), folder);
    });
}

// The nearest rule wins. With /a included and /a/b excluded, /a/b/c finds no rule of its own,
// meets the exclude at /a/b and stops before it reaches /a. The parameter reduced says that the
// first record is already reduced; folder, if given, offers a cached verdict for the levels above
// it. A null record gives no opinion.
int C_KVDataInfoSelection::FindStatus(const I_KVDataInfo* record, bool reduced, s_FolderVerdict* folder) const
{
    // A parent set on a record may carry an unreduced path of its own, so each step is reduced.
    std::unique_ptr<I_KVDataInfo> held;
    const I_KVDataInfo* current = record;
    while (current) {
        if (!reduced) {
            if (std::unique_ptr<I_KVDataInfo> copy = KVReducedCopy(current)) {
                // held keeps the reduced copy alive while current points to it. The new copy is
                // made from current before the assignment frees the previous one.
                held = std::move(copy);
                current = held.get();
            }
        }
        reduced = false;
        // Excludes are tested first, so an exclude beats an include of the same item at the same
        // level.
        if (Matches(m_exclude, current))
            return KVFILTER_EXCLUDED;
        if (Matches(m_include, current))
            return KVFILTER_SELECTED;
        if (C_KVDataUtils::IsRoot(current))
            return KVFILTER_NO_OPINION;
        // One stored version stands for itself: it inherits nothing from its folders.
        const C_KVVersionInfo* version = current->GetVersionInfo();
        // With /a included, a record for version 5 of a file in /a is not selected unless an entry
        // matches that record itself. Version ID 0 goes on to the parents.
        if (version && version->GetVersionID() != 0)
            return KVFILTER_NO_OPINION;
        if (folder) {
            // The cache serves the first record alone. A negative result means it does not apply,
            // and the climb goes on parent by parent without asking it again.
            const int inherited = InheritedStatus(current, *folder);
            if (inherited >= 0)
                return inherited;
            folder = nullptr;
        }
        current = current->GetParent();
    }
    return KVFILTER_NO_OPINION;
}

// Returns the verdict of the record's folder, worked out once and reused for its neighbours: for
// 1000 files of one folder judged in a row, the parents are climbed once if no rule changes
// meanwhile. Returns -1 when the parent cannot be told from path and vault, which relies on the
// status values being zero or more.
int C_KVDataInfoSelection::InheritedStatus(const I_KVDataInfo* record, s_FolderVerdict& folder) const
{
    // The folder GetParent makes from the path and the vault is judged by them alone.
    const auto* full = dynamic_cast<const C_KVDataInfo*>(record);
    if (!full || full->HasParentOfItsOwn() || record->GetAbsolutePath().isEmpty())
        return -1;
    // Read before the climb. If a rule changes during it, the verdict is stored under the older
    // count and the next call works it out again.
    const uint32_t changes = m_changes.load();
    if (!folder.known || folder.changes != changes || folder.vault != record->GetVaultID()
        || folder.path != record->GetAbsolutePath()) {
        folder.status = FindStatus(record->GetParent());
        folder.path = record->GetAbsolutePath();
        folder.vault = record->GetVaultID();
        folder.changes = changes;
        folder.known = true;
    }
    return folder.status;
}

// For single questions: the verdict is dropped on return, so nothing is reused between calls.
int C_KVDataInfoSelection::GetSelectedStatus(const I_KVDataInfo* record)
{
    s_FolderVerdict unused;
    return GetSelectedStatus(record, unused);
}

// An exclusion from the rules or from any filter is final. Otherwise an include rule wins over
// what the filters select, and with no rule the last filter that said selected or descend decides:
// selected followed by descend gives descend. The caller owns the folder verdict and should keep
// one per selection, because the cache key does not say which selection filled it.
int C_KVDataInfoSelection::GetSelectedStatus(const I_KVDataInfo* record, s_FolderVerdict& folder)
{
    const std::unique_ptr<I_KVDataInfo> reduced = KVReducedCopy(record);
    const I_KVDataInfo* judged = reduced ? reduced.get() : record;
    const int status = FindStatus(judged, true, &folder);
    if (status == KVFILTER_EXCLUDED)
        return KVFILTER_EXCLUDED;
    int remembered = -1;
    for (const auto& filter : m_filters) {
        const int verdict = filter->ApplyFilter(judged);
        if (verdict == KVFILTER_EXCLUDED)
            return KVFILTER_EXCLUDED;
        if (verdict == KVFILTER_SELECTED || verdict == KVFILTER_DESCEND)
            remembered = verdict;
    }
    // An include rule is weighed after the loop, not before it, so that a filter can still exclude
    // an included record.
    if (remembered < 0 || status == KVFILTER_SELECTED)
        return status;
    return remembered;
}

// Turns the rules into a check box state; the filters are not asked, so the box can differ from
// GetSelectedStatus. An excluded folder with an include somewhere below it shows as partial, and
// an included one with an exclude below it as checked with exclusions.
int C_KVDataInfoSelection::GetGUISelectedStatus(const I_KVDataInfo* record)
{
    const std::unique_ptr<I_KVDataInfo> reduced = KVReducedCopy(record);
    const I_KVDataInfo* judged = reduced ? reduced.get() : record;
    switch (FindStatus(judged, true)) {
    case KVFILTER_EXCLUDED:
        return HasChildren(m_include, judged) ? KVCHECK_PARTIAL : KVCHECK_UNCHECKED;
    case KVFILTER_SELECTED:
        return HasChildren(m_exclude, judged) ? KVCHECK_CHECKED_WITH_EXCLUSIONS : KVCHECK_CHECKED;
    default:
        return HasChildren(m_include, judged) ? KVCHECK_PARTIAL : KVCHECK_NO_RULE;
    }
}

bool C_KVDataInfoSelection::HasChildrenInclude(const I_KVDataInfo* record)
{
    if (!record)
        return false;
    const std::unique_ptr<I_KVDataInfo> reduced = KVReducedCopy(record);
    return HasChildren(m_include, reduced ? reduced.get() : record);
}

// Lists each vault once, in the order first met. A vault that occurs in excludes alone is left
// out.
QList<long> C_KVDataInfoSelection::GetVaultList()
{
    QList<long> vaults;
    for (const Records* list : { &m_include, &m_canInclude }) {
        for (const auto& entry : *list) {
            if (!vaults.contains(entry->GetVaultID()))
                vaults.append(entry->GetVaultID());
        }
    }
    return vaults;
}

QList<I_KVDataInfo*> C_KVDataInfoSelection::GetIncludeList() const
{
    QList<I_KVDataInfo*> sorted = Pointers(m_include);
    // The stable sort leaves entries with equal IDs in the order they were added.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const I_KVDataInfo* a, const I_KVDataInfo* b) { return a->GetID() < b->GetID(); });
    return sorted;
}

QList<I_KVDataInfo*> C_KVDataInfoSelection::GetExcludeList() const
{
    return Pointers(m_exclude);
}

QList<I_KVDataInfo*> C_KVDataInfoSelection::GetCanIncludeList() const
{
    return Pointers(m_canInclude);
}

// Keeps the topmost entries of the include and can-include lists: with /a and /a/b both listed, /a
// alone is returned. Each entry is compared with all others, so the cost grows with the square of
// their number.
QList<I_KVDataInfo*> C_KVDataInfoSelection::GetRootSelectedList() const
{
    const QList<I_KVDataInfo*> all = GetIncludeList() + Pointers(m_canInclude);
    QList<I_KVDataInfo*> roots;
    for (I_KVDataInfo* entry : all) {
        const bool below = std::any_of(all.cbegin(), all.cend(), [entry](const I_KVDataInfo* other) {
            const C_KVDataFolderInfo* folder = AsFolder(other);
            return other != entry && folder && LiesBelow(entry, folder);
        });
        if (!below)
            roots.append(entry);
    }
    return roots;
}

bool C_KVDataInfoSelection::AddSelection(const I_KVDataInfoSelection* other)
{
    if (!other)
        return false;
    // Merging a selection into itself would free the entries it walks; it changes nothing either.
    if (other == this)
        return true;
    const QList<I_KVDataInfo*> canInclude = other->GetCanIncludeList();
    const QList<I_KVDataInfo*> include = other->GetIncludeList();
    const QList<I_KVDataInfo*> exclude = other->GetExcludeList();
    // Stays -1 when the other selection has no records, and the loop over depths then does
    // nothing.
    int deepest = -1;
    for (const QList<I_KVDataInfo*>* list : { &canInclude, &include, &exclude }) {
        for (const I_KVDataInfo* entry : *list)
            deepest = std::max(deepest, Depth(entry));
    }
    // Parents first: an include or exclude of a folder removes what was added below it.
    for (int depth = 0; depth <= deepest; ++depth) {
        const struct {
            const QList<I_KVDataInfo*>* list;
            e_KVSelectionMode mode;
        } passes[] = { { &canInclude, KVSELECTION_CAN_INCLUDE }, { &include, KVSELECTION_INCLUDE },
            { &exclude, KVSELECTION_EXCLUDE } };
        // Within one depth the later pass wins: an include removes a can-include entry with the
        // same ID, and an exclude removes both.
        for (const auto& pass : passes) {
            for (const I_KVDataInfo* entry : *pass.list) {
                if (Depth(entry) == depth)
                    AddDataInfo(entry, pass.mode);
            }
        }
    }
    // Filters are not part of the three lists, so they are copied when the other object is of this
    // class. They are added to those already held, without a test for duplicates.
    if (const auto* selection = dynamic_cast<const C_KVDataInfoSelection*>(other)) {
        for (const auto& filter : selection->m_filters)
            AddFilter(filter.get());
    }
    return true;
}

// Builds the file in memory: 4 header bytes, one line per record with its prefix, the filter line,
// then one line per filter. ReadContent splits at line feeds, so the text from Serialize must not
// contain one.
QByteArray C_KVDataInfoSelection::FileContent()
{
    const C_IDDravonix header(C_KVFile::kApp, kFileVersion);
    QByteArray content(reinterpret_cast<const char*>(header.GetBuffer()), 4);
    QMutexLocker lock(&m_mutex);
    const struct {
        const Records* list;
        char prefix;
    } groups[] = { { &m_include, '+' }, { &m_exclude, '-' }, { &m_canInclude, '*' } };
    for (const auto& group : groups) {
        for (const auto& entry : *group.list)
            AppendLine(content, QLatin1Char(group.prefix) + entry->Serialize());
    }
    AppendLine(content, kFilterLine);
    for (const auto& filter : m_filters)
        AppendLine(content, filter->Serialize());
    return content;
}

bool C_KVDataInfoSelection::ToFiles(const QString& fileName)
{
    // After a failed load the lists do not reflect what the file holds, and writing them would
    // destroy the user's stored choice. The flag is cleared by a load that succeeds.
    if (m_loadFailed) {
        ReportError(
            QStringLiteral("C_KVDataInfoSelection::ToFiles() > load failed, file kept: ") + ShownName(fileName));
        return false;
    }
    ForcePrivateDirectory(ExtractPath(fileName));
    // Mode 0600 lets the owner alone read and write the file.
    C_KVDurableFile file(fileName, 0600);
    if (!file.Open()) {
        ReportError(QStringLiteral("C_KVDataInfoSelection::ToFiles() > cannot open file ") + ShownName(fileName));
        return false;
    }
    // FileContent releases the mutex when it returns, so other threads are not held up while the
    // disk is written.
    if (!file.Write(FileContent()) || !file.Commit()) {
        ReportError(QStringLiteral("C_KVDataInfoSelection::ToFiles() > cannot write file ") + ShownName(fileName));
        return false;
    }
    return true;
}

bool C_KVDataInfoSelection::FromFiles(const QString& fileName)
{
    // A missing file counts as success and leaves the current selection as it is.
    if (!FileExists(fileName))
        return true;
    // Rules and filters go before the file is opened, so a load that fails later leaves an empty
    // selection rather than the previous one.
    Clear();
    C_KVFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadFailed = true;
        ReportError(QStringLiteral("C_KVDataInfoSelection::FromFiles() > cannot open file ") + ShownName(fileName));
        return false;
    }
    if (file.GetVersion() != kFileVersion) {
        m_loadFailed = true;
        ReportError(QStringLiteral("C_KVDataInfoSelection::FromFiles() > not a selection file of version 2 ")
            + ShownName(fileName));
        return false;
    }
    const QByteArray content = file.readAll();
    // readAll returns whatever it got, even after an error, so the error state is checked before
    // the content is trusted to be whole.
    const bool read = file.error() == QFileDevice::NoError && ReadContent(content, fileName);
    m_loadFailed = !read;
    return read;
}

bool C_KVDataInfoSelection::ReadContent(const QByteArray& content, const QString& fileName)
{
    // Every file ToFiles writes has the filter line and ends with a line feed: without them it was
    // cut short, and the entries that remain would be taken for the whole choice.
    QList<QByteArray> lines = content.split('\n');
    // A final line feed makes split return an empty last piece: "+x", line feed, "-FILTER-", line
    // feed gives "+x", "-FILTER-" and "". A last piece with text means the final line was cut.
    const bool complete = lines.takeLast().isEmpty();
    // Everything is collected in local lists and moved to the members at the end, so a file cut
    // short leaves no partial choice behind.
    Records include;
    Records exclude;
    Records canInclude;
    std::vector<std::unique_ptr<I_KVDataFilter>> filters;
    bool inFilters = false;
    for (const QByteArray& bytes : lines) {
        QString line = QString::fromUtf8(bytes);
        SupprEndL(line);
        if (!inFilters && line == kFilterLine) {
            inFilters = true;
            continue;
        }
        QString text = inFilters ? line : line.mid(1);
        Records* list = nullptr;
        if (!inFilters) {
            if (line.startsWith(QLatin1Char('+')))
                list = &include;
            else if (line.startsWith(QLatin1Char('-')))
                list = &exclude;
            else if (line.startsWith(QLatin1Char('*')))
                list = &canInclude;
            if (!list) {
                ReportError(
                    QStringLiteral("C_KVDataInfoSelection::FromFiles() no prefixe +-* before datainfo : ") + line);
                // A line that cannot be used is skipped and the rest is still read; it does not
                // make the load fail.
                continue;
            }
        }
        I_KVSerialize* object = nullptr;
        if (!C_KVSerialize::BuildOject(text, &object))
            continue;
        // Owns the built object until its type is known, so one of the wrong kind is freed at the
        // end of this pass.
        std::unique_ptr<I_KVSerialize> owned(object);
        if (inFilters) {
            if (auto* filter = dynamic_cast<I_KVDataFilter*>(owned.get())) {
                (void)owned.release(); // filters owns it now
                filters.emplace_back(filter);
            } else {
                ReportError(QStringLiteral("C_KVDataInfoSelection::FromFiles() not a filter in ") + ShownName(fileName)
                    + QStringLiteral(" : ") + line);
            }
        } else if (auto* record = dynamic_cast<I_KVDataInfo*>(owned.get())) {
            (void)owned.release(); // the list owns it now
            // Lookups compare reduced paths, so a loaded record needs the same treatment as one
            // given to AddDataInfo. It enters the list directly, without the removals made there:
            // an include of /a read after one of /a/b would otherwise drop /a/b.
            KVReduceRecordPath(record);
            list->emplace_back(record);
        } else {
            ReportError(QStringLiteral("C_KVDataInfoSelection::FromFiles() not a datainfo in ") + ShownName(fileName)
                + QStringLiteral(" : ") + line);
        }
    }
    if (!complete || !inFilters) {
        ReportError(QStringLiteral("C_KVDataInfoSelection::FromFiles() > file cut short ") + ShownName(fileName));
        return false;
    }
    QMutexLocker lock(&m_mutex);
    m_include = std::move(include);
    m_exclude = std::move(exclude);
    m_canInclude = std::move(canInclude);
    m_filters = std::move(filters);
    // Folder verdicts cached before the load carry the old count and are worked out again.
    ++m_changes;
    return true;
}
