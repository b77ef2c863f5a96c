// The common part of the backup and restore tabs as the shell needs it until the tabs themselves
// come: a caption, the connection label and the activity text.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/shell/I_KVShellPanel.h"
#include "gui/widgets/C_KVPanel.h"

class C_KVBackupGUI;
class C_KVActivityLabel;
class QLabel;

class C_KVBackupSaveRestoPanel : public C_KVPanel, public I_KVShellPanel
{
    Q_OBJECT
public:
    C_KVBackupSaveRestoPanel(const QString& name, const QString& caption);

    bool Init(C_KVBackupGUI* gui) override;
    // 1 "Online", 3 "Maintenance", any other "Offline".
    void SetStateLabel(e_KVNetworkStatus status);
    QString StateLabelText() const;
    void SetActivityLabelText(const QString& text);
    void SetActivityPrevText();
    QString ActivityLabelText() const;
    // On resume the activity goes back to its previous text; on pause it reads "Paused" unless the
    // connection state holds it.
    void SetGUItoPause(bool paused);
    // The account's figures in the tab, in place of the header's pie.
    void ShowStatusWithMaskedCategories(bool show);
    void UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free);
    QString StatusText() const;
    bool StatusShown() const;

    C_KVBackupGUI* m_gui = nullptr;

private:
    QString m_caption;
    QLabel* m_title = nullptr;
    QLabel* m_state = nullptr;
    C_KVActivityLabel* m_activity = nullptr;
    QLabel* m_status = nullptr;
};
