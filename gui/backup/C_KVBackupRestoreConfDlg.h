// The restore options: where restored items go (their original places or one writable folder) and
// what happens to local files that exist already. Edits the Restore tab's destination mirror and
// saves it only when the user confirms a valid choice.
#pragma once

#include <QDialog>

class C_KVBackupGUI;
class C_KVBackupRestoreConf;
class C_KVButton;
class C_KVRadioButton;
class QLineEdit;

class C_KVBackupRestoreConfDlg : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupRestoreConfDlg(QWidget* parent, C_KVBackupGUI* gui, C_KVBackupRestoreConf* conf);

    // False for a path holding ".fpbf", or a folder in which no file can be made. The probe is a
    // temporary file of a fresh name, so no file of the user's is ever opened or removed.
    static bool isFolderWritable(const QString& folder);

    C_KVRadioButton* OriginalRadio() const { return m_originalRadio; }
    C_KVRadioButton* CustomRadio() const { return m_customRadio; }
    QLineEdit* FolderEdit() const { return m_folderEdit; }
    C_KVButton* BrowseButton() const { return m_browseButton; }
    C_KVRadioButton* RuleRadio(int rule) const { return rule >= 0 && rule < 3 ? m_ruleRadios[rule] : nullptr; }
    C_KVButton* OkButton() const { return m_okButton; }
    C_KVButton* CancelButton() const { return m_cancelButton; }

public slots:
    void ButtonOkClicked();
    void ButtonCancelClicked();
    void ButtonBrowseClicked();
    void RadioOriginalClicked();
    void RadioCustomClicked();
    void RadioKeepClicked();
    void RadioReplaceClicked();
    void RadioNotOverwriteClicked();
    void TextChanged(const QString& text);

private:
    void UpdateOk();

    C_KVBackupRestoreConf* m_conf = nullptr;
    int m_state = 0;
    int m_rule = 0;
    QString m_folder;
    C_KVRadioButton* m_originalRadio = nullptr;
    C_KVRadioButton* m_customRadio = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    C_KVButton* m_browseButton = nullptr;
    C_KVRadioButton* m_ruleRadios[3] = { nullptr, nullptr, nullptr };
    C_KVButton* m_okButton = nullptr;
    C_KVButton* m_cancelButton = nullptr;
};
