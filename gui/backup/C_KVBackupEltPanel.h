// The tile of one data category on the Backup and Restore tabs: its title and description, how it is
// selected, on the Backup tab what of it is already stored online, and a button that switches the
// category on and off or opens its options dialog. It owns the settings mirror it is given.
#pragma once

#include "behavior/KVSelectionMetaTypes.h"
#include "gui/widgets/C_KVPanel.h"

class C_KVBackupCategoryConf;
class C_KVBackupGUI;
class C_KVBackupOptDlg;
class C_KVBackupSaveRestoPanel;
class C_KVButton;
class C_KVCheckBox;
class C_KVLabel;

class C_KVBackupEltPanel : public C_KVPanel
{
    Q_OBJECT
public:
    static constexpr int kNoCategory = 5;

    C_KVBackupEltPanel();
    // The tab's way in: an empty tile, then Init, SetParentPanel and InitConf.
    C_KVBackupEltPanel(e_KVBackupCategory category, C_KVBackupGUI* gui, C_KVBackupSaveRestoPanel* parentPanel,
        C_KVBackupCategoryConf* conf);
    ~C_KVBackupEltPanel() override;

    void Init(e_KVBackupCategory category, C_KVBackupGUI* gui);
    // The tile owns the mirror from now on.
    void InitConf(C_KVBackupCategoryConf* conf);
    void SetParentPanel(C_KVBackupSaveRestoPanel* panel) { m_parentPanel = panel; }
    void SetNumberAndSize(unsigned long count, unsigned long long size);
    // The second argument has no effect: the tile never shows its warning mark.
    void SetGUIEnabled(bool enabled, bool warning);
    void SetEltCheckBox(bool checked);
    void SaveConf();
    void ReloadConf();
    bool Shut() override;

    e_KVBackupCategory Category() const { return m_category; }
    C_KVBackupCategoryConf* Conf() const { return m_conf; }
    C_KVButton* Button() const { return m_button; }
    C_KVLabel* Title() const { return m_title; }
    C_KVLabel* ModeLine() const { return m_modeLine; }
    C_KVLabel* Description() const { return m_description; }
    C_KVLabel* Status() const { return m_status; }
    C_KVLabel* CountAndSize() const { return m_countAndSize; }
    C_KVLabel* ModeIcon() const { return m_modeIcon; }
    C_KVLabel* WarningMark() const { return m_warning; }
    C_KVLabel* Background() const { return m_background; }
    C_KVCheckBox* CheckMark() const { return m_check; }
    // The image id the mode icon shows.
    QString ModeIconId() const { return m_modeIconId; }
    bool IsBusy() const { return m_busy; }

    static QString CategoryTitle(int category);
    static QString CategoryDescription(int category);

public slots:
    void UpdateGUI();

private slots:
    void ModifyButtonClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool IsSwitchTile() const;
    void SetModeIcon(const QString& id);
    void ShowBackground(bool highlighted);
    void RunOptionsDialog();
    void SetParentModal(bool on);

    C_KVBackupGUI* m_gui = nullptr;
    e_KVBackupCategory m_category = e_KVBackupCategory(kNoCategory);
    C_KVBackupCategoryConf* m_conf = nullptr;
    C_KVBackupOptDlg* m_dialog = nullptr;
    C_KVBackupSaveRestoPanel* m_parentPanel = nullptr;
    bool m_busy = false;
    bool m_enabled = true;
    bool m_warningShown = false;
    unsigned long m_count = 0;
    unsigned long long m_size = 0;
    int m_width = 480;
    int m_height = 77;
    QString m_normalImage = QStringLiteral("IDRSC_GUI_SaveElt");
    QString m_highlightImage = QStringLiteral("IDRSC_GUI_SaveElt");
    QString m_modeIconId;

    C_KVLabel* m_background = nullptr;
    C_KVCheckBox* m_check = nullptr;
    C_KVLabel* m_title = nullptr;
    C_KVLabel* m_modeIcon = nullptr;
    C_KVLabel* m_modeLine = nullptr;
    C_KVLabel* m_description = nullptr;
    C_KVLabel* m_status = nullptr;
    C_KVLabel* m_countAndSize = nullptr;
    C_KVLabel* m_warning = nullptr;
    C_KVButton* m_button = nullptr;
};
