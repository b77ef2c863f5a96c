// The insufficient-space box: the account's figures and the uploads still waiting, with the five
// answers get more space (1), clean up (2) and remind in a day (3), a week (4) or four weeks (5).
#pragma once

#include <QDialog>

class C_KVBackupGUI;
class QLabel;
class QPushButton;

class C_KVBackupWarningDlg : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupWarningDlg(QWidget* parent, C_KVBackupGUI* gui, quint64 quota, quint64 used, quint64 free,
        quint64 pendingSize, int pendingCount);

    void Update(quint64 pendingSize, int pendingCount, quint64 used, quint64 free);
    QString Figures() const;
    // The answer buttons in the order of their results 1 to 5.
    QList<QPushButton*> Answers() const { return m_answers; }

private:
    void Show();

    quint64 m_quota;
    quint64 m_used;
    quint64 m_free;
    quint64 m_pendingSize;
    int m_pendingCount;
    QLabel* m_figures = nullptr;
    QList<QPushButton*> m_answers;
};
