/*
 * Builds a popup around a backup tree and fills its summary line from the account behaviour's
 * answer. The constructor does nearly all the work: it places the widgets, hands three of them to
 * a resizer, connects the summary slot and then asks for the account figures. The answer comes
 * back through Update_BackupInfo, which rewrites the label each time the signal arrives. Without a
 * manager or an account behaviour the dialog still opens, but nothing fills the summary.
 */
#include "gui/backup/C_KVBackupBrowseTreeDlg.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorManager.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/widgets/C_KVBackupTree.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVPopupResizer.h"

namespace {

constexpr int kWidth = 680;
constexpr int kHeight = 560;
constexpr int kLinkRight = 660;

} // namespace

C_KVBackupBrowseTreeDlg::C_KVBackupBrowseTreeDlg(QWidget* parent, C_KVBackupGUI* gui)
    : QDialog(parent)
    , m_gui(gui)
{
    kvbackup::Log("C_KVBackupBrowseTreeDlg::C_KVBackupBrowseTreeDlg() > user clic browse backup");
    kvbackup::SkinPopup(*this, kWidth, kHeight);
    setWindowTitle(tr("Files in Backup"));

    m_title
        = new C_KVLabel(tr("Files in Backup"), kvbackup::Font(QStringLiteral("IDFONT_KVFONT_DIALOGTITLE_FONT")), this);
    m_title->setGeometry(10, 10, 300, 20);
    m_info = new C_KVLabel(kvbackup::Font(QStringLiteral("IDFONT_KVFONT_NORMAL")), this);
    m_info->setGeometry(35, 35, 250, 20);

    m_tree = new C_KVBackupTree(this, true);
    m_tree->SetGeometry(20, 60, 640, 440, true);
    m_tree->SetShowVersions(true);

    m_close = new C_KVButton(tr("Close"), this);
    m_close->setGeometry(300, 520, 80, 20);
    m_close->setDefault(true);
    connect(m_close, &C_KVButton::clicked, this, &C_KVBackupBrowseTreeDlg::OkButtonClicked);

    m_help
        = new C_KVLink(tr("How can i restore my files ?"), kvbackup::Text(QStringLiteral("HELP_SHOW_SAVED_FILES_LINK")),
            kvbackup::Font(QStringLiteral("IDFONT_KVFONT_LINK")), this);
    m_help->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width is measured first so that the link can end at a fixed x: a text 150 pixels wide
    // starts at 510 and ends at 660, the tree's right edge (20 + 640).
    const int width = m_help->getTextWidth();
    m_help->setGeometry(kLinkRight - width, 20, width, 20);
    m_help->setVisible(!kvbackup::Switch(QStringLiteral("HIDE_LINKS")));

    C_KVPopupResizer* resizer = kvbackup::ResizablePopup(*this);
    resizer->Follow(m_tree, C_KVPopupResizer::KVANCHOR_GROW);
    resizer->Follow(m_close, C_KVPopupResizer::KVANCHOR_BOTTOM_CENTRE);
    resizer->Follow(m_help, C_KVPopupResizer::KVANCHOR_RIGHT);

    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    if (C_KVBehaviorAccountInfo* account = manager ? manager->GetBehaviorAccountInfo() : nullptr) {
        // Connected before the request, so that an answer given during the call itself is not
        // missed.
        connect(
            account, &C_KVBehaviorAccountInfo::Update_BackupInfo, this, &C_KVBackupBrowseTreeDlg::Update_BackupInfo);
        account->AskAccountInfo();
    }
}

void C_KVBackupBrowseTreeDlg::OkButtonClicked()
{
    done(1);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the slot takes the record as the queued signal hands it
void C_KVBackupBrowseTreeDlg::Update_BackupInfo(s_KVBackupInfo info)
{
    // A negative count is shown as 0 files; the number passed to tr also picks the plural form.
    m_info->setText(tr("%n files", nullptr, qMax(0, info.nbFiles)) + ", " + SizeToString(info.used, KVSIZE_DIGIT_3));
}
