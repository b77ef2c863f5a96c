// The five pages of the help window, alike but for their names.
#pragma once

#include "gui/shell/C_KVBackupCentralHelpPage.h"

// Gives each help topic a class of its own that only fixes the base page's entry name and its
// starting visibility. The name becomes the object name used for skinning, so it has to match the
// skin's keys. The organise page alone passes true, which leaves one page showing until a tab is
// clicked.
class C_KVBackupCentralDriveMappingPanel : public C_KVBackupCentralHelpPage
{
public:
    explicit C_KVBackupCentralDriveMappingPanel(QWidget* parent)
        : C_KVBackupCentralHelpPage("CENTRAL_HELP_DRIVE_MAPPING", false, parent)
    {
    }
};

class C_KVBackupCentralDragAndDropPanel : public C_KVBackupCentralHelpPage
{
public:
    explicit C_KVBackupCentralDragAndDropPanel(QWidget* parent)
        : C_KVBackupCentralHelpPage("CENTRAL_HELP_DRAG_AND_DROP", false, parent)
    {
    }
};

class C_KVBackupCentralOrganisePanel : public C_KVBackupCentralHelpPage
{
public:
    explicit C_KVBackupCentralOrganisePanel(QWidget* parent)
        : C_KVBackupCentralHelpPage("CENTRAL_HELP_ORGANISE", true, parent)
    {
    }
};

class C_KVBackupCentralMyUsagePanel : public C_KVBackupCentralHelpPage
{
public:
    explicit C_KVBackupCentralMyUsagePanel(QWidget* parent)
        : C_KVBackupCentralHelpPage("CENTRAL_HELP_MY_USAGE", false, parent)
    {
    }
};

class C_KVBackupCentralIconTrayShortcutPanel : public C_KVBackupCentralHelpPage
{
public:
    // The entry name has no SHORTCUT part, while the key of the matching tab does.
    explicit C_KVBackupCentralIconTrayShortcutPanel(QWidget* parent)
        : C_KVBackupCentralHelpPage("CENTRAL_HELP_ICON_TRAY", false, parent)
    {
    }
};
