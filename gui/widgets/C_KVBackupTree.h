// The widget of the backup and restore dialogs that browses vault content: either the saved data of every
// non-empty vault of the storage (with upload dates and versions, without check boxes), or the selection
// editor of one category, whose check boxes edit a copy of the given selection. It owns its vault-content
// tree, the tree's controller and the four check images.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QWidget>

class C_KVDataInfoTree;
class C_KVDataInfoTreeBehavior;

class C_KVBackupTree : public QWidget
{
    Q_OBJECT
public:
    // The saved-data browser.
    C_KVBackupTree(QWidget* parent, bool multiColumn);
    // The selection editor of one category on one side; framed also gives the multi-column form.
    C_KVBackupTree(QWidget* parent, int selectMode, int category, const s_KVDataSelection& selection, bool framed,
        bool forceCheck);
    // The controller goes first: it empties the tree.
    ~C_KVBackupTree() override;

    void SetSelection(const s_KVDataSelection& selection);
    s_KVDataSelection GetSelection() const;
    bool IsSelectionChanged() const;
    bool IsVersionSelected() const;
    // Asks the vault workers, waiting at most kEmptyTimeoutMs; a vault whose answer does not come counts as
    // not empty.
    static bool IsVaultEmpty(long vaultID);
    // The same for several vaults at once, within one kEmptyTimeoutMs for all of them.
    static QHash<long, bool> AreVaultsEmpty(const QList<long>& vaultIDs);

    void SetEnabled(bool enabled);
    void SetVisible(bool visible); // NOLINT(bugprone-virtual-near-miss): not an override of setVisible
    void SetShowVersions(bool show);
    void SetGeometry(int x, int y, int width, int height, bool wideDate);
    void SetGeometry(const QRect& rect);
    int RefreshTree();

    C_KVDataInfoTree* GetTree() const { return m_tree; }
    C_KVDataInfoTreeBehavior* GetBehavior() const { return m_behavior; }

    static constexpr unsigned long long kEmptyTimeoutMs = 5000;

signals:
    // After every handled check click.
    void UpdateTreeSelection();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void BehaviorUpdateTreeSelection();

private:
    void LoadImages();
    // Whether a vault of the selection's list is shown on this computer for the side.
    static bool IsShown(long vaultID, int selectMode);

    C_KVDataInfoTree* m_tree = nullptr;
    C_KVDataInfoTreeBehavior* m_behavior = nullptr;
    QPixmap m_images[4];
    // Kept for the resizes that follow the popup's.
    bool m_wideDate = false;
};
