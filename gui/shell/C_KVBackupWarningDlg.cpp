/*
 * Builds a modal box whose figures text is composed from stored numbers, once at construction and
 * again on each Update. A pressed answer closes the box, and the caller learns the choice from the
 * dialog's result code.
 */
#include "gui/shell/C_KVBackupWarningDlg.h"

#include "foundation/KVStringUtils.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

C_KVBackupWarningDlg::C_KVBackupWarningDlg(
    QWidget* parent, C_KVBackupGUI*, quint64 quota, quint64 used, quint64 free, quint64 pendingSize, int pendingCount)
    : QDialog(parent)
    , m_quota(quota)
    , m_used(used)
    , m_free(free)
    , m_pendingSize(pendingSize)
    , m_pendingCount(pendingCount)
{
    setModal(true);
    setObjectName("IDDLG_WARNING_SPACE");
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Your storage space is insufficient."), this);
    column->addWidget(title);
    m_figures = new QLabel(this);
    column->addWidget(m_figures);
    const QStringList answers = { tr("Get more space"), tr("Clean up"), tr("Remind me in a day"),
        tr("Remind me in a week"), tr("Remind me in four weeks") };
    for (int i = 0; i < answers.size(); ++i) {
        auto* button = new QPushButton(answers[i], this);
        // Results start at 1 because 0 is QDialog::Rejected, which Escape yields. The third button
        // has i = 2 and returns 3, so reordering the answers changes what callers receive.
        connect(button, &QPushButton::clicked, this, [this, i] { done(i + 1); });
        column->addWidget(button);
        m_answers << button;
    }
    // Fills the label, which must exist by now; unlike QWidget::show() it does not put the dialog
    // on screen.
    Show();
}

// The quota keeps its constructor value.
void C_KVBackupWarningDlg::Update(quint64 pendingSize, int pendingCount, quint64 used, quint64 free)
{
    m_pendingSize = pendingSize;
    m_pendingCount = pendingCount;
    m_used = used;
    m_free = free;
    Show();
}

QString C_KVBackupWarningDlg::Figures() const
{
    return m_figures->text();
}

void C_KVBackupWarningDlg::Show()
{
    // The three-argument arg() fills %1 to %3 in one pass.
    m_figures->setText(tr("Used: %1 of %2, free: %3\nWaiting to be backed up: %4 files, %5")
                           .arg(IntToStr(m_used), IntToStr(m_quota), IntToStr(m_free))
                           .arg(m_pendingCount)
                           .arg(IntToStr(m_pendingSize)));
}
