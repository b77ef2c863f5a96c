/*
 * Builds the tree of vaults for choosing what to save or restore and relays its choices. One
 * constructor fills it with a fixed set of vaults of saved data, the other with those the backup
 * selection model names for a mode and category. Both set up the behaviour, initialise the tree
 * widget, then add vaults, leaving out those that a parallel query reports empty when restoring.
 * The behaviour object holds the selection and filters; this class converts selections to and from
 * their struct form, sizes the inner tree and re-emits its change signal.
 */
#include "gui/widgets/C_KVBackupTree.h"

#include "behavior/KVBridgeConverters.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVDataUtils.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/C_KVDataInfoTree.h"
#include "gui/widgets/C_KVDataInfoTreeBehavior.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "selection/I_KVMailClients.h"
#include "service/C_KVCookiesManager.h"

#include <QApplication>
#include <QPalette>

#include <memory>
#include <thread>
#include <vector>

namespace {

QString Conf(const QString& key)
{
    const I_KVCentreAccess* access = GetCentreAccess();
    return access ? access->GetConfValue(key) : QString();
}

bool CoreBool(const char* name)
{
    const I_KVCentreAccess* access = GetCentreAccess();
    return access && StrToBool(access->GetCoreOptionText(QLatin1String(name)));
}

QString VaultName(long vaultID)
{
    return C_KVDataUtils::GetDisplayVaultName(static_cast<uint32_t>(vaultID));
}

// The wait cursor while the window waits on the vault workers.
class C_BusyCursor
{
public:
    C_BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~C_BusyCursor() { QApplication::restoreOverrideCursor(); }
    C_BusyCursor(const C_BusyCursor&) = delete;
    C_BusyCursor& operator=(const C_BusyCursor&) = delete;
};

} // namespace

C_KVBackupTree::C_KVBackupTree(QWidget* parent, bool multiColumn)
    : QWidget(parent)
    , m_behavior(new C_KVDataInfoTreeBehavior)
{
    m_behavior->SetShowVersions(true);
    m_tree = new C_KVDataInfoTree(this);
    LoadImages();
    const QString root = tr("Saved data");
    const QString mail = VaultName(11000);
    const QString contacts = VaultName(20000);
    m_tree->Init(
        root, m_images, GetGUICenter() ? GetGUICenter()->GetIconTree() : nullptr, m_behavior, true, multiColumn);
    m_behavior->Init(m_tree, false, true);

    struct s_Vault {
        long id;
        QString name;
    };
    QList<s_Vault> vaults;
    for (long id : { 11300, 11600, 11100, 11400, 11200 })
        vaults.append({ id, mail + QLatin1Char('/') + VaultName(id) });
    for (long id : { 22000, 25000, 23000, 24000, 21000 })
        vaults.append({ id, contacts + QLatin1Char('/') + VaultName(id) });
    for (long id : { 19000, 17000, 13000, 18100, 18200, 18300, 18400, 18500, 14000, 16000, 15000 })
        vaults.append({ id, VaultName(id) });
    QList<long> ids;
    for (const s_Vault& vault : vaults)
        ids.append(vault.id);
    const QHash<long, bool> empty = AreVaultsEmpty(ids);
    for (const s_Vault& vault : vaults)
        if (!empty.value(vault.id, false))
            m_behavior->AddVault(vault.id, vault.name, false);

    if (QTreeWidgetItem* top = m_tree->topLevelItem(0)) {
        top->setExpanded(true);
        m_tree->sortItems(0, Qt::AscendingOrder);
    }
    // Connected after the filling, so signals raised while the vaults are added are not passed on.
    connect(
        m_behavior, &C_KVDataInfoTreeBehavior::UpdateTreeSelection, this, &C_KVBackupTree::BehaviorUpdateTreeSelection);
}

