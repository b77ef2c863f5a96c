#include "gui/widgets/C_KVMessageBox.h"

#include "foundation/I_KVCentreFolders.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVPanel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>

namespace {

// Room left beside a line before it wraps: a text set whole keeps more of it than an added line.
constexpr int kSetTextReserve = 100;
constexpr int kAddLineReserve = 80;

bool IsWebAddress(const QString& target)
{
    return C_KVLink::IsOpenable(target) && QUrl(target, QUrl::TolerantMode).scheme() != QLatin1String("mailto");
}

} // namespace

C_KVMessageBox::C_KVMessageBox(int width, int margin)
    : QDialog(nullptr)
    , m_width(width)
    , m_margin(margin)
{
    setWindowFlags(Qt::FramelessWindowHint);
    // Closing a pop-up never ends the application, even when it is the last window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setModal(true);
    if (I_KVCentreFolders* folders = GetCentreFolders())
        setWindowTitle(folders->GetAppName());

    m_grid = new QGridLayout(this);
    m_grid->setSpacing(5);
    m_grid->setContentsMargins(margin, margin, margin, margin);
    m_grid->setRowStretch(1, 100);
    m_grid->setColumnMinimumWidth(3, width);
    // A box made larger than its lines keeps its icon beside them, the room on either side.
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(4, 1);

    m_iconLabel = new QLabel(this);
    m_textColumn = new QVBoxLayout();
    m_textColumn->setContentsMargins(margin, margin, margin, margin);
    m_textColumn->setSpacing(0);
    m_buttonRow = new QHBoxLayout();
    m_buttonRow->setSpacing(5);
    m_countdownLabel = new C_KVLabel(this);
    m_countdownLabel->setVisible(false);
    m_grid->addWidget(m_iconLabel, 1, 1, 3, 1, Qt::AlignCenter);
    m_grid->addLayout(m_textColumn, 1, 2, 1, 2, Qt::AlignCenter);
    m_grid->addLayout(m_buttonRow, 2, 2, 1, 2, Qt::AlignCenter);
    m_grid->addWidget(m_countdownLabel, 3, 2, 1, 2, Qt::AlignVCenter | Qt::AlignRight);

    m_background = new C_KVPanel();
    m_background->QWidget::setParent(this);
    m_background->show();
    m_background->lower();
    m_titleLabel = new C_KVLabel(m_background);
    m_titleLabel->setAlignment(Qt::AlignTop);

    m_timer = new QTimer(this);
    m_closeButton = new QPushButton(this);
    m_closeButton->setFlat(true);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->hide();
    m_hasMessageFont = false;

    connect(m_closeButton, &QPushButton::clicked, this, &C_KVMessageBox::on_buttonClick);
    connect(this, &QDialog::rejected, this, &C_KVMessageBox::on_buttonClick);
    connect(m_timer, &QTimer::timeout, this, &C_KVMessageBox::on_Tick);
}

C_KVMessageBox::~C_KVMessageBox()
{
    m_timer->stop();
    // Every part is a child of the box (the title label of the panel); Qt deletes them with it.
}

void C_KVMessageBox::setParent(QWidget* parent)
{
    // Setting a parent replaces the window flags: name the frameless hint again, or the system frame
    // would appear around the skin.
    QWidget::setParent(parent, Qt::Tool | Qt::FramelessWindowHint);
}

void C_KVMessageBox::SetSkin(const QPixmap& skin, const C_KVPanelBorder& border)
{
    m_background->SetSkin(skin, border);
}

void C_KVMessageBox::SetMessageFont(const C_KVFont& font)
{
    m_messageFont = font;
    m_hasMessageFont = true;
}

void C_KVMessageBox::SetTitle(int x, int y, const QString& text, const C_KVFont& font)
{
    m_titleLabel->setText(text);
    m_titleLabel->setFont(font);
    m_titleLabel->setGeometry(x, y, m_titleLabel->getTextWidth(), 50);
}

void C_KVMessageBox::SetIcon(e_KVMessageBoxIcon icon)
{
    QStyle::StandardPixmap which;
    switch (icon) {
    case KVMSGBOX_INFORMATION:
        which = QStyle::SP_MessageBoxInformation;
        break;
    case KVMSGBOX_WARNING:
        which = QStyle::SP_MessageBoxWarning;
        break;
    case KVMSGBOX_CRITICAL:
        which = QStyle::SP_MessageBoxCritical;
        break;
    case KVMSGBOX_QUESTION:
        which = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        m_iconLabel->clear();
        return;
    }
    QStyle* style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_iconLabel->setPixmap(style->standardIcon(which, nullptr, this).pixmap(size, size));
}

C_KVLabel* C_KVMessageBox::PlaceLine(C_KVLabel* label, int reserve)
{
    m_textColumn->addWidget(label, 0);
    label->setMinimumWidth(m_width - 2 * m_margin);
    const int textWidth = label->getTextWidth();
    label->setWordWrap(textWidth >= m_width && textWidth >= width() - reserve);
    // A wrapped line keeps the width it is given, for which its height is worked out when shown.
    if (label->wordWrap())
        label->setFixedWidth(label->minimumWidth());
    label->adjustSize();
    return label;
}

void C_KVMessageBox::SetText(const QString& text, e_KVMessageBoxIcon icon)
{
    CleanText();
    auto* label = new C_KVLabel(text, this);
    if (m_hasMessageFont)
        label->setFont(m_messageFont);
    m_texts.append(PlaceLine(label, kSetTextReserve));
    SetIcon(icon);
}

void C_KVMessageBox::AddText(const QString& text)
{
    m_texts.append(PlaceLine(new C_KVLabel(text, this), kAddLineReserve));
}

