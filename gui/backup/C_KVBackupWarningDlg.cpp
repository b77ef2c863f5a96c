/*
 * Builds a fixed-size popup from the account's figures and turns a button or menu entry into a
 * result code through done(). The figures live only as label texts: the constructor writes them,
 * Update rewrites those that may change while the dialog stands, and Figures reads them back. The
 * queue line goes through SetQueue both times, so its wording stays the same.
 */
#include "gui/backup/C_KVBackupWarningDlg.h"

#include "foundation/KVStringUtils.h"
#include "gui/backup/KVBackupSkin.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"

#include <QMenu>

namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 290;

} // namespace

C_KVBackupWarningDlg::C_KVBackupWarningDlg(QWidget* parent, C_KVBackupGUI* gui, unsigned long long quota,
    unsigned long long used, unsigned long long free, unsigned long long queueSize, int queueCount)
    : QDialog(parent)
    , m_gui(gui)
{
    // Has to come before any control is made: it adds the border and background labels, and later
    // siblings stack above earlier ones. Called last, it would cover the text and the buttons.
    kvbackup::SkinPopup(*this, kWidth, kHeight);
    setWindowTitle(tr("Insufficient Space"));
    const C_KVFont normal = kvbackup::Font(QStringLiteral("IDFONT_KVFONT_NORMAL"));

    auto* title = new C_KVLabel(
        tr("Insufficient Space"), kvbackup::Font(QStringLiteral("IDFONT_KVFONT_DIALOGTITLE_FONT")), this);
    title->setGeometry(10, 10, 490, 25);
    m_message = new C_KVLabel(
        tr("There is not enough space in your subscription to backup all the files queued for upload."), normal, this);
    // Inside the dialog: 490 from x 30 would end past its right edge.
    m_message->setGeometry(30, 40, kWidth - 40, 60);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_message->setWordWrap(true);
    m_subscription = new C_KVLabel(tr("Subscription size: ") + SizeToString(quota, KVSIZE_DIGIT_3), normal, this);
    m_subscription->setGeometry(30, 100, 400, 20);
    m_used = new C_KVLabel(tr("Used: ") + SizeToString(used, KVSIZE_DIGIT_3), normal, this);
    m_used->setGeometry(30, 130, 400, 20);
    m_free = new C_KVLabel(tr("Free space: ") + SizeToString(free, KVSIZE_DIGIT_3), normal, this);
    m_free->setGeometry(30, 160, 400, 20);
    m_queue = new C_KVLabel(kvbackup::Font(QStringLiteral("IDFONT_KVFONT_BOLD")), this);
    m_queue->setGeometry(30, 190, 400, 20);
    // Needs m_queue, so it comes after that label is made.
    SetQueue(queueSize, queueCount);

    m_getMore = new C_KVButton(tr("Get more space..."), this);
    m_getMore->setGeometry(20, 250, 180, 20);
    // Positions are fixed rather than laid out, so hiding this button leaves a gap from x 20 to
    // 200 and moves neither of the others.
    m_getMore->setVisible(!kvbackup::Switch(QStringLiteral("HIDE_GET_MORE_SPACE_BUTTON")));
    m_cleanup = new C_KVButton(tr("Cleanup..."), this);
    m_cleanup->setGeometry(210, 250, 120, 20);
    m_remind = new C_KVButton(tr("Remind me later"), this);
    m_remind->setGeometry(340, 250, 140, 20);
    for (QWidget* button :
        { static_cast<QWidget*>(m_getMore), static_cast<QWidget*>(m_cleanup), static_cast<QWidget*>(m_remind) })
        button->setFont(normal.textFont());
    m_menu = new QMenu(this);
    connect(m_menu->addAction(tr("1 day")), &QAction::triggered, this, &C_KVBackupWarningDlg::DayAction);
    connect(m_menu->addAction(tr("1 week")), &QAction::triggered, this, &C_KVBackupWarningDlg::WeekAction);
    connect(m_menu->addAction(tr("1 month")), &QAction::triggered, this, &C_KVBackupWarningDlg::MonthAction);
    // m_remind has no clicked connection: only an entry of this menu gives a reminder result.
    m_remind->setMenu(m_menu);

    connect(m_getMore, &C_KVButton::clicked, this, &C_KVBackupWarningDlg::ButtonGetMoreSpaceClicked);
    connect(m_cleanup, &C_KVButton::clicked, this, &C_KVBackupWarningDlg::ButtonCleanupClicked);
}

// tr() puts the count in place of %n and lets a translation choose the plural form: with count 3
// the untranslated line ends in ", 3 files".
void C_KVBackupWarningDlg::SetQueue(unsigned long long size, int count)
{
    m_queue->setText(
        tr("Upload queue: ") + SizeToString(size, KVSIZE_DIGIT_3) + ", " + tr("%n files", nullptr, int(count)));
}

// The quota is no parameter, so the subscription line keeps the value given to the constructor.
void C_KVBackupWarningDlg::Update(
    unsigned long long queueSize, int queueCount, unsigned long long used, unsigned long long free)
{
    SetQueue(queueSize, queueCount);
    m_used->setText(tr("Used: ") + SizeToString(used, KVSIZE_DIGIT_3));
    m_free->setText(tr("Free Space: ") + SizeToString(free, KVSIZE_DIGIT_3));
}

// Reads the labels themselves, so the text is as of the last Update.
QString C_KVBackupWarningDlg::Figures() const
{
    return QStringList({ m_subscription->text(), m_used->text(), m_free->text(), m_queue->text() }).join('\n');
}

void C_KVBackupWarningDlg::ButtonGetMoreSpaceClicked()
{
    kvbackup::Log(" C_KVBackupWarningDlg::ButtonGetMoreSpaceClicked()");
    // Equals QDialog::Accepted, while closing with Escape gives Rejected, 0; compare the result by
    // number, since the other choices are neither.
    done(1);
}

void C_KVBackupWarningDlg::ButtonCleanupClicked()
{
    kvbackup::Log(" C_KVBackupWarningDlg::ButtonCleanupClicked()");
    done(2);
}

// The three reminder slots return 3, 4 and 5 in menu order; whoever acts on the result relies on
// these numbers, so change both together.
void C_KVBackupWarningDlg::DayAction()
{
    kvbackup::Log(" C_KVBackupWarningDlg::DayAction() Triggered");
    done(3);
}

void C_KVBackupWarningDlg::WeekAction()
{
    kvbackup::Log(" C_KVBackupWarningDlg::WeekAction() Triggered");
    done(4);
}

void C_KVBackupWarningDlg::MonthAction()
{
    kvbackup::Log(" C_KVBackupWarningDlg::MonthAction() Triggered");
    done(5);
}
