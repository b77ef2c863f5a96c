// The body of the help window: five illustrated pages, the vertical tabs that choose one, a subtitle
// and a description.
#pragma once

#include "gui/widgets/C_KVPanel.h"

#include <QList>

class C_KVBackupCentralHelpPage;
class C_KVButton;
class C_KVLabel;

class C_KVBackupCentralHelpPanel : public C_KVPanel
{
    Q_OBJECT
public:
    explicit C_KVBackupCentralHelpPanel(QWidget* parent = nullptr);
    ~C_KVBackupCentralHelpPanel() override;

    bool Init() override;
    bool Shut() override;
    bool Connect() override;
    bool Customize() override;

    // In the order drive mapping, drag and drop, organise, my usage, tray-icon shortcuts.
    QList<C_KVBackupCentralHelpPage*> Pages() const { return m_pages; }
    QList<C_KVButton*> Tabs() const { return m_tabs; }

private slots:
    void tabDriveMappingClick() { ShowPage(0); }
    void tabDragAndDropClick() { ShowPage(1); }
    void tabOrganiseClick() { ShowPage(2); }
    void tabMyUsageClick() { ShowPage(3); }
    void tabIconTrayShortcutClick() { ShowPage(4); }

private:
    void ShowPage(int index);

    QList<C_KVBackupCentralHelpPage*> m_pages;
    QList<C_KVButton*> m_tabs;
    C_KVLabel* m_subtitle = nullptr;
    C_KVLabel* m_description = nullptr;
};
