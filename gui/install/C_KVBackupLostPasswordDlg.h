// The small dialog a wizard opens from "Forgot your password?": shows the address typed on the
// sign-in page, lets the user correct it in place, and ends with OK (1), Cancel (2) or Escape (0).
// It sends nothing; the wizard asks the service on OK.
#pragma once

#include <QDialog>
#include <QPixmap>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;
class QLineEdit;

class C_KVBackupLostPasswordDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 320;

    C_KVBackupLostPasswordDlg(QWidget* parent, C_KVBackupGUI* gui, QString* email);
    // The wizards' road: runs the dialog modally over the window, the address edited in place; true
    // after OK, when the caller asks the service.
    static bool Ask(C_KVBackupGUI* gui, QString* email);
    ~C_KVBackupLostPasswordDlg() override;

    QLineEdit* EmailField() const { return m_emailField; }
    C_KVButton* OkButton() const { return m_ok; }
    C_KVButton* CancelButton() const { return m_cancel; }
    C_KVLabel* TextLabel() const { return m_text; }

public slots:
    void EMailChanged(const QString& text);
    void ButtonOkClicked();
    void ButtonCancelClicked();

private:
    QString* m_email = nullptr;
    QPixmap m_borderPixmap;
    QPixmap m_backgroundPixmap;
    C_KVLabel* m_border = nullptr;
    C_KVLabel* m_background = nullptr;
    C_KVLabel* m_title = nullptr;
    C_KVLabel* m_text = nullptr;
    C_KVLabel* m_emailLabel = nullptr;
    QLineEdit* m_emailField = nullptr;
    C_KVButton* m_ok = nullptr;
    C_KVButton* m_cancel = nullptr;
};
