// The controller of one vault-content tree: it puts the vault roots in, lists a folder when the user opens
// it (one blocking listing request to the vault workers, bounded in time), hides what the exclude filter
// rejects, force-checks what an include filter selects, keeps a selection in step with the check clicks
// and recomputes the check states from it on request.
#pragma once

#include "foundation/I_KVCommandReceive.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QVector>

class C_KVDataInfoSelection;
class C_KVDataInfoTree;
class C_KVDataInfoTreeItem;
class C_KVTreeItem4State;
class I_KVDataFilter;
class I_KVDataInfo;
class I_KVDataInfoSelection;
class QTreeWidgetItem;

class C_KVDataInfoTreeBehavior : public QObject, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVDataInfoTreeBehavior();
    // Empties the tree, which must therefore still exist.
    ~C_KVDataInfoTreeBehavior() override;

    // False for a null tree.
    bool Init(C_KVDataInfoTree* tree, bool throttled, bool hidden);
    // A two-part path name ("group/vault") puts the vault's root below a group node of the first part.
    void AddVault(long vaultID, const QString& pathName, bool foldersOnly);
    // Lists the row's content below it; a probe only makes the row expandable. False on failure.
    bool Req_LIST(C_KVDataInfoTreeItem* row, bool probe);

    // Keeps a copy; null leaves the selection empty. The check states are not refreshed.
    void SetSelection(const I_KVDataInfoSelection* selection);
    // Still the controller's; null before SetSelection.
    C_KVDataInfoSelection* GetSelection() const { return m_selection; }
    bool IsSelectionChanged() const { return m_selectionChanged; }
    void ClearAllSelection();

    // Each keeps a copy of the filter; null is ignored.
    void SetExcludeFilter(const I_KVDataFilter* filter);
    void AddIncludeFilter(const I_KVDataFilter* filter);
    void ClearIncludefilter();
    // True when an include filter selects the record.
    bool IsForceChecked(const I_KVDataInfo* record) const;
    void SetVaultOption(long vaultID, bool foldersOnly);
    // Takes effect at the next listing or RefreshTree.
    void SetShowVersions(bool show) { m_showVersions = show; }
    bool GetShowVersions() const { return m_showVersions; }

    // Recomputes every row's check state from the selection; the number of top-level rows.
    int RefreshTree();
    void RefreshNode(C_KVDataInfoTreeItem* row);
    // For one vault, or any vault with a negative ID.
    bool IsSomethingSelected(long vaultID) const;
    bool CheckSomethingSelected(C_KVDataInfoTreeItem* row, long vaultID) const;
    bool IsVersionSelected() const;
    bool CheckVersionSelected(C_KVDataInfoTreeItem* row) const;
    // Deletes the row's whole subtree, the row itself excepted.
    void DeleteChildren(C_KVDataInfoTreeItem* row);

    // Never registered with the command switch: it asks through blocking requests only.
    bool ReceiveCommand(I_KVCommand* command) override;

    // How long one listing may keep the window waiting; on expiry the folder stays closed.
    void SetListTimeout(unsigned long long milliseconds) { m_listTimeoutMs = milliseconds; }
    static constexpr unsigned long long kListTimeoutMs = 30000;

signals:
    // After every handled check click.
    void UpdateTreeSelection();

private slots:
    void OnExpanded(QTreeWidgetItem* item);
    void onChecked(C_KVTreeItem4State* item, int new_state, bool& allowed);

private:
    int IconOf(const I_KVDataInfo* record) const;
    bool IsFileRow(const C_KVDataInfoTreeItem* row) const;
    C_KVDataInfoTreeItem* AddPlaceholder(C_KVDataInfoTreeItem* row, bool versions);
    // Adds one listed record (taken over) below the row; null when the exclude filter rejects it. A
    // failed probe of the new row clears ok.
    C_KVDataInfoTreeItem* AddListed(C_KVDataInfoTreeItem* row, I_KVDataInfo* record, bool& ok);

    C_KVDataInfoTree* m_tree = nullptr;
    QHash<long, bool> m_vaultOptions;
    bool m_selectionChanged = false;
    bool m_throttled = false;
    bool m_hidden = false;
    C_KVDataInfoSelection* m_selection = nullptr;
    I_KVDataFilter* m_excludeFilter = nullptr;
    QList<I_KVDataFilter*> m_includeFilters;
    bool m_showVersions = false;
    QVector<C_KVDataInfoTreeItem*> m_versionRows;
    unsigned long long m_listTimeoutMs = kListTimeoutMs;
    // Set by a listing that ran out of time, for the expansion that asked for it.
    bool m_listTimedOut = false;
};
