// The category options dialog: what one category backs up or restores, nothing, the automatic
// selection or a custom selection picked in a check tree; it edits the tile's settings mirror and
// stores it on OK.
#pragma once

#include "behavior/KVSelectionMetaTypes.h"

#include <QDialog>

class C_KVBackupCategoryConf;
class C_KVBackupGUI;
class C_KVBackupSaveRestoPanelBehavior;
class C_KVBackupTree;
class C_KVButton;
class C_KVCheckBox;
class C_KVLabel;
class C_KVLink;
class C_KVRadioButton;

class C_KVBackupOptDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 540;

    // With a null mirror only the empty dialog is made.
    C_KVBackupOptDlg(QWidget* parent, C_KVBackupGUI* gui, C_KVBackupSaveRestoPanelBehavior* tabBehavior,
        C_KVBackupCategoryConf* conf);

    // The tile clears it before the run and reads it afterwards.
    bool m_changed = false;

    C_KVRadioButton* NoneOption() const { return m_none; }
    C_KVRadioButton* AutomaticOption() const { return m_automatic; }
    C_KVRadioButton* CustomOption() const { return m_custom; }
    C_KVLabel* AutomaticDescription() const { return m_automaticText; }
    C_KVLabel* CustomDescription() const { return m_customText; }
    C_KVCheckBox* VersionsBox() const { return m_versions; }
    C_KVBackupTree* Tree() const { return m_tree; }
    C_KVButton* OkButton() const { return m_ok; }
    C_KVButton* CancelButton() const { return m_cancel; }
    C_KVButton* DefaultButton() const { return m_default; }
    C_KVLink* HelpLink() const { return m_link; }

    static QString Title(int category);

public slots:
    void UpdateGUI();
    void reject() override;

private slots:
    void NoSelectionRadioClicked(bool checked);
    void AutomaticSelectionRadioClicked(bool checked);
    void CustomSelectionClicked(bool checked);
    void ShowVersionsClicked(bool checked);
    void OkButtonClicked();
    void CancelButtonClicked();
    void DefaultButtonClicked();

private:
    void Build();
    void Choose(e_KVBackupAutoManualMode mode);
    // A Yes/No question in a message box over the dialog; true for Yes.
    bool Ask(const QString& text);
    bool KeepsMostRecentVersion() const;

    C_KVBackupGUI* m_gui;
    C_KVBackupSaveRestoPanelBehavior* m_tabBehavior;
    C_KVBackupCategoryConf* m_conf;
    int m_selectMode = 0;
    int m_category = -1;
    e_KVBackupAutoManualMode m_lastMode = KVSELECT_AUTOMATIC;
    bool m_useLastSelection = false;

    C_KVLabel* m_title = nullptr;
    C_KVLink* m_link = nullptr;
    C_KVRadioButton* m_none = nullptr;
    C_KVRadioButton* m_automatic = nullptr;
    C_KVLabel* m_automaticText = nullptr;
    C_KVRadioButton* m_custom = nullptr;
    C_KVLabel* m_customText = nullptr;
    C_KVCheckBox* m_versions = nullptr;
    C_KVBackupTree* m_tree = nullptr;
    C_KVButton* m_default = nullptr;
    C_KVButton* m_ok = nullptr;
    C_KVButton* m_cancel = nullptr;
};
