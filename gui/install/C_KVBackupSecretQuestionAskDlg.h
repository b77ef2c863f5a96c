// The second step of a recovery through a secret question: one of the two questions and its answer.
// Ready to use: nothing opens it yet, and nothing sends what it asks.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QStringList>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;
class QLineEdit;

class C_KVBackupSecretQuestionAskDlg : public QDialog
{
    Q_OBJECT
public:
    // A negative question number names no question: the dialog then shows none and OK stays off.
    C_KVBackupSecretQuestionAskDlg(C_KVBackupGUI* gui, short question, const QString& text);
    ~C_KVBackupSecretQuestionAskDlg() override;

    QString Answer() const;
    QString Text() const { return m_text; }
    C_KVLabel* QuestionLabel() const { return m_question; }
    QLineEdit* AnswerField() const { return m_field; }
    C_KVButton* OkButton() const { return m_ok; }
    C_KVButton* CancelButton() const { return m_cancel; }

public slots:
    void okClicked();
    void cancelClicked();

private:
    C_KVBackupGUI* m_gui = nullptr;
    QStringList m_questions;
    QString m_text;
    QPixmap m_borderPixmap;
    QPixmap m_backgroundPixmap;
    QPixmap m_titlePixmap;
    C_KVLabel* m_border = nullptr;
    C_KVLabel* m_background = nullptr;
    C_KVLabel* m_titleBar = nullptr;
    C_KVLabel* m_title = nullptr;
    C_KVLabel* m_question = nullptr;
    QLineEdit* m_field = nullptr;
    C_KVLabel* m_stepNote = nullptr;
    C_KVButton* m_ok = nullptr;
    C_KVButton* m_cancel = nullptr;
};
