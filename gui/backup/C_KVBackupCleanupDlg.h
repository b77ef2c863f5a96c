// The online cleanup dialog: asks the engine what no longer selected data it would delete online,
// shows that total with the free space it would give and the uploads still waiting, then follows the
// deletion the user confirms, or cancels it.
#pragma once

#include <QDialog>

class C_KVAnimatedLabel;
class C_KVBackupCleanupBehavior;
class C_KVBackupGUI;
class C_KVBackupSaveRestoPanelBehavior;
class C_KVButton;
class C_KVLabel;
class QProgressBar;

class C_KVBackupCleanupDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 550;
    static constexpr int kHeight = 320;

    // The first argument is not used: the dialog is a window of its own. The controller is the Backup
    // tab's, for the pending uploads; null leaves that line empty.
    C_KVBackupCleanupDlg(QWidget* unused, C_KVBackupGUI* gui, C_KVBackupSaveRestoPanelBehavior* saveBehavior);
    ~C_KVBackupCleanupDlg() override;

    // The computation ended: the engine waits for the go-ahead.
    void Waiting();
    // Deletion progress: items deleted and bytes freed so far.
    void Purging(unsigned long count, unsigned long long size);
    bool IsValidated() const { return m_validated; }

    C_KVBackupCleanupBehavior* Behavior() const { return m_behavior; }
    C_KVAnimatedLabel* Spinner() const { return m_spinner; }
    QProgressBar* Progress() const { return m_progress; }
    C_KVLabel* SelectedValue() const { return m_selectedValue; }
    C_KVLabel* FreeValue() const { return m_freeValue; }
    C_KVLabel* FreeCaption() const { return m_freeCaption; }
    C_KVLabel* PendingValue() const { return m_pendingValue; }
    C_KVLabel* PendingCaption() const { return m_pendingCaption; }
    C_KVButton* RemoveButton() const { return m_removeButton; }
    C_KVButton* CancelButton() const { return m_cancelButton; }

public slots:
    void UpdateInfos();
    void reject() override;

private slots:
    void okClicked();
    void cancelClicked();

private:
    void BuildWidgets();
    // A caption and its value inside the progress bar, on one line.
    C_KVLabel* AddLine(const QString& caption, int y, const QString& value, C_KVLabel** captionLabel);
    bool IsUnlimitedAccount() const;

    C_KVBackupGUI* m_gui;
    C_KVBackupSaveRestoPanelBehavior* m_saveBehavior;
    C_KVBackupCleanupBehavior* m_behavior = nullptr;
    bool m_validated = false;
    bool m_disableRemoveWhileScanning = false;
    bool m_maskLimitedInfos = false;

    C_KVLabel* m_title = nullptr;
    C_KVLabel* m_explanation = nullptr;
    QProgressBar* m_progress = nullptr;
    C_KVAnimatedLabel* m_spinner = nullptr;
    C_KVLabel* m_selectedCaption = nullptr;
    C_KVLabel* m_freeCaption = nullptr;
    C_KVLabel* m_pendingCaption = nullptr;
    C_KVLabel* m_selectedValue = nullptr;
    C_KVLabel* m_freeValue = nullptr;
    C_KVLabel* m_pendingValue = nullptr;
    C_KVButton* m_removeButton = nullptr;
    C_KVButton* m_cancelButton = nullptr;
};