C_KVBackupTree::C_KVBackupTree(
    QWidget* parent, int selectMode, int category, const s_KVDataSelection& selection, bool framed, bool forceCheck)
    : QWidget(parent)
    , m_behavior(new C_KVDataInfoTreeBehavior)
{
    const C_KVBackupSelection* model = GetBackupSelection();
    if (model)
        m_behavior->SetExcludeFilter(model->GetFilterManual(category));
    // Filters and selection go to the behaviour before Init and AddVault, so that they are in
    // place when vaults arrive. Only automatic categories of this same mode add an include filter,
    // and restoring adds none.
    if (selectMode == KVSELECTMODE_RESTORE) {
        m_behavior->SetShowVersions(true);
    } else {
        // What an automatic category already protects shows checked, and its click is refused.
        if (forceCheck && model)
            for (int other = 0; other < KVCATEGORY_COUNT; ++other)
                if (KVStrToInt(Conf(C_KVBackupSelection::GetConfKeyForMode(selectMode, other))) == KVSELECT_AUTOMATIC)
                    m_behavior->AddIncludeFilter(model->GetFilterAuto(other));
        m_behavior->SetShowVersions(false);
    }
    const std::unique_ptr<C_KVDataInfoSelection> converted(StructToSelection(selection));
    m_behavior->SetSelection(converted.get());

    m_tree = new C_KVDataInfoTree(this);
    if (!framed) {
        m_tree->setFrameShape(QFrame::NoFrame);
        QPalette palette = m_tree->palette();
        // Each colour group has its own base colour; one left out would turn opaque again when the
        // window loses focus or is disabled.
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
            palette.setColor(group, QPalette::Base, Qt::transparent);
        m_tree->setPalette(palette);
    }
    LoadImages();
    const QString root = category == KVCATEGORY_MAIL ? tr("Email and Contact") : tr("Files");
    const bool hidden = StrToBool(Conf(QStringLiteral("hidden")));
    m_tree->Init(root, m_images, GetGUICenter() ? GetGUICenter()->GetIconTree() : nullptr, m_behavior, false, framed);
    m_behavior->Init(m_tree, false, hidden);

    QList<long> shown;
    if (model)
        for (int32_t id : model->GetVaults(selectMode, category))
            if (IsShown(id, selectMode))
                shown.append(id);
    // Stays empty for a backup, so each lookup below falls back to false and no vault is dropped
    // for being empty.
    QHash<long, bool> empty;
    if (selectMode == KVSELECTMODE_RESTORE)
        empty = AreVaultsEmpty(shown);
    static const QList<long> foldersOnly { 101100, 101200, 101300, 101400, 101500, 101600, 110100, 110200, 110300,
        110400, 110500, 100007, 100008, 100009 };
    for (long id : shown)
        if (!empty.value(id, false))
            m_behavior->AddVault(id, VaultName(id), foldersOnly.contains(id));

    if (QTreeWidgetItem* top = m_tree->topLevelItem(0)) {
        top->setExpanded(true);
        // The mail and contact roots keep the order of the selection's list.
        if (category != KVCATEGORY_MAIL)
            m_tree->sortItems(0, Qt::AscendingOrder);
    }
    connect(
        m_behavior, &C_KVDataInfoTreeBehavior::UpdateTreeSelection, this, &C_KVBackupTree::BehaviorUpdateTreeSelection);
}

C_KVBackupTree::~C_KVBackupTree()
{
    // The inner tree is a child of this widget; deleting it here takes it out of the child list,
    // so the base destructor does not delete it again. The behaviour was given the tree's pointer
    // and goes first.
    delete m_behavior;
    delete m_tree;
}

// Decides by vault number whether a vault belongs on this computer. Several numbers can stand for
// the same program and share one answer, and a number not listed is shown.
bool C_KVBackupTree::IsShown(long vaultID, int selectMode)
{
    const QList<e_KVBrowser> browsers = C_KVCookiesManager::GetInstalledBrowsers();
    // A function, so the mail clients are looked up only when a mail case needs them; without a
    // provider the list is empty and a backup hides those vaults.
    const auto mailers = [] {
        I_KVMailClients* clients = GetMailClients();
        return clients ? clients->getMailClients() : QStringList();
    };
    switch (vaultID) {
    case 100013:
    case 18500:
        // The option picks one of two Firefox pairs: when set, 100013 and 18500 can appear and
        // 100007 and 18200 cannot; when unset, the reverse.
        return CoreBool("ACTIVE_FIREFOX3") && browsers.contains(KVBROWSER_FIREFOX);
    case 100007:
    case 18200:
        return !CoreBool("ACTIVE_FIREFOX3") && browsers.contains(KVBROWSER_FIREFOX);
    case 100008:
    case 18300:
        return browsers.contains(KVBROWSER_SAFARI);
    case 100009:
    case 18400:
        return browsers.contains(KVBROWSER_CHROME);
    // Outlook, Outlook Express and Windows Mail, with their contacts: not on this computer.
    case 101300:
    case 110300:
    case 11100:
    case 23000:
    case 101100:
    case 110100:
    case 11200:
    case 21000:
    case 101500:
    case 110400:
    case 11400:
    case 24000:
        return false;
    case 101600:
    case 110500:
    case 11600:
    case 25000:
        // The installed client counts only for a backup; data saved earlier can be restored
        // without it, so 11600 shows in restore mode even with no Mac Mail.
        return selectMode != KVSELECTMODE_BACKUP || mailers().contains(QStringLiteral("Mac Mail"));
    case 101200:
    case 110200:
    case 11300:
    case 22000:
        return !CoreBool("MASK_THUNDERBIRD")
            && (selectMode != KVSELECTMODE_BACKUP || mailers().contains(QStringLiteral("Mozilla Thunderbird")));
    default:
        return true;
    }
}

