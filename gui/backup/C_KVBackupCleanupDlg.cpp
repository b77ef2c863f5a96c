/*
 * Runs an online cleanup as a two-step exchange with the Cleanup behaviour. Construction starts
 * the computation, builds the widgets and creates the controller, which calls Waiting when the
 * engine wants a confirmation, Purging as items go and done(0) at the end. UpdateInfos refreshes
 * the pending uploads at every call, but the cleanup figures only once m_validated is set.
 * Confirming sends OkToDelete and leaves the dialog open; cancelling sends Cancel and closes it.
 * The behaviour is looked up again for each request, which is skipped when there is none.
 */
#include "gui/backup/C_KVBackupCleanupDlg.h"

#include "behavior/C_KVBehaviorCleanup.h"
#include "behavior/C_KVBehaviorManager.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupCleanupBehavior.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/I_KVBackupPendingQueue.h"
#include "gui/shell/I_KVBackupSetHolder.h"
#include "gui/widgets/C_KVAnimatedLabel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QProgressBar>

#include <limits>

namespace {

C_KVBehaviorCleanup* Cleanup()
{
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    return manager ? manager->GetBehaviorCleanup() : nullptr;
}

bool Switch(const char* name)
{
    return kvbackup::Switch(QLatin1String(name));
}

C_KVFont Font(const char* id)
{
    return kvbackup::Font(QLatin1String(id));
}

} // namespace

C_KVBackupCleanupDlg::C_KVBackupCleanupDlg(
    QWidget* /*unused*/, C_KVBackupGUI* gui, C_KVBackupSaveRestoPanelBehavior* saveBehavior)
    : QDialog(nullptr)
    , m_gui(gui)
    , m_saveBehavior(saveBehavior)
{
    // The engine pauses backups and starts computing before anything is drawn.
    if (C_KVBehaviorCleanup* cleanup = Cleanup())
        cleanup->Start();
    kvbackup::Log(" C_KVBackupCleanupDlg::C_KVBackupCleanupDlg() > cleanup started");

    kvbackup::SkinPopup(*this, kWidth, kHeight);
    setWindowTitle(tr("Cleanup"));

    // Both switches are read before BuildWidgets, which uses them for the button's first state and
    // the free space line.
    m_disableRemoveWhileScanning = Switch("DISABLE_REMOVE_FROM_BACKUP_BUTTON_WHILE_SCANNING");
    m_maskLimitedInfos = Switch("MASK_LIMITED_INFOS");
    BuildWidgets();

    // Created after the widgets, because its slots end up writing to them, and before UpdateInfos,
    // which reads its sums.
    m_behavior = new C_KVBackupCleanupBehavior(this);
    connect(m_removeButton, &QPushButton::clicked, this, &C_KVBackupCleanupDlg::okClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &C_KVBackupCleanupDlg::cancelClicked);
    UpdateInfos();
}

C_KVBackupCleanupDlg::~C_KVBackupCleanupDlg()
{
    // The controller is given the dialog as a plain pointer, not as its QObject parent, so Qt does
    // not delete it with the dialog.
    if (m_behavior) {
        m_behavior->Shut();
        delete m_behavior;
    }
}

