/*
 * Builds the body of the help window and switches its pages. Pages and tabs are two lists tied by
 * position: tab i, its name in kTabNames and page i belong together, and the click slots give
 * ShowPage that same index. Init fills both lists and has to run before Connect and Customize,
 * which walk them.
 */
#include "gui/shell/C_KVBackupCentralHelpPanel.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/shell/C_KVBackupCentralHelpPages.h"
#include "gui/shell/KVHelpSkin.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

namespace {

// In the order of m_tabs. These cannot be derived from the page names: the last page is
// CENTRAL_HELP_ICON_TRAY, its tab CENTRAL_HELP_ICON_TRAY_SHORTCUT_TAB.
const char* const kTabNames[] = { "CENTRAL_HELP_DRIVE_MAPPING_TAB", "CENTRAL_HELP_DRAG_AND_DROP_TAB",
    "CENTRAL_HELP_ORGANISE_TAB", "CENTRAL_HELP_MY_USAGE_TAB", "CENTRAL_HELP_ICON_TRAY_SHORTCUT_TAB" };

bool Skin(QWidget* widget, const QString& name)
{
    widget->setObjectName(name);
    return KVSkinHelpPart(widget);
}

} // namespace

C_KVBackupCentralHelpPanel::C_KVBackupCentralHelpPanel(QWidget* parent)
    : C_KVPanel(parent)
{
}

C_KVBackupCentralHelpPanel::~C_KVBackupCentralHelpPanel() = default;

bool C_KVBackupCentralHelpPanel::Init()
{
    // This order sets the index used by the tabs, their names and the click slots; a page moved
    // here must be moved there too.
    m_pages = { new C_KVBackupCentralDriveMappingPanel(this), new C_KVBackupCentralDragAndDropPanel(this),
        new C_KVBackupCentralOrganisePanel(this), new C_KVBackupCentralMyUsagePanel(this),
        new C_KVBackupCentralIconTrayShortcutPanel(this) };
    bool ok = true;
    // The call stands left of the && so that a page is still initialised after an earlier one has
    // failed.
    for (C_KVBackupCentralHelpPage* page : m_pages)
        ok = page->Init() && ok;
    m_subtitle = new C_KVLabel(this);
    m_description = new C_KVLabel(this);
    // The vertical tabs of the page list: checkable image buttons.
    for (int i = 0; i < m_pages.size(); ++i) {
        auto* tab = new C_KVButton(this);
        tab->setCheckable(true);
        tab->setFocusPolicy(Qt::NoFocus);
        m_tabs << tab;
    }
    return ok;
}

bool C_KVBackupCentralHelpPanel::Connect()
{
    bool ok = true;
    for (C_KVBackupCentralHelpPage* page : m_pages)
        ok = page->Connect() && ok;
    // Before Init the list is empty; this keeps the fixed indexes below within range.
    if (m_tabs.size() != 5)
        return false;
    ok = connect(m_tabs[0], &QPushButton::clicked, this, &C_KVBackupCentralHelpPanel::tabDriveMappingClick) && ok;
    ok = connect(m_tabs[1], &QPushButton::clicked, this, &C_KVBackupCentralHelpPanel::tabDragAndDropClick) && ok;
    ok = connect(m_tabs[2], &QPushButton::clicked, this, &C_KVBackupCentralHelpPanel::tabOrganiseClick) && ok;
    ok = connect(m_tabs[3], &QPushButton::clicked, this, &C_KVBackupCentralHelpPanel::tabMyUsageClick) && ok;
    ok = connect(m_tabs[4], &QPushButton::clicked, this, &C_KVBackupCentralHelpPanel::tabIconTrayShortcutClick) && ok;
    return ok;
}

bool C_KVBackupCentralHelpPanel::Customize()
{
    bool ok = true;
    for (C_KVBackupCentralHelpPage* page : m_pages) {
        ok = Skin(page, page->EntryName()) && ok;
        ok = page->Customize() && ok;
    }
    if (m_subtitle)
        ok = Skin(m_subtitle, "CENTRAL_HELP_SUBTITLE") && ok;
    if (m_description) {
        ok = Skin(m_description, "CENTRAL_HELP_DESCRIPTION") && ok;
        m_description->setWordWrap(true);
    }
    for (int i = 0; i < m_tabs.size(); ++i)
        ok = Skin(m_tabs[i], kTabNames[i]) && ok;
    return ok;
}

bool C_KVBackupCentralHelpPanel::Shut()
{
    bool ok = true;
    for (C_KVBackupCentralHelpPage* page : m_pages)
        ok = page->Shut() && ok;
    return ok;
}

void C_KVBackupCentralHelpPanel::ShowPage(int index)
{
    // A checkable button flips itself on a click, so clicking the current tab would uncheck it;
    // setting each tab again puts that right.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setChecked(i == index);
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == index);
}
