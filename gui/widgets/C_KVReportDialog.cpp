#include "gui/widgets/C_KVReportDialog.h"

#include "core/C_KVAppCenter.h"
#include "core/I_KVReportManager.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandEvent.h"
#include "foundation/KVCommandID.h"
#include "gui/widgets/C_KVButton.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>

namespace {

// The dialog's own face, or the application's family where it is not installed. Size 12 in pixels: the
// layout is fixed and was made for 12 points at 72 dots per inch, which a 96-dot screen would make a
// third larger, past the explanation's 70 pixels.
QFont DialogFont()
{
    const QString wanted = QStringLiteral("Helvetica");
    QFont font(QFontDatabase().hasFamily(wanted) ? wanted : QFont().family());
    font.setPixelSize(12);
    return font;
}

} // namespace

C_KVReportDialog::C_KVReportDialog(
    const QString& text, const QString& sendCaption, const QString& sendNote, const QString& logFolder, QWidget* parent)
    : C_KVMessageBox(200, 20)
    , m_logFolder(logFolder)
{
    Q_UNUSED(parent);
    setFixedSize(410, 200);

    m_messageLabel = new QLabel(text, this);
    m_messageLabel->setGeometry(10, 10, 380, 70);
    m_messageLabel->setWordWrap(true);
    // The close icon sits over the label's top right corner: keep the words clear of it.
    m_messageLabel->setContentsMargins(0, 0, 12, 0);
    m_sendButton = new C_KVButton(sendCaption, this);
    m_sendButton->setGeometry(10, 140, 100, 25);
    m_noteLabel = new QLabel(sendNote, this);
    m_noteLabel->move(120, 145);
    connect(m_sendButton, &QAbstractButton::clicked, this, &C_KVReportDialog::sendClick);

    const QFont font = DialogFont();
    m_messageLabel->setFont(font);
    m_noteLabel->setFont(font);
    m_noteLabel->adjustSize();
    m_noteLabel->raise();
}

C_KVReportDialog::~C_KVReportDialog()
{
    disconnect(m_sendButton, nullptr, this, nullptr);
}

int C_KVReportDialog::Init()
{
    C_KVAppCenter* centre = GetAppCenter();
    m_url = centre ? centre->GetUrl(KVGATE_DEBUG) : QString();
    return ShowPopup();
}

int C_KVReportDialog::Init(const QString& address)
{
    m_url = address;
    return ShowPopup();
}

int C_KVReportDialog::Init(QObject* receiver)
{
    m_receiver = receiver;
    return ShowPopup();
}

void C_KVReportDialog::sendClick()
{
    C_KVAppCenter* centre = GetAppCenter();
    I_KVReportManager* reports = centre ? centre->GetReportManager() : nullptr;
    if (reports && !m_url.isEmpty()) {
        // A failed upload is logged by the manager; the user's request was handled all the same.
        reports->SendLog(m_logFolder, m_url, KVSENDREPORT_MANUAL);
        done(kSent);
    } else if (m_receiver) {
        auto* event = new C_KVCommandEvent(C_KVCommandEvent::kType);
        event->SetCommand(new C_KVCommand(CMD_TOOL_SEND_REPORT));
        QCoreApplication::postEvent(m_receiver, event);
        done(kSent);
    }
}
