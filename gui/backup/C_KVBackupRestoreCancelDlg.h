// The question asked when the user stops a running restore: how far the run got, with a link to its
// activity log, and whether to stop (1) or go on (2); Escape rejects (0), which counts as going on.
#pragma once

#include <QDialog>

class C_KVBackupGUI;
class C_KVLabel;
class C_KVLinkLabel;
class C_KVButton;

class C_KVBackupRestoreCancelDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kStop = 1;
    static constexpr int kContinue = 2;

    C_KVBackupRestoreCancelDlg(QWidget* parent, C_KVBackupGUI* gui, quint64 doneSize, int doneNb, quint64 remainingSize,
        int remainingNb, int errorNb, quint64 errorSize, int presentNb, quint64 presentSize, const QString& logFile);

    // A present or error row once shown stays; a count of 0 leaves its row as it is.
    void UpdateData(quint64 doneSize, int doneNb, quint64 remainingSize, int remainingNb, int errorNb,
        quint64 errorSize, int presentNb, quint64 presentSize);

    C_KVLabel* RestoredValue() const { return m_restoredValue; }
    C_KVLabel* RemainingValue() const { return m_remainingValue; }
    C_KVLabel* PresentLabel() const { return m_presentLabel; }
    C_KVLabel* PresentValue() const { return m_presentValue; }
    C_KVLabel* ErrorLabel() const { return m_errorLabel; }
    C_KVLabel* ErrorValue() const { return m_errorValue; }
    C_KVLinkLabel* ViewLink() const { return m_viewLink; }
    C_KVButton* StopButton() const { return m_stopButton; }
    C_KVButton* ContinueButton() const { return m_continueButton; }

public slots:
    void ButtonStopClicked();
    void ButtonContinueClicked();
    void LabelViewClicked();
    void LabelViewCursor();

private:
    QString m_logFile;
    C_KVLabel* m_restoredValue = nullptr;
    C_KVLabel* m_remainingValue = nullptr;
    C_KVLabel* m_presentLabel = nullptr;
    C_KVLabel* m_presentValue = nullptr;
    C_KVLabel* m_errorLabel = nullptr;
    C_KVLabel* m_errorValue = nullptr;
    C_KVLinkLabel* m_viewLink = nullptr;
    C_KVButton* m_stopButton = nullptr;
    C_KVButton* m_continueButton = nullptr;
};
