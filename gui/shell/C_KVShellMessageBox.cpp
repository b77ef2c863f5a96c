/*
 * Assembles a frameless modal box from text and link lines, buttons and an optional countdown,
 * then runs it in ShowPopup and returns how it ended. Content and EnableTimer come before
 * ShowPopup, which sizes the box and starts the ticking. Button clicks and an expired countdown
 * both end the box through done(), since reject() is disabled.
 */
#include "gui/shell/C_KVShellMessageBox.h"

#include "gui/shell/KVShellLinks.h"
#include "gui/widgets/C_KVPanel.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

C_KVShellMessageBox::C_KVShellMessageBox(int width, int margin)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog)
    , m_width(width)
{
    setModal(true);
    m_background = new C_KVPanel(this);
    // The panel lies outside the layout: it is kept beneath its siblings here and stretched over
    // the box in resizeEvent.
    m_background->lower();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(margin, margin, margin, margin);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignTop);
    grid->addWidget(m_icon, 0, 0);
    m_texts = new QVBoxLayout;
    grid->addLayout(m_texts, 0, 1);
    m_countdown = new QLabel(this);
    m_countdown->hide();
    grid->addWidget(m_countdown, 1, 1);
    m_row = new QHBoxLayout;
    // The leading stretch pushes the buttons to the right.
    m_row->addStretch();
    grid->addLayout(m_row, 2, 0, 1, 2);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

void C_KVShellMessageBox::SetSkin(const QPixmap& skin, const C_KVPanelBorder& border)
{
    m_background->SetSkin(skin, border);
}

void C_KVShellMessageBox::SetIcon(int icon)
{
    static const QStyle::StandardPixmap kinds[] = { QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
        QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion };
    // Any other number clears the icon; 1 to 4 map to indexes 0 to 3, so the order of kinds must
    // follow the numbering.
    if (icon < 1 || icon > 4) {
        m_icon->clear();
        return;
    }
    m_icon->setPixmap(QApplication::style()->standardIcon(kinds[icon - 1]).pixmap(32, 32));
}

void C_KVShellMessageBox::SetText(const QString& text, int icon)
{
    // Link lines are in this list too, so SetText removes them along with the old texts; buttons
    // stay.
    qDeleteAll(m_labels);
    m_labels.clear();
    AddText(text);
    SetIcon(icon);
}

void C_KVShellMessageBox::AddText(const QString& text)
{
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setMinimumWidth(m_width);
    // Rich text would collapse a newline into a space.
    label->setText(QString(text).replace('\n', "<br>"));
    m_texts->addWidget(label);
    m_labels << label;
}

void C_KVShellMessageBox::AddLink(const QString& text, const QString& link)
{
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    label->setMinimumWidth(m_width);
    // Both parts are escaped here, unlike in AddText, while the click handler uses the unescaped
    // link it captured.
    label->setText("<a href=\"" + link.toHtmlEscaped() + "\">" + text.trimmed().toHtmlEscaped() + "</a>");
    // The link may come from the service: only a web address is handed on.
    connect(label, &QLabel::linkActivated, this, [link] { KVOpenWebLink(link); });
    m_texts->addWidget(label);
    m_labels << label;
}

void C_KVShellMessageBox::AddButton(const QString& text, int width)
{
    // A fifth button is silently dropped, so the indexes returned run from 0 to 3.
    if (m_buttons.size() >= 4)
        return;
    auto* button = new QPushButton(text, this);
    button->setMinimumWidth(width);
    const int index = m_buttons.size();
    connect(button, &QPushButton::clicked, this, [this, index] { done(index); });
    m_row->addWidget(button);
    m_buttons << button;
}

// Only arms the countdown. With an empty text it still runs, but unseen.
void C_KVShellMessageBox::EnableTimer(bool on, const QString& text, int seconds)
{
    m_countdownText = text;
    m_secondsLeft = on ? seconds : 0;
    m_countdown->setVisible(on && !text.isEmpty());
    if (!on)
        m_timer->stop();
}

int C_KVShellMessageBox::ShowPopup()
{
    // The remaining seconds outlive the call: a box answered with 3 left continues from 3 when
    // shown again, and one that ran out needs EnableTimer first.
    if (m_secondsLeft > 0) {
        m_countdown->setText(m_countdownText + " " + QString::number(m_secondsLeft));
        m_timer->start();
    }
    adjustSize();
    const int result = exec();
    // A button press ends exec() with the timer still running; a later tick would call done(-2) on
    // a closed box.
    m_timer->stop();
    return result;
}

QStringList C_KVShellMessageBox::Texts() const
{
    QStringList texts;
    // Returns the markup as set, with "<br>" for newlines and link lines as anchors.
    for (const QLabel* label : m_labels)
        texts << label->text();
    return texts;
}

void C_KVShellMessageBox::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_background->setGeometry(0, 0, width(), height());
}

void C_KVShellMessageBox::Tick()
{
    // Starting from 5, the label shows 5, 4, 3, 2, 1 and the fifth tick closes the box.
    if (--m_secondsLeft <= 0) {
        done(-2);
        return;
    }
    m_countdown->setText(m_countdownText + " " + QString::number(m_secondsLeft));
}
