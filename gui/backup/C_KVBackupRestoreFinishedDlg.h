// The report at the end of a restore run: canceled, completed or partially completed, the figures,
// a link to the run's activity log and, after a restore into a folder, a link to that folder.
#pragma once

#include <QDialog>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;
class C_KVLinkLabel;

class C_KVBackupRestoreFinishedDlg : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupRestoreFinishedDlg(QWidget* parent, C_KVBackupGUI* gui, quint64 doneSize, int doneNb, int errorNb,
        quint64 errorSize, int presentNb, quint64 presentSize, const QString& folder, const QString& logFile,
        bool cancelled);

    static QString Heading(bool cancelled, int errorNb);

    C_KVLabel* TitleLabel() const { return m_title; }
    C_KVLabel* RestoredValue() const { return m_restoredValue; }
    C_KVLabel* PresentLabel() const { return m_presentLabel; }
    C_KVLabel* PresentValue() const { return m_presentValue; }
    C_KVLabel* ErrorLabel() const { return m_errorLabel; }
    C_KVLabel* ErrorValue() const { return m_errorValue; }
    C_KVLinkLabel* ViewLink() const { return m_viewLink; }
    C_KVLinkLabel* ShowFilesLink() const { return m_showFilesLink; }
    C_KVButton* OkButton() const { return m_okButton; }

public slots:
    void ButtonOkClicked();
    void LabelViewClicked();
    void LabelShowFilesClicked();

private:
    QString m_folder;
    QString m_logFile;
    C_KVLabel* m_title = nullptr;
    C_KVLabel* m_restoredValue = nullptr;
    C_KVLabel* m_presentLabel = nullptr;
    C_KVLabel* m_presentValue = nullptr;
    C_KVLabel* m_errorLabel = nullptr;
    C_KVLabel* m_errorValue = nullptr;
    C_KVLinkLabel* m_viewLink = nullptr;
    C_KVLinkLabel* m_showFilesLink = nullptr;
    C_KVButton* m_okButton = nullptr;
};
