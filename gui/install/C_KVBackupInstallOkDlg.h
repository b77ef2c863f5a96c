// The dialog telling the user that the application is set up and the first backup is about to
// start. Ready to use: nothing opens it yet.
#pragma once

#include <QDialog>
#include <QPixmap>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;

class C_KVBackupInstallOkDlg : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupInstallOkDlg(QWidget* parent, C_KVBackupGUI* gui);
    ~C_KVBackupInstallOkDlg() override;

    C_KVLabel* Heading() const { return m_heading; }
    C_KVButton* OkButton() const { return m_ok; }

public slots:
    void OkButtonClicked();

private:
    QPixmap m_borderPixmap;
    QPixmap m_backgroundPixmap;
    QPixmap m_checkPixmap;
    C_KVLabel* m_border = nullptr;
    C_KVLabel* m_background = nullptr;
    C_KVLabel* m_heading = nullptr;
    C_KVLabel* m_check = nullptr;
    C_KVLabel* m_text = nullptr;
    C_KVButton* m_ok = nullptr;
};
