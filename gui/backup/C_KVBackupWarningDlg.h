// The insufficient-space dialog: the account's figures against the uploads still waiting, and the
// user's choice as its result: 1 get more space, 2 cleanup, 3 to 5 remind in a day, a week or a month
// (0 when closed otherwise). The main panel acts on the choice.
#pragma once

#include "gui/shell/I_KVBackupWarningDlg.h"

#include <QDialog>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;
class QMenu;

class C_KVBackupWarningDlg : public QDialog, public I_KVBackupWarningDlg
{
    Q_OBJECT
public:
    C_KVBackupWarningDlg(QWidget* parent, C_KVBackupGUI* gui, unsigned long long quota, unsigned long long used,
        unsigned long long free, unsigned long long queueSize, int queueCount);

    QDialog* Dialog() override { return this; }
    void Update(
        unsigned long long queueSize, int queueCount, unsigned long long used, unsigned long long free) override;
    QString Figures() const override;

    C_KVLabel* MessageLabel() const { return m_message; }
    C_KVButton* GetMoreButton() const { return m_getMore; }
    C_KVButton* CleanupButton() const { return m_cleanup; }
    C_KVButton* RemindButton() const { return m_remind; }
    QMenu* RemindMenu() const { return m_menu; }

private slots:
    void ButtonGetMoreSpaceClicked();
    void ButtonCleanupClicked();
    void DayAction();
    void WeekAction();
    void MonthAction();

private:
    void SetQueue(unsigned long long size, int count);

    C_KVBackupGUI* m_gui;
    C_KVLabel* m_message = nullptr;
    C_KVLabel* m_subscription = nullptr;
    C_KVLabel* m_used = nullptr;
    C_KVLabel* m_free = nullptr;
    C_KVLabel* m_queue = nullptr;
    C_KVButton* m_getMore = nullptr;
    C_KVButton* m_cleanup = nullptr;
    C_KVButton* m_remind = nullptr;
    QMenu* m_menu = nullptr;
};
