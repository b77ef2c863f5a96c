// The modal dialog of the wireless connection kinds over which uploads may run (WLAN, mobile 2G, 3G and
// roaming; a wired connection is always allowed). The boxes show the Conf behaviour's reports; OK sends
// the four choices.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/install/KVSettingsSkin.h"

#include <QDialog>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;
class QCheckBox;

class C_KVBackupConfigWirelessPanel : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupConfigWirelessPanel(QWidget* parent, C_KVBackupGUI* gui);

    // The box of a connection type 1 to 4; null for the others.
    QCheckBox* Box(e_KVNetworkType type) const;
    C_KVButton* OkButton() const { return m_ok; }
    C_KVButton* CancelButton() const { return m_cancel; }

public slots:
    void ConfUpdate_UploadInConnexionType(e_KVNetworkType type, bool allowed);
    void OkButtonClicked();
    void CancelButtonClicked();

private:
    C_KVBackupGUI* m_gui = nullptr;
    kvsettings::s_PopupFrame m_frame;
    C_KVLabel* m_title = nullptr;
    // WLAN, 2G, 3G, roaming: the types 1 to 4 in order.
    QCheckBox* m_boxes[4] = {};
    C_KVButton* m_ok = nullptr;
    C_KVButton* m_cancel = nullptr;
};
