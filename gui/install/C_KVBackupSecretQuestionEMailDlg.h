// The first step of a recovery through a secret question: the account's e-mail address. Ready to
// use: nothing opens it yet, and nothing sends what it asks.
#pragma once

#include <QDialog>
#include <QPixmap>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;
class QLineEdit;

class C_KVBackupSecretQuestionEMailDlg : public QDialog
{
    Q_OBJECT
public:
    explicit C_KVBackupSecretQuestionEMailDlg(C_KVBackupGUI* gui);
    ~C_KVBackupSecretQuestionEMailDlg() override;

    QString GetEmail() const;
    QLineEdit* EmailField() const { return m_field; }
    C_KVButton* OkButton() const { return m_ok; }
    C_KVButton* CancelButton() const { return m_cancel; }

public slots:
    void okClicked();
    void cancelClicked();

private:
    C_KVBackupGUI* m_gui = nullptr;
    QPixmap m_borderPixmap;
    QPixmap m_backgroundPixmap;
    C_KVLabel* m_border = nullptr;
    C_KVLabel* m_background = nullptr;
    C_KVLabel* m_caption = nullptr;
    QLineEdit* m_field = nullptr;
    C_KVLabel* m_note = nullptr;
    C_KVLabel* m_stepNote = nullptr;
    C_KVButton* m_ok = nullptr;
    C_KVButton* m_cancel = nullptr;
};
