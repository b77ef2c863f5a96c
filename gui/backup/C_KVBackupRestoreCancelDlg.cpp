/*
 * Shows how far a restore has got and gives back the user's choice as the dialog result. The
 * constructor builds fixed rows with empty value labels, then calls UpdateData, which writes the
 * figures and can be called again later with new ones. The dialog does not stop the restore
 * itself: its two buttons only close it with kStop or kContinue, and acting on that number is left
 * to the caller.
 */
#include "gui/backup/C_KVBackupRestoreCancelDlg.h"

#include "gui/backup/C_KVBackupRestorePopup.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLinkLabel.h"

namespace {
// Font ids: captions use the first, figures the second.
const char* const kNormal = "IDFONT_KVFONT_NORMAL";
const char* const kValue = "IDFONT_KVFONT_BOLD_INSTALL";
} // namespace

C_KVBackupRestoreCancelDlg::C_KVBackupRestoreCancelDlg(QWidget* parent, C_KVBackupGUI* gui, quint64 doneSize,
    int doneNb, quint64 remainingSize, int remainingNb, int errorNb, quint64 errorSize, int presentNb,
    quint64 presentSize, const QString& logFile)
    : QDialog(parent)
    , m_logFile(logFile)
{
    kvrestore::MakePopupFrame(this, gui, 500, 290);
    setWindowTitle(tr("Cancel Restore"));
    kvrestore::MakeLabel(tr("Stop the restore ?"), "IDFONT_KVFONT_DIALOGTITLE_FONT", this, 10, 10, 490, 25);
    kvrestore::MakeLabel(tr("Some or all the selected items have not been restored."), kNormal, this, 10, 60, 490, 20);
    kvrestore::MakeLabel(tr("Restored:"), kNormal, this, 30, 100, 100, 20);
    m_restoredValue = kvrestore::MakeLabel(QString(), kValue, this, 130, 100, 370, 20);
    kvrestore::MakeLabel(tr("Remaining:"), kNormal, this, 30, 130, 100, 20);
    m_remainingValue = kvrestore::MakeLabel(QString(), kValue, this, 130, 130, 370, 20);
    // This row and the error row start with empty captions and get their text only from a count
    // above 0. Their places stay reserved, so the link at 220 and the buttons at 250 do not move.
    m_presentLabel = kvrestore::MakeLabel(QString(), kNormal, this, 30, 160, 100, 20);
    m_presentValue = kvrestore::MakeLabel(QString(), kValue, this, 130, 160, 370, 20);
    m_errorLabel = kvrestore::MakeLabel(QString(), kNormal, this, 30, 190, 100, 20);
    m_errorValue = kvrestore::MakeLabel(QString(), kValue, this, 130, 190, 370, 20);
    m_viewLink = kvrestore::MakeLink(tr("View log file"), this);
    m_viewLink->setGeometry(30, 220, 300, 20);
    m_stopButton = new C_KVButton(tr("Stop now"), this);
    m_stopButton->setGeometry(50, 250, 150, 20);
    m_continueButton = new C_KVButton(tr("Continue to restore"), this);
    m_continueButton->setGeometry(300, 250, 150, 20);

    connect(m_stopButton, &QPushButton::clicked, this, &C_KVBackupRestoreCancelDlg::ButtonStopClicked);
    connect(m_continueButton, &QPushButton::clicked, this, &C_KVBackupRestoreCancelDlg::ButtonContinueClicked);
    connect(m_viewLink, &C_KVLabel::clicked, this, &C_KVBackupRestoreCancelDlg::LabelViewClicked);
    connect(m_viewLink, &C_KVLabel::mouse_moved, this, &C_KVBackupRestoreCancelDlg::LabelViewCursor);
    // Has to follow the creation of the labels, because UpdateData writes to them without testing
    // the pointers.
    UpdateData(doneSize, doneNb, remainingSize, remainingNb, errorNb, errorSize, presentNb, presentSize);
}

void C_KVBackupRestoreCancelDlg::UpdateData(quint64 doneSize, int doneNb, quint64 remainingSize, int remainingNb,
    int errorNb, quint64 errorSize, int presentNb, quint64 presentSize)
{
    m_restoredValue->setText(kvrestore::RestoredLine(doneSize, doneNb, errorNb, errorSize, presentNb, presentSize));
    // A negative count is shown as 0, so -2 becomes 0; the size is unsigned and is passed on as it
    // is.
    m_remainingValue->setText(kvrestore::FigureLine(qMax(remainingNb, 0), remainingSize));
    if (presentNb > 0) {
        m_presentLabel->setText(tr("Already present") + QStringLiteral(":"));
        m_presentValue->setText(kvrestore::FigureLine(presentNb, presentSize));
    }
    if (errorNb > 0) {
        m_errorLabel->setText(tr("Errors:"));
        m_errorValue->setText(kvrestore::FigureLine(errorNb, errorSize));
    }
}

void C_KVBackupRestoreCancelDlg::ButtonStopClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreCancelDlg::ButtonStopClicked()"));
    done(kStop);
}

void C_KVBackupRestoreCancelDlg::ButtonContinueClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreCancelDlg::ButtonContinueClicked()"));
    // Gives 2, so that a click here can be told from Escape, which gives 0.
    done(kContinue);
}

// Opens the log without calling done, so the question stays on screen and still needs an answer.
void C_KVBackupRestoreCancelDlg::LabelViewClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreCancelDlg::LabelViewClicked()"));
    kvrestore::OpenPath(m_logFile);
}

void C_KVBackupRestoreCancelDlg::LabelViewCursor() { }
