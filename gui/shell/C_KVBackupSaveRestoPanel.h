// The common part of the backup and restore tabs as the shell needs it until the tabs themselves
// come: a caption, the connection label and the activity text.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/widgets/C_KVPanel.h"

class C_KVBackupGUI;
class QLabel;

class C_KVBackupSaveRestoPanel : public C_KVPanel
{
    Q_OBJECT
public:
    C_KVBackupSaveRestoPanel(const QString& name, const QString& caption);

    virtual bool Init(C_KVBackupGUI* gui);
    void LoadPanelConfig() { }
    // 1 "Online", 3 "Maintenance", any other "Offline".
    void SetStateLabel(e_KVNetworkStatus status);
    QString StateLabelText() const;
    void SetActivityLabelText(const QString& text);
    QString ActivityLabelText() const;

    C_KVBackupGUI* m_gui = nullptr;

private:
    QString m_caption;
    QLabel* m_title = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_activity = nullptr;
};