void C_KVBackupCleanupDlg::BuildWidgets()
{
    const C_KVFont normal = Font("IDFONT_KVFONT_NORMAL");
    m_title = new C_KVLabel(tr("Cleanup"), Font("IDFONT_KVFONT_DIALOGTITLE_FONT"), this);
    m_title->setGeometry(10, 10, 100, 25);

    const QStringList paragraphs = {
        tr("Remove files online to free up space, speed up file browsing and improve performance of backup and "
           "restore operation."),
        tr("Check below the amount of space you will free online."),
        tr("To free up more space, go to the \"Backup\" tab, disable the file categories you want to delete or "
           "fine-tune your selection."),
        tr("The disabled or unselected items will be removed from your backup as soon as you click on the "
           "\"Remove from backup\" button below."),
    };
    m_explanation = new C_KVLabel(paragraphs.join("\n\n"), normal, this);
    m_explanation->setWordWrap(true);
    m_explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_explanation->setGeometry(10, 40, 530, 150);

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    // A provisional range: UpdateInfos replaces the maximum with the number of items to delete.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setGeometry(10, 200, 530, 60);

    m_spinner = new C_KVAnimatedLabel(m_progress);
    m_spinner->setGeometry(10, 15, 25, 25);
    m_spinner->loadBitmap(kvbackup::Pixmap(QStringLiteral("IDRSC_anim_footer")), 16);
    m_spinner->defineState(0, 0, 3, 0.2f);
    m_spinner->setState(0);
    m_spinner->startAnimation();

    const QString analysing = Switch("VERSION_PALVEX") ? tr("Checking files") : tr("Analysing files");
    m_selectedValue = AddLine(tr("Selected for cleanup") + " : ", 5, analysing, &m_selectedCaption);
    m_freeValue = AddLine(tr("Total free space after cleanup") + " : ", 20, analysing, &m_freeCaption);
    m_pendingValue = AddLine(tr("Pending backup queue") + " : ", 35, QString(), &m_pendingCaption);

    // The lines are hidden rather than left out, because UpdateInfos writes to their labels
    // without testing for null.
    if (Switch("MASK_BACKUP_REMAINING_LABEL")) {
        m_pendingCaption->hide();
        m_pendingValue->hide();
    }
    if (m_maskLimitedInfos || IsUnlimitedAccount()) {
        m_freeCaption->hide();
        m_freeValue->hide();
    }

    m_removeButton = new C_KVButton(tr("Remove from backup"), this);
    m_removeButton->setGeometry(75, 280, 200, 20);
    m_removeButton->setEnabled(!m_disableRemoveWhileScanning);
    m_cancelButton = new C_KVButton(tr("Cancel"), this);
    m_cancelButton->setGeometry(295, 280, 160, 20);
}

// Both labels are children of the progress bar, so y counts from the bar's top. The value starts
// where the caption ends: a caption 120 pixels wide puts it at x 170.
C_KVLabel* C_KVBackupCleanupDlg::AddLine(const QString& caption, int y, const QString& value, C_KVLabel** captionLabel)
{
    auto* label = new C_KVLabel(caption, Font("IDFONT_KVFONT_NORMAL"), m_progress);
    // Must come before width() is read below, which would otherwise give the label's size before
    // it was fitted to the text.
    label->adjustSize();
    label->move(50, y);
    auto* shown = new C_KVLabel(value, Font("IDFONT_KVFONT_BOLD"), m_progress);
    shown->setGeometry(50 + label->width(), y, 150, 15);
    *captionLabel = label;
    return shown;
}

// Asks two sources in order. The current backup set decides alone when its holder exists;
// otherwise the main panel's figures do, and only once they are known. In both, a quota of the
// largest 64-bit value counts as no quota. With neither source the answer is false, so the free
// space line stays visible unless the mask switch hides it.
bool C_KVBackupCleanupDlg::IsUnlimitedAccount() const
{
    C_KVBackupBehaviorManager* manager = m_gui ? m_gui->GetBehaviorManager() : nullptr;
    if (!manager)
        return false;
    constexpr quint64 kNoQuota = std::numeric_limits<quint64>::max();
    // The Settings tab's controller holds the current backup set once that tab exists.
    if (auto* holder = dynamic_cast<I_KVBackupSetHolder*>(manager->GetBehaviorByType(KVGUITYPE_CONFIG))) {
        const s_KVBackupInfo set = holder->CurrentBackupSet();
        return !set.limited || set.quota == kNoQuota;
    }
    auto* main = dynamic_cast<C_KVBackupMainPanelBehavior*>(manager->GetBehaviorByType(KVGUITYPE_MAIN));
    return main && main->FiguresKnown() && (main->Unlimited() || main->Quota() == kNoQuota);
}

