// The online cleanup dialog the tabs' Cleanup button opens: for now a bare skinned dialog that the
// user closes with Escape.
#pragma once

#include <QDialog>

class C_KVBackupGUI;
class C_KVBackupSaveRestoPanelBehavior;

class C_KVBackupCleanupDlg : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupCleanupDlg(QWidget* parent, C_KVBackupGUI* gui, C_KVBackupSaveRestoPanelBehavior* controller);

private:
    C_KVBackupGUI* m_gui;
    C_KVBackupSaveRestoPanelBehavior* m_controller;
};
