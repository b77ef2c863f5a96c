// The support dialog: an explanation and one button that packs the client's logs and posts them to
// the service's debug gate through the application centre's report manager.
#pragma once

#include "gui/widgets/C_KVMessageBox.h"

class QLabel;
class QObject;

class C_KVReportDialog : public C_KVMessageBox
{
    Q_OBJECT
public:
    static constexpr int kSent = 1;

    // The parent is not the dialog's parent: like every message box it is a window of its own.
    C_KVReportDialog(const QString& text, const QString& sendCaption, const QString& sendNote, const QString& logFolder,
        QWidget* parent = nullptr);
    ~C_KVReportDialog() override;

    // Each runs the dialog modally and returns kSent after a send, else what closing the box gives.
    // Sends to the application centre's debug gate.
    int Init();
    int Init(const QString& address);
    // Without an upload address, a send posts the request to the receiver as a command event.
    int Init(QObject* receiver);

    QLabel* MessageLabel() const { return m_messageLabel; }
    QLabel* NoteLabel() const { return m_noteLabel; }
    C_KVButton* SendButton() const { return m_sendButton; }

private slots:
    void sendClick();

private:
    QString m_logFolder;
    QString m_url;
    QObject* m_receiver = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_noteLabel = nullptr;
    C_KVButton* m_sendButton = nullptr;
};