void C_KVMessageBox::AddLink(const QString& text, const QString& link)
{
    // A pop-up's link can come from the service's messages: hand the opener web addresses only.
    QString target = link;
    if (!IsWebAddress(link)) {
        target.clear();
        if (C_KVGUICenter* centre = GetGUICenter())
            centre->ReportErr(QStringLiteral("C_KVMessageBox::AddLink() > not a web address, the link opens nothing"));
    }
    auto* line = new C_KVLink(text, target, this);
    PlaceLine(line, kAddLineReserve);
    m_links.append(line);
}

void C_KVMessageBox::EnableTimer(bool on, const QString& text, int seconds)
{
    m_countdownLabel->setVisible(on);
    m_countdown = on;
    m_countdownText = text;
    m_countdownSeconds = seconds;
}

void C_KVMessageBox::EnableMove(bool on, int zoneHeight)
{
    m_move = on;
    m_moveZone = zoneHeight;
}

void C_KVMessageBox::EnableCloseButton(bool on, const QIcon& icon)
{
    m_hasCloseButton = on;
    if (on) {
        m_closeAllowed = true;
        m_closeButton->setIcon(icon);
        m_closeButton->setIconSize(QSize(11, 11));
        m_closeButton->show();
        m_closeButton->raise();
    } else {
        m_closeButton->hide();
    }
}

void C_KVMessageBox::AddButton(const QString& text, int width)
{
    if (isVisible() || m_buttons.size() >= kMaxButtons)
        return;
    auto* button = new C_KVButton();
    m_buttons.append(button);
    button->QWidget::setParent(this);
    button->setText(text);
    button->setFixedSize(width, 25);
    button->setCheckable(true);
    m_buttonRow->addWidget(button, 0);
    QResizeEvent resize(size(), size());
    resizeEvent(&resize);
    connect(button, &QAbstractButton::clicked, this, &C_KVMessageBox::on_buttonClick);
}

int C_KVMessageBox::ShowPopup()
{
    m_running = true;
    const int result = exec();
    m_running = false;
    return result;
}

void C_KVMessageBox::setVisible(bool visible)
{
    // The box's layout works a wrapped line's height out for the width of its cell, wider than the
    // line itself, and would cut its last lines off.
    if (visible) {
        for (C_KVLabel* label : qAsConst(m_texts)) {
            if (label->wordWrap())
                label->setMinimumHeight(label->heightForWidth(label->width()));
        }
    }
    QDialog::setVisible(visible);
}

void C_KVMessageBox::Clean()
{
    CleanButton();
    CleanText();
}

void C_KVMessageBox::CleanButton()
{
    for (C_KVButton* button : qAsConst(m_buttons)) {
        m_buttonRow->removeWidget(button);
        button->hide();
        // The pressed button may still be inside its own clicked() when the answer is given.
        button->deleteLater();
    }
    m_buttons.clear();
}

void C_KVMessageBox::CleanText()
{
    for (C_KVLabel* label : qAsConst(m_texts)) {
        m_textColumn->removeWidget(label);
        delete label;
    }
    m_texts.clear();
    for (C_KVLink* link : qAsConst(m_links)) {
        m_textColumn->removeWidget(link);
        // A link's click may be what is running now.
        link->hide();
        link->deleteLater();
    }
    m_links.clear();
}

void C_KVMessageBox::moveToCenter()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
}

void C_KVMessageBox::Finish(int result)
{
    // Finishing inside the show event would hide the box before its event loop runs, and the loop
    // would then wait for ever: finish once the loop is there.
    if (m_inShowEvent)
        QTimer::singleShot(0, this, [this, result] { done(result); });
    else
        done(result);
}

void C_KVMessageBox::on_buttonClick()
{
    // Finishing with a result of 0 emits rejected() again: leave that connection first.
    disconnect(this, &QDialog::rejected, this, &C_KVMessageBox::on_buttonClick);
    int answer = kClosed;
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i)->isChecked()) {
            answer = i;
            break;
        }
    }
    Clean();
    Finish(answer);
}

void C_KVMessageBox::on_Tick()
{
    --m_secondsLeft;
    if (m_hasMessageFont)
        m_countdownLabel->setFont(m_messageFont);
    if (m_secondsLeft > 0) {
        m_countdownLabel->setText(m_countdownText + QStringLiteral(" %1 s").arg(m_secondsLeft));
    } else {
        m_timer->stop();
        Clean();
        Finish(kTimedOut);
    }
}

void C_KVMessageBox::reject()
{
    if (!m_closeAllowed)
        return;
    // Answered here rather than through the dialog's own reject: that one would finish with 0 first
    // and announce two results.
    on_buttonClick();
}

bool C_KVMessageBox::event(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (m_countdown) {
            m_secondsLeft = m_countdownSeconds + 1;
            m_inShowEvent = true;
            on_Tick();
            m_inShowEvent = false;
            if (m_secondsLeft > 0)
                m_timer->start(m_tickMs);
        }
        moveToCenter();
    } else if (event->type() == QEvent::Hide) {
        if (m_countdown)
            m_timer->stop();
        moveToCenter();
    }
    return QDialog::event(event);
}

void C_KVMessageBox::mousePressEvent(QMouseEvent* event)
{
    if (event->pos().y() < m_moveZone) {
        m_dragging = true;
        m_dragX = event->pos().x();
        m_dragY = event->pos().y();
    } else {
        m_dragging = false;
    }
    QDialog::mousePressEvent(event);
}

void C_KVMessageBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && m_move)
        move(event->globalPos() - QPoint(m_dragX, m_dragY));
    QDialog::mouseMoveEvent(event);
}

void C_KVMessageBox::resizeEvent(QResizeEvent* event)
{
    m_background->resize(size());
    m_closeButton->setGeometry(width() - 20, 5, 15, 15);
    QDialog::resizeEvent(event);
}
