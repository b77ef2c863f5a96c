// The modal "Files in Backup" dialog: the tree of everything the current backup set holds on the
// service, with the versions of each file, and the set's element count and size. It only shows.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QDialog>

class C_KVBackupGUI;
class C_KVBackupTree;
class C_KVButton;
class C_KVLabel;
class C_KVLink;

class C_KVBackupBrowseTreeDlg : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupBrowseTreeDlg(QWidget* parent, C_KVBackupGUI* gui);

    C_KVLabel* InfoLabel() const { return m_info; }
    C_KVButton* CloseButton() const { return m_close; }
    C_KVLink* HelpLink() const { return m_help; }
    C_KVBackupTree* Tree() const { return m_tree; }

public slots:
    void OkButtonClicked();
    void Update_BackupInfo(s_KVBackupInfo info);

private:
    C_KVBackupGUI* m_gui;
    C_KVLabel* m_title = nullptr;
    C_KVLabel* m_info = nullptr;
    C_KVBackupTree* m_tree = nullptr;
    C_KVButton* m_close = nullptr;
    C_KVLink* m_help = nullptr;
};
