// The Settings tab's modal password change: current, new and confirmation, checked here with the
// sign-in rules of the wizards, sent to the Login behaviour, and its answer shown.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/install/KVSettingsSkin.h"

#include <QDialog>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;
class QLineEdit;

class C_KVBackupChangePassword : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupChangePassword(QWidget* parent, C_KVBackupGUI* gui);

    // The first refusal of the fields, empty when they may be sent; countdown tells whether its
    // message closes by itself.
    static QString CheckFields(const QString& current, const QString& fresh, const QString& confirm, bool& countdown);
    static QString AnswerText(e_KVLoginError error);

    QLineEdit* Current() const { return m_current; }
    QLineEdit* New() const { return m_new; }
    QLineEdit* Confirm() const { return m_confirm; }
    C_KVButton* SubmitButton() const { return m_submit; }
    C_KVButton* CancelButton() const { return m_cancel; }

private slots:
    void SubmitButtonClicked();
    void CancelButtonClicked();
    void RetChangePassword(e_KVLoginError error);

private:
    void SetInputEnabled(bool enabled);
    void Message(const QString& text, e_KVMessageBoxIcon icon, bool countdown);

    C_KVBackupGUI* m_gui = nullptr;
    kvsettings::s_PopupFrame m_frame;
    C_KVLabel* m_title = nullptr;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirm = nullptr;
    C_KVButton* m_submit = nullptr;
    C_KVButton* m_cancel = nullptr;
};