void C_KVBackupTree::LoadImages()
{
    const C_KVGUICenter* centre = GetGUICenter();
    if (!centre)
        return;
    const char* files[] = { "Widget/img_tree_unchecked.png", "Widget/img_tree_checked.png",
        "Widget/img_tree_grayed.png", "Widget/img_tree_semi_checked.png" };
    for (int i = 0; i < 4; ++i)
        m_images[i] = centre->GetPixmap(QLatin1String(files[i]));
}

// Asks through a command and blocks up to kEmptyTimeoutMs for the answer. Only a reply with result
// 0 and a true flag means empty; a time-out, a missing reply or an unreadable parameter gives
// false, so a vault in doubt stays in the tree.
bool C_KVBackupTree::IsVaultEmpty(long vaultID)
{
    C_KVCommand request(CMD_TOOL_ASK_VAULT_ISEMPTY);
    request.AddParam(static_cast<int32_t>(vaultID));
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    const bool replied = waiter.Send(&request, CMD_TOOL_RET_VAULT_ISEMPTY, answer, kEmptyTimeoutMs);
    const std::unique_ptr<I_KVCommand> reply(answer);
    // Starts at a non-zero value so that only a result really read can count as success.
    uint16_t result = 1;
    bool empty = false;
    return replied && reply && reply->GetParam(0, &result) && result == 0 && reply->GetParam(1, &empty) && empty;
}

QHash<long, bool> C_KVBackupTree::AreVaultsEmpty(const QList<long>& vaultIDs)
{
    // One waiter per vault, all at once: a stuck vault costs one time-out, not one per vault.
    const C_BusyCursor busy;
    // A vector of bool packs its elements into shared bytes, so two threads writing neighbours
    // would race; chars give each thread a memory location of its own.
    std::vector<char> answers(static_cast<size_t>(vaultIDs.size()), 0);
    std::vector<std::thread> askers;
    askers.reserve(answers.size());
    for (int i = 0; i < vaultIDs.size(); ++i)
        askers.emplace_back(
            [&answers, &vaultIDs, i] { answers[static_cast<size_t>(i)] = IsVaultEmpty(vaultIDs.at(i)) ? 1 : 0; });
    // The threads hold references to local data, and the answers may be read only once all have
    // finished, so each is joined first.
    for (std::thread& asker : askers)
        asker.join();
    QHash<long, bool> empty;
    for (int i = 0; i < vaultIDs.size(); ++i)
        empty.insert(vaultIDs.at(i), answers[static_cast<size_t>(i)] != 0);
    return empty;
}

s_KVDataSelection C_KVBackupTree::GetSelection() const
{
    return SelectionToStruct(m_behavior->GetSelection());
}

void C_KVBackupTree::SetSelection(const s_KVDataSelection& selection)
{
    const std::unique_ptr<C_KVDataInfoSelection> converted(StructToSelection(selection));
    m_behavior->SetSelection(converted.get());
    // The tree already has its vaults here, unlike in the constructor, so the new selection needs
    // a refresh to show.
    m_behavior->RefreshTree();
}

bool C_KVBackupTree::IsSelectionChanged() const
{
    return m_behavior->IsSelectionChanged();
}

bool C_KVBackupTree::IsVersionSelected() const
{
    return m_behavior->IsVersionSelected();
}

void C_KVBackupTree::SetEnabled(bool enabled)
{
    setEnabled(enabled);
    m_tree->setEnabled(enabled);
}

// NOLINTNEXTLINE(bugprone-virtual-near-miss): shows or hides the tree with its frame, on purpose not an override
void C_KVBackupTree::SetVisible(bool visible)
{
    setVisible(visible);
    m_tree->setVisible(visible);
}

void C_KVBackupTree::SetShowVersions(bool show)
{
    m_behavior->SetShowVersions(show);
}

void C_KVBackupTree::SetGeometry(int x, int y, int width, int height, bool wideDate)
{
    // Stored first, because setGeometry can lead to resizeEvent at once, which reads it to size
    // the header.
    m_wideDate = wideDate;
    setGeometry(x, y, width, height);
    m_tree->setGeometry(0, 0, width, height);
    m_tree->ResizeHeader(wideDate);
}

void C_KVBackupTree::SetGeometry(const QRect& rect)
{
    SetGeometry(rect.left(), rect.top(), rect.width(), rect.height(), false);
}

int C_KVBackupTree::RefreshTree()
{
    return m_behavior->RefreshTree();
}

void C_KVBackupTree::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The inner tree sits in no layout, so it has to follow the widget's size by hand here.
    m_tree->setGeometry(0, 0, width(), height());
    m_tree->ResizeHeader(m_wideDate);
    m_tree->setEnabled(isEnabled());
}

// Passes the behaviour's signal on as the widget's own, so that listeners need not know the
// behaviour object.
void C_KVBackupTree::BehaviorUpdateTreeSelection()
{
    emit UpdateTreeSelection();
}
