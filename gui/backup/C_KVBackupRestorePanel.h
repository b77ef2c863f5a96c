// The Restore tab: where restored items go and what happens to existing files (the options line),
// the start and stop button, the progress of a run, the list of recently restored items with the
// run's activity log file, and the stop, report and options dialogs it opens.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/backup/C_KVBackupRestoreLog.h"
#include "gui/backup/C_KVBackupSaveRestoPanel.h"
#include "gui/backup/I_KVBackupTileHost.h"
#include "gui/shell/I_KVRestorePopup.h"
#include "gui/widgets/C_KVMessageBox.h"

#include <QPointer>
#include <QVector>

// Forward declarations are enough for these types because the header uses them only through
// pointers. The message box header is included in full, as the QPointer accessor below converts to
// that type.
class C_KVBackupEltPanel;
class C_KVBackupRestoreCancelDlg;
class C_KVBackupRestorePanelBehavior;
class C_KVButton;
class C_KVLabel;
class C_KVLinkLabel;
class C_KVPanel;
class C_KVProgressBar;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// The object is usable only after Init: the constructor sets just the object name, and the widget
// pointers start as null. The base supplies the parts shared between tabs, such as the tile order,
// the pause button and the behavior pointer. The run state is kept in a few flags and pointers
// below, which the dialogs and the view switch depend on.
class C_KVBackupRestorePanel : public C_KVBackupSaveRestoPanel, public I_KVRestorePopup, public I_KVBackupTileHost
{
    Q_OBJECT
public:
    C_KVBackupRestorePanel();
    ~C_KVBackupRestorePanel() override;

    // The argument may be null; fixed sizes are then used. False means that the base's Init or a
    // signal connection failed, though the widgets have been built even so.
    bool Init(C_KVBackupGUI* gui) override;
    bool Shut() override;
    void LoadPanelConfig() override { }

    void EnableRestoreButton() override;
    void InitRestoConfig() override;
    // Only the Backup tab starts backups.
    void ActivateBackupTimer() override { }
    // Fills in the destination and the overwrite rule, which Init creates with empty texts.
    void UpdateGUIConfigureValue();
    // Reloads every tile from its mirror.
    void UpdateGUIEltPanel();
    // The tile of a category; null for a category without a tile.
    C_KVBackupEltPanel* GetRestoreEltPanel(e_KVBackupCategory category) const;
    // The tiles from top to bottom, in the base's tile order.
    const QVector<C_KVBackupEltPanel*>& Tiles() const { return m_tiles; }
    void ClearGUICustomPath();
    void SetRestoreButtonEnabled(bool enabled);
    // Changes nothing visible in this tab; the cleanup dialog reads it back.
    void SetRestoreAllButtonEnabled(bool enabled) { m_restoreAllEnabled = enabled; }
    bool IsRestoreAllButtonEnabled() const { return m_restoreAllEnabled; }
    bool IsRestoreButtonEnabled() const;
    void SetForceRestore(bool force);
    void RestoreStarted();
    void RestoreEnded();
    void SetEnabledProgress(bool on);
    bool IsProgressEnabled() const { return true; }
    // Takes the figures of the whole run, not of a single file; sizes are in the same unit for
    // total and done.
    void SetProgress(quint64 totalSize, int totalNb, quint64 doneSize, int doneNb);
    void HidePanelLog();
    void UpdateCancelDlg(quint64 doneSize, int doneNb, quint64 remainingSize, int remainingNb);
    // Opens the report and returns only when the user has closed it.
    void EndRestoreDlg(quint64 doneSize, int doneNb, const QString& folder);
    void PopupNonBlocking(const QString& text);
    // Tells whether there was a box to remove.
    bool PopupKill();
    void PopupShow() override;
    void PopupHide() override;
    void ShowStatusWithMaskedCategories(bool show) override;
    void UpdateStatusWithMaskedCategories(float usedPercent, quint64 quota, quint64 free) override;

    // The restore log table and the run's file (see C_KVBackupRestoreLog).
    C_KVBackupRestoreLog* Log() const { return m_log; }
    void AddLogLine(const QString& name, quint64 size, e_KVBackupRestoreState state, long root);
    void AddLogLineInfo(const QString& text);
    void SetCurrentProgressBar(quint64 downloaded);
    int GetFilesInErrorLog() const;
    void InitRestoreLogFile();
    void AddFirstLogLine();
    void AddLastLogLine(bool cancelled);
    void EndRestoreLogFile();
    void ChgLogLineState(const QString& name, e_KVBackupRestoreState state, bool updateRow, bool writeLine);

    // True from RestoreStarted until RestoreEnded. The click that starts a run does not set it by
    // itself.
    bool IsRestoreRunning() const { return m_running; }
    bool IsLogHidden() const { return m_logHidden; }
    bool IsStopDialogOpen() const { return m_cancelDlg != nullptr; }
    // Valid only while the stop dialog is open and null otherwise. The dialog is a local object of
    // StopRun, so the pointer must not be kept.
    C_KVBackupRestoreCancelDlg* StopDialog() const { return m_cancelDlg; }
    C_KVMessageBox* NonBlockingBox() const { return m_popup; }

