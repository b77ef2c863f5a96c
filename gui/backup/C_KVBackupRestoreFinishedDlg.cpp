/*
 * Builds the whole report in the constructor from the figures it is given; nothing is refreshed
 * afterwards. Rows that do not apply are still created, with empty text, so the layout keeps its
 * fixed positions. The folder and log paths are kept only for the two links, whose slots open them
 * through kvrestore::OpenPath.
 */
#include "gui/backup/C_KVBackupRestoreFinishedDlg.h"

#include "gui/backup/C_KVBackupRestorePopup.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLinkLabel.h"

namespace {
const char* const kNormal = "IDFONT_KVFONT_NORMAL";
const char* const kValue = "IDFONT_KVFONT_BOLD_INSTALL";
} // namespace

C_KVBackupRestoreFinishedDlg::C_KVBackupRestoreFinishedDlg(QWidget* parent, C_KVBackupGUI* gui, quint64 doneSize,
    int doneNb, int errorNb, quint64 errorSize, int presentNb, quint64 presentSize, const QString& folder,
    const QString& logFile, bool cancelled)
    : QDialog(parent)
    , m_folder(folder)
    , m_logFile(logFile)
{
    kvrestore::MakePopupFrame(this, gui, 500, 290);
    const QString heading = Heading(cancelled, errorNb);
    setWindowTitle(heading);
    m_title = kvrestore::MakeLabel(heading, "IDFONT_KVFONT_DIALOGTITLE_FONT", this, 10, 10, 490, 25);
    kvrestore::MakeLabel(tr("The selected items have been restored from the backup."), kNormal, this, 10, 60, 490, 20);
    kvrestore::MakeLabel(tr("Restored:"), kNormal, this, 30, 100, 100, 20);
    m_restoredValue
        = kvrestore::MakeLabel(kvrestore::RestoredLine(doneSize, doneNb, errorNb, errorSize, presentNb, presentSize),
            kValue, this, 130, 100, 370, 20);
    // With a count of 0 both labels of the row exist but are blank, so PresentLabel and
    // PresentValue never return null. The error row below works the same way.
    const bool present = presentNb > 0;
    m_presentLabel = kvrestore::MakeLabel(
        present ? tr("Already present") + QStringLiteral(":") : QString(), kNormal, this, 30, 120, 100, 20);
    m_presentValue = kvrestore::MakeLabel(
        present ? kvrestore::FigureLine(presentNb, presentSize) : QString(), kValue, this, 130, 120, 370, 20);
    const bool errors = errorNb > 0;
    m_errorLabel = kvrestore::MakeLabel(errors ? tr("Errors:") : QString(), kNormal, this, 30, 150, 100, 20);
    m_errorValue = kvrestore::MakeLabel(
        errors ? kvrestore::FigureLine(errorNb, errorSize) : QString(), kValue, this, 130, 150, 370, 20);
    m_viewLink = kvrestore::MakeLink(tr("View log file"), this);
    m_viewLink->setGeometry(30, 180, 300, 20);
    m_showFilesLink = kvrestore::MakeLink(tr("Show restored files"), this);
    m_showFilesLink->setGeometry(30, 210, 300, 20);
    // Without a folder there is nothing to open, so the link is hidden as well as disabled; the
    // disabled state is what LabelShowFilesClicked tests.
    if (m_folder.isEmpty()) {
        m_showFilesLink->setEnabled(false);
        m_showFilesLink->hide();
    }
    m_okButton = new C_KVButton(tr("Ok"), this);
    m_okButton->setGeometry(200, 260, 100, 20);
    m_okButton->setDefault(true);

    connect(m_okButton, &QPushButton::clicked, this, &C_KVBackupRestoreFinishedDlg::ButtonOkClicked);
    connect(m_viewLink, &C_KVLabel::clicked, this, &C_KVBackupRestoreFinishedDlg::LabelViewClicked);
    connect(m_showFilesLink, &C_KVLabel::clicked, this, &C_KVBackupRestoreFinishedDlg::LabelShowFilesClicked);
}

QString C_KVBackupRestoreFinishedDlg::Heading(bool cancelled, int errorNb)
{
    // Cancellation wins over the error count: a canceled run with 3 errors reads as canceled.
    // Otherwise 0 errors means completed and 1 or more partially completed; items already present
    // play no part.
    if (cancelled)
        return tr("Restore canceled");
    return errorNb < 1 ? tr("Restore completed") : tr("Restore partially completed");
}

void C_KVBackupRestoreFinishedDlg::ButtonOkClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreFinishedDlg::ButtonOkClicked()"));
    accept();
}

void C_KVBackupRestoreFinishedDlg::LabelViewClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreFinishedDlg::LabelViewClicked()"));
    kvrestore::OpenPath(m_logFile);
}

void C_KVBackupRestoreFinishedDlg::LabelShowFilesClicked()
{
    kvbackup::Log(QStringLiteral(" C_KVBackupRestoreFinishedDlg::LabelShowFilesClicked()"));
    // The slot is public and can be called without a click on the link, so it tests the link
    // itself before opening, which keeps an empty folder from reaching OpenPath.
    if (m_showFilesLink->isEnabled())
        kvrestore::OpenPath(m_folder);
}
