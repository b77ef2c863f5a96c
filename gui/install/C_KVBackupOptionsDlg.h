// The modal "Account options" dialog shown when this computer takes over an existing backup set:
// automatic or manual selection, applied on OK, and the processor and bandwidth panel, which applies
// each change at once.
#pragma once

#include "gui/install/KVSettingsSkin.h"

#include <QDialog>

class C_KVBackupGUI;
class C_KVButton;
class C_KVConfPanelCPUBandwidth;
class C_KVLabel;
class QRadioButton;

class C_KVBackupOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupOptionsDlg(QWidget* parent, C_KVBackupGUI* gui);
    ~C_KVBackupOptionsDlg() override;

    QRadioButton* AutomaticChoice() const { return m_automatic; }
    QRadioButton* ManualChoice() const { return m_manual; }
    C_KVConfPanelCPUBandwidth* Bandwidth() const { return m_bandwidth; }
    C_KVButton* OkButton() const { return m_ok; }
    C_KVLabel* SelectionCaption() const { return m_selectionCaption; }
    C_KVLabel* BandwidthCaption() const { return m_bandwidthCaption; }

public slots:
    void ButtonOkClicked();

private:
    C_KVBackupGUI* m_gui = nullptr;
    kvsettings::s_PopupFrame m_frame;
    C_KVButton* m_ok = nullptr;
    C_KVLabel* m_title = nullptr;
    C_KVLabel* m_note = nullptr;
    C_KVLabel* m_selectionCaption = nullptr;
    QWidget* m_selection = nullptr;
    C_KVLabel* m_bandwidthCaption = nullptr;
    QRadioButton* m_automatic = nullptr;
    QRadioButton* m_manual = nullptr;
    C_KVConfPanelCPUBandwidth* m_bandwidth = nullptr;
};