    // The widgets tests look at.
    C_KVButton* RestoreButton() const { return m_restoreButton; }
    C_KVButton* ConfigureButton() const { return m_ConfigureButton; }
    C_KVButton* ViewSwitch() const { return m_viewSwitch; }
    C_KVButton* SavedFilesButton() const { return m_savedFilesButton; }
    C_KVLabel* Title() const { return m_title; }
    C_KVLabel* Subtitle() const { return m_subtitle; }
    C_KVLabel* DestinationValue() const { return m_destinationValue; }
    C_KVLabel* RuleValue() const { return m_ruleValue; }
    C_KVLabel* RestoredValue() const { return m_restoredValue; }
    C_KVLabel* RemainingValue() const { return m_remainingValue; }
    C_KVLabel* ProgressTitle() const { return m_progressTitle; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    C_KVLabel* CountLabel() const { return m_RestoreNbEltsLabel; }
    C_KVLabel* SizeLabel() const { return m_RestoreSizeEltsLabel; }
    C_KVPanel* LogPanel() const { return m_logPanel; }
    C_KVPanel* EltPanel() const { return m_RestoreEltPanel; }

private slots:
    // Init connects this slot and the next to the account information, and ConfUpdate_SSO to the
    // configuration; the remaining slots answer clicks.
    void Update_BackupInfo(const s_KVBackupInfo& info);
    void SetNumberAndSize(e_KVBackupCategory category, ulong64 size, ulong32 count);
    void ConfigureButtonClicked();
    void RestoreStartClicked();
    void ShowSavedFilesClicked();
    void ShowLogClicked();
    void HeaderButtonShowLogClicked();
    void BuyMoreClicked();
    void ConfUpdate_SSO(s_KVSSO_Conf conf);

private:
    C_KVBackupRestorePanelBehavior* Controller() const;
    void ShowLogView();
    void StopRun();
    void StartRun();
    void SetStatusGroupVisible(bool visible);

    // Decides whether the main button starts or stops; the button's text is for display only.
    bool m_running = false;
    bool m_restoreAllEnabled = true;
    // Tells the switch button which view to change to. ShowLogView and HidePanelLog keep it in
    // step with the visible panel.
    bool m_logHidden = true;
    // Not owned. Set just around the dialog's exec call.
    C_KVBackupRestoreCancelDlg* m_cancelDlg = nullptr;
    C_KVBackupRestoreLog* m_log = nullptr;
    // Owned by this panel. The QPointer notices if the box is destroyed elsewhere, so no dangling
    // pointer is left to show, hide or delete.
    QPointer<C_KVMessageBox> m_popup;

    QLabel* m_RestoreEltHeaderLabel = nullptr;
    C_KVLabel* m_title = nullptr;
    C_KVLabel* m_subtitle = nullptr;
    C_KVLinkLabel* m_logLink = nullptr;
    C_KVButton* m_viewSwitch = nullptr;
    QLabel* m_RestoreEltBgPanelLabel = nullptr;
    C_KVPanel* m_RestoreEltPanel = nullptr;
    // Ordered from top to bottom. Shut deletes the tiles and empties the list.
    QVector<C_KVBackupEltPanel*> m_tiles;
    QVBoxLayout* m_VerticalLayout = nullptr;
    C_KVPanel* m_RestoreEltFooterPanel = nullptr;
    QLabel* m_footerTop = nullptr;
    C_KVButton* m_ConfigureButton = nullptr;
    C_KVLabel* m_destinationValue = nullptr;
    C_KVLabel* m_ruleValue = nullptr;
    C_KVButton* m_restoreButton = nullptr;
    C_KVPanel* m_logPanel = nullptr;
    C_KVLabel* m_RestoreNbEltsLabel = nullptr;
    C_KVLabel* m_RestoreSizeEltsLabel = nullptr;
    C_KVButton* m_savedFilesButton = nullptr;
    C_KVLabel* m_progressTitle = nullptr;
    C_KVLabel* m_restoredCaption = nullptr;
    C_KVLabel* m_restoredValue = nullptr;
    QProgressBar* m_progressBar = nullptr;
    C_KVLabel* m_remainingCaption = nullptr;
    C_KVLabel* m_remainingValue = nullptr;
    // This widget and the five after it form the space group, which SetStatusGroupVisible shows
    // and hides as one.
    C_KVProgressBar* m_spaceBar = nullptr;
    C_KVLabel* m_spaceCaption = nullptr;
    C_KVLabel* m_spaceValue = nullptr;
    C_KVLabel* m_freeCaption = nullptr;
    C_KVLabel* m_freeValue = nullptr;
    C_KVButton* m_moreButton = nullptr;
};