void C_KVBackupCleanupDlg::UpdateInfos()
{
    // A dynamic_cast of a null pointer gives null, so a missing controller takes the else branch.
    if (auto* save = dynamic_cast<I_KVBackupPendingQueue*>(m_saveBehavior)) {
        int count = 0;
        const quint64 size = save->QueueGetPendingSize(count);
        m_pendingValue->setText(SizeToString(size, KVSIZE_DIGIT_3) + ", " + tr("%n files", nullptr, count));
    } else {
        m_pendingValue->setText(QString());
    }

    const ulong32 count = m_behavior ? m_behavior->ComputedCount() : 0;
    const ulong64 size = m_behavior ? m_behavior->ComputedSize() : 0;
    // The bar moves one step per item: 1200 items give a maximum of 1200, and counts beyond the
    // int range are clamped. A count of 0 leaves the range alone, since a minimum and maximum both
    // at 0 turn a QProgressBar into a busy indicator.
    if (count != 0)
        m_progress->setMaximum(int(qMin<ulong32>(count, ulong32(std::numeric_limits<int>::max()))));
    // Until the engine waits for the confirmation the sums may still be partial, so the
    // \"analysing\" texts stay.
    if (!m_validated)
        return;
    if (m_disableRemoveWhileScanning)
        m_removeButton->setEnabled(true);
    m_selectedValue->setText(
        SizeToString(size, KVSIZE_DIGIT_3) + ", " + tr("%n files", nullptr, int(qMin<ulong32>(count, INT_MAX))));
    C_KVBackupBehaviorManager* manager = m_gui ? m_gui->GetBehaviorManager() : nullptr;
    auto* main
        = manager ? dynamic_cast<C_KVBackupMainPanelBehavior*>(manager->GetBehaviorByType(KVGUITYPE_MAIN)) : nullptr;
    // What is free now plus what the cleanup would release: 2 GB free and 1 GB selected add up to
    // 3 GB. Without the main panel's controller the value is left empty.
    m_freeValue->setText(main ? SizeToString(main->Free() + size, KVSIZE_DIGIT_3) : QString());
    if (m_maskLimitedInfos) {
        m_freeCaption->hide();
        m_freeValue->hide();
    }
}

void C_KVBackupCleanupDlg::Waiting()
{
    kvbackup::Log(" C_KVBackupCleanupDlg::Waiting() > the engine waits for the confirmation");
    // Must be set before UpdateInfos, which otherwise returns before writing the totals.
    m_validated = true;
    m_spinner->stopAnimation();
    m_spinner->hide();
    UpdateInfos();
}

void C_KVBackupCleanupDlg::Purging(unsigned long count, unsigned long long /*size*/)
{
    // Capped at the maximum because QProgressBar ignores a value outside its range: with a maximum
    // of 120, a count of 130 would leave the bar where it was instead of filling it.
    m_progress->setValue(int(qMin<unsigned long>(count, ulong32(m_progress->maximum()))));
}

void C_KVBackupCleanupDlg::okClicked()
{
    kvbackup::Log(" C_KVBackupCleanupDlg::okClicked() > user confirms the cleanup");
    // Disabled before the request so that a second click does not confirm again. The dialog stays
    // open to show the deletion until the controller closes it.
    m_removeButton->setEnabled(false);
    if (C_KVBehaviorCleanup* cleanup = Cleanup())
        cleanup->OkToDelete();
}

void C_KVBackupCleanupDlg::cancelClicked()
{
    kvbackup::Log(" C_KVBackupCleanupDlg::cancelClicked() > user cancels the cleanup");
    if (C_KVBehaviorCleanup* cleanup = Cleanup())
        cleanup->Cancel();
    // Calls done() and not reject(), which is overridden to come back here and would recurse
    // without end.
    done(0);
}

void C_KVBackupCleanupDlg::reject()
{
    // QDialog sends both the Escape key and the closing of the window through reject(), so those
    // ways out also tell the engine to cancel.
    cancelClicked();
}
