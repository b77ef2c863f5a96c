/*
 * Keeps a time-based fade level and hands it to the style with each paint. Entering or leaving
 * restarts a clock and a timer; each tick of fade() turns the elapsed time into a change of
 * m_option->alpha and repaints, and the timer stops at either end. Painting runs FillOption and
 * then DrawOption, so a subclass can add its own state flags between the two. The option object
 * outlives a single paint because it carries the level.
 */
#include "gui/widgets/C_KVButton.h"

#include "gui/widgets/C_KVSteadyClock.h"
#include "gui/widgets/C_KVStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kFadeIntervalMs = 30;
constexpr int kFadeStep = 20;
} // namespace

C_KVButton::C_KVButton(QWidget* parent)
    : QPushButton(parent)
{
    initButton();
}

C_KVButton::C_KVButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    initButton();
}

C_KVButton::C_KVButton(const QPixmap& pixmap, const QString& text, QWidget* parent)
    : QPushButton(QIcon(pixmap), text, parent)
{
    setIconSize(pixmap.size());
    initButton();
}

C_KVButton::~C_KVButton()
{
    shutButton();
}

// Each constructor ends here, since the event handlers use the option, the timer and the clock
// without a null test.
void C_KVButton::initButton()
{
    m_option = std::make_unique<C_KVStyleOptionButton>();
    m_fadeTimer = new QTimer(this);
    m_fadeTimer->setInterval(kFadeIntervalMs);
    connect(m_fadeTimer, &QTimer::timeout, this, &C_KVButton::fade);
    m_fadeClock = std::make_unique<C_KVSteadyClock>();
    m_mouseOver = false;
    m_fadingOut = false;
    m_option->alpha = 0;
}

void C_KVButton::shutButton()
{
    m_fadeClock.reset();
    delete m_fadeTimer;
    m_fadeTimer = nullptr;
    m_option.reset();
}

void C_KVButton::SetFadeClock(std::unique_ptr<I_KVElapsedClock> clock)
{
    // Null is ignored because the fade code calls the clock without testing it.
    if (clock)
        m_fadeClock = std::move(clock);
}

bool C_KVButton::IsFading() const
{
    return m_fadeTimer && m_fadeTimer->isActive();
}

void C_KVButton::SetIconPos(const QPoint& pos)
{
    // (0, 0) lets the style centre the icon: it is never stored.
    if (!pos.isNull())
        m_iconPos = pos;
}

void C_KVButton::SetTextRect(const QRect& rect)
{
    // A rectangle of zero width and height is null whatever its position, and leaves the stored
    // one as it was.
    if (!rect.isNull())
        m_textRect = rect;
}

// Measured with the faces the skin style paints the label with, the wider of the two.
int C_KVButton::getTextWidth() const
{
    const auto* skin = qobject_cast<const C_KVStyle*>(style());
    if (!skin)
        return QFontMetrics(font()).horizontalAdvance(text());
    return qMax(QFontMetrics(skin->PushButtonFace(this, false)).horizontalAdvance(text()),
        QFontMetrics(skin->PushButtonFace(this, true)).horizontalAdvance(text()));
}

void C_KVButton::enterEvent(QEvent* event)
{
    // A fade-in always starts from the normal image, also over a running fade-out.
    m_mouseOver = true;
    m_fadingOut = false;
    m_option->alpha = 0;
    // Drops the idle time: after 3000 ms without a fade the first tick would otherwise add 100 *
    // 20 and jump to full.
    m_fadeClock->restart();
    m_fadeTimer->start();
    repaint();
    QPushButton::enterEvent(event);
    emit EnterButton();
}

void C_KVButton::leaveEvent(QEvent* event)
{
    // The fade-out starts from the level reached.
    m_mouseOver = false;
    m_fadingOut = true;
    m_fadeClock->restart();
    m_fadeTimer->start();
    repaint();
    QPushButton::leaveEvent(event);
    emit LeaveButton();
}

void C_KVButton::fade()
{
    const qint64 elapsed = m_fadeClock->restart();
    // Whole intervals count: 95 ms gives 3 * 20 = 60, 29 ms gives 0, and the remainder is lost
    // because the clock has restarted. At one interval per tick, 0 to 255 takes 13 ticks.
    const int step = int(elapsed / kFadeIntervalMs) * kFadeStep;
    int& alpha = m_option->alpha;
    if (m_mouseOver) {
        if (alpha >= 255) {
            m_fadeTimer->stop();
        } else {
            alpha += step;
            if (alpha > 255) {
                alpha = 255;
                m_fadeTimer->stop();
            }
        }
    } else {
        if (alpha > 0) {
            alpha -= step;
            // Reaching exactly 0 leaves the timer running; the next tick stops it and clears the
            // fading-out mark. From 40 the level goes 20, 0, then stops.
            if (alpha >= 0) {
                repaint();
                return;
            }
            alpha = 0;
        }
        m_fadeTimer->stop();
        m_fadingOut = false;
    }
    repaint();
}

void C_KVButton::FillOption(QStyle::State state)
{
    m_option->initFrom(this);
    // Replaces the flags that initFrom set, so enabled and mouse-over have to be added again
    // below.
    m_option->state = state;
    if (isEnabled())
        m_option->state |= QStyle::State_Enabled;
    if (m_mouseOver)
        m_option->state |= QStyle::State_MouseOver;
    // The skin style reads ReadOnly as the fading-out mark.
    if (m_fadingOut)
        m_option->state |= QStyle::State_ReadOnly;
    m_option->features = QStyleOptionButton::None;
    if (isDefault())
        m_option->features |= QStyleOptionButton::DefaultButton;
    m_option->text = text();
    m_option->icon = icon();
    m_option->iconSize = iconSize();
}

void C_KVButton::DrawOption()
{
    // The painter opens on the widget itself, so this belongs inside a paint event.
    QPainter painter(this);
    style()->drawControl(QStyle::CE_PushButton, m_option.get(), &painter, this);
}

void C_KVButton::paintEvent(QPaintEvent*)
{
    FillOption(isDown() ? QStyle::State_Sunken : QStyle::State_Raised);
    DrawOption();
}
