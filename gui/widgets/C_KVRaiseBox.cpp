/*
 * Shows short notices in small windows stacked upwards from the bottom right of the primary
 * screen. Start() builds a fixed list of boxes from the shared static settings, and AddBox()
 * reuses the lowest hidden one. A box rises, waits, sinks and is hidden again. While it moves,
 * each paint queues a Step(), which resizes the window and asks for the next paint; between the
 * two movements m_waitTimer runs, and on_Tick() starts the sinking.
 */
#include "gui/widgets/C_KVRaiseBox.h"

#include "foundation/KVShims.h"
#include "gui/widgets/C_KVPanel.h"
#include "gui/widgets/C_KVSteadyClock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

// The configuration before any call, and again after Shut().
const QSize kInitialSize(150, 75);
constexpr int kInitialHeightSpeed = 75;
// At speed 0 a box has its full extent in that direction from the start.
constexpr int kInitialWidthSpeed = 0;
constexpr int kInitialWait = 2000;
constexpr int kInitialSlots = 4;
// The extents a rising box starts from when it grows that way.
constexpr double kStartWidth = 34;
constexpr double kStartHeight = 17;
// A sinking box no higher than this is gone.
constexpr double kGoneHeight = 5;
constexpr int kParkedOffset = 5000;

// Pixels moved in the time elapsed at a speed in pixels per second.
double Travel(qint64 elapsed, int speed)
{
    // 40 ms at a speed of 75 give 3 pixels.
    return static_cast<float>(elapsed * speed) / 1000.0f;
}

} // namespace

QSize C_KVRaiseBox::m_size = kInitialSize;
int C_KVRaiseBox::m_currentHeightSpeed = kInitialHeightSpeed;
int C_KVRaiseBox::m_currentWidthSpeed = kInitialWidthSpeed;
int C_KVRaiseBox::m_wait = kInitialWait;
int C_KVRaiseBox::m_maxRaiseBox = kInitialSlots;
QPixmap* C_KVRaiseBox::m_bkSkin = nullptr;
C_KVPanelBorder C_KVRaiseBox::m_bkBorder;
QVector<C_KVRaiseBox*> C_KVRaiseBox::m_RaiseBoxList;
QWidget* C_KVRaiseBox::m_parent = nullptr;
bool C_KVRaiseBox::m_start = false;
C_KVRaiseBox::ClockMaker C_KVRaiseBox::m_clockMaker;
QColor C_KVRaiseBox::FontColor(QStringLiteral("#FFFFFF"));
int C_KVRaiseBox::TEXT_MARGIN_Y_UP = 25;

C_KVRaiseBox::C_KVRaiseBox()
    : QWidget(nullptr, Qt::Tool)
{
    setWindowModality(Qt::NonModal);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The maker is asked only here, so one set after Start() reaches only boxes built later.
    m_clock = m_clockMaker ? m_clockMaker() : std::make_unique<C_KVSteadyClock>();
    m_label = new QLabel();
    m_background = new C_KVPanel();
    m_background->QWidget::setParent(this);
    m_waitTimer = new QTimer();
    connect(m_waitTimer, &QTimer::timeout, this, &C_KVRaiseBox::on_Tick);
    // The skin is shared by all boxes and belongs to the class; Shut() deletes it.
    if (!m_bkSkin) {
        m_bkSkin = new QPixmap(1, 1);
        m_bkSkin->fill(Qt::white);
    }
    m_background->SetSkin(*m_bkSkin, m_bkBorder);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::RichText);
    // Becomes a child after the background and therefore lies above it.
    m_label->setParent(this);
    m_label->setAlignment(Qt::AlignCenter | Qt::AlignLeft);
    m_label->move(15, TEXT_MARGIN_Y_UP);
}

C_KVRaiseBox::~C_KVRaiseBox()
{
    // The timer has no parent, so it is deleted by hand; the label and the background go with the
    // box as its children.
    delete m_waitTimer;
}

void C_KVRaiseBox::SetSize(int width, int height)
{
    if (!m_start)
        m_size = QSize(width, height);
}

void C_KVRaiseBox::SetSpeed(int vertical, int horizontal)
{
    if (m_start)
        return;
    m_currentHeightSpeed = vertical;
    m_currentWidthSpeed = horizontal;
}

void C_KVRaiseBox::SetWait(int milliseconds)
{
    if (!m_start)
        m_wait = milliseconds;
}

void C_KVRaiseBox::SetMaxRaiseBox(int count)
{
    if (!m_start)
        m_maxRaiseBox = count;
}

void C_KVRaiseBox::SetSkin(const QPixmap& skin, const C_KVPanelBorder& border)
{
    // Boxes take the skin in their constructor, so a later change would not reach those already
    // built.
    if (m_start)
        return;
    delete m_bkSkin;
    m_bkSkin = new QPixmap(skin);
    m_bkBorder = border;
}

void C_KVRaiseBox::SetClockMaker(ClockMaker maker)
{
    m_clockMaker = std::move(maker);
}

void C_KVRaiseBox::Start()
{
    if (m_start)
        return;
    m_start = true;
    // A count of 0 or less gives an empty list, and AddBox() then shows nothing.
    m_RaiseBoxList = QVector<C_KVRaiseBox*>(qMax(0, m_maxRaiseBox), nullptr);
    for (int i = m_RaiseBoxList.size() - 1; i >= 0; --i)
        m_RaiseBoxList[i] = new C_KVRaiseBox();
}

// Deletes the boxes even while they are shown. The clock maker, the font colour and the top text
// margin keep their values.
void C_KVRaiseBox::Shut()
{
    qDeleteAll(m_RaiseBoxList);
    m_RaiseBoxList.clear();
    delete m_bkSkin;
    m_bkSkin = nullptr;
    m_bkBorder = C_KVPanelBorder();
    m_size = kInitialSize;
    m_currentHeightSpeed = kInitialHeightSpeed;
    m_currentWidthSpeed = kInitialWidthSpeed;
    m_wait = kInitialWait;
    m_maxRaiseBox = kInitialSlots;
    m_parent = nullptr;
    m_start = false;
}

void C_KVRaiseBox::AddBox(const QString& text)
{
    if (!m_start)
        return;
    int slot = -1;
    for (int i = 0; i < m_RaiseBoxList.size(); ++i) {
        if (!m_RaiseBoxList.at(i) || m_RaiseBoxList.at(i)->m_state == Hidden) {
            slot = i;
            break;
        }
    }
    // With every slot in use the notice is dropped, not queued.
    if (slot < 0)
        return;
    if (!m_RaiseBoxList.at(slot))
        m_RaiseBoxList[slot] = new C_KVRaiseBox();
    C_KVRaiseBox* box = m_RaiseBoxList.at(slot);

    // With a height of 75, slot 2 stands 150 pixels above the bottom.
    box->m_offset = slot * m_size.height();
    // The panel and the label get their full size at once; the growing window only uncovers more
    // of them.
    box->m_background->QWidget::resize(m_size);
    // The notice is shown as rich text: its own characters must not become markup.
    box->m_label->setText(QStringLiteral("<font color=\"") + FontColor.name() + QStringLiteral("\" size=2><b>")
        + text.toHtmlEscaped() + QStringLiteral("</b></font>"));
    // Leaves 15 pixels at the left, right and bottom: a box of 150 x 75 has a label of 120 x 35.
    box->m_label->QWidget::resize(m_size.width() - 30, m_size.height() - TEXT_MARGIN_Y_UP - 15);
    box->m_state = Rising;
    // With the initial speeds a box starts at 150 x 17 and grows in height only.
    box->m_current = QSizeF(m_currentWidthSpeed > 0 ? kStartWidth : m_size.width(),
        m_currentHeightSpeed > 0 ? kStartHeight : m_size.height());
    // Without this the first step would count the time since the clock was last used.
    box->m_clock->restart();
    box->move(0, 0);
    box->resize(box->m_current);
    box->show();
}

void C_KVRaiseBox::WaitForEndBox()
{
    bool busy = true;
    while (busy) {
        busy = false;
        for (const C_KVRaiseBox* box : qAsConst(m_RaiseBoxList))
            busy = busy || (box && box->m_state != Hidden);
        // The caller is held here, but paints, queued steps and wait timers must go on, or no box
        // would ever become hidden.
        QCoreApplication::processEvents();
        Sleep(50);
    }
}

void C_KVRaiseBox::resize(int width, int height)
{
    QWidget::resize(width, height);
}

void C_KVRaiseBox::resize(const QSize& size)
{
    resize(size.width(), size.height());
}

void C_KVRaiseBox::resize(const QSizeF& size)
{
    // Only the window gets whole pixels; m_current keeps the fraction, so small steps add up:
    // heights of 17, 17.75 and 18.5 show as 17, 17 and 18.
    resize(static_cast<int>(size.width()), static_cast<int>(size.height()));
}

void C_KVRaiseBox::setParent(QWidget* parent)
{
    m_parent = parent;
    // The flags are given again because setParent() without them would turn the box into a plain
    // child widget.
    QWidget::setParent(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

void C_KVRaiseBox::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Each paint of a moving box brings the next step; the step itself moves and resizes the window,
    // which is not done from inside a paint.
    if ((m_state == Rising || m_state == Sinking) && !m_stepQueued) {
        // Several paints may come before the step runs; the flag lets them queue only one.
        m_stepQueued = true;
        // The box is the timer's context, so a box deleted in the meantime takes no step.
        QTimer::singleShot(0, this, &C_KVRaiseBox::Step);
    }
}

void C_KVRaiseBox::Place()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize area = screen->availableGeometry().size();
    // Tied to the bottom right, so growth moves the top edge up: in an area of 1920 x 1040, a box
    // of 150 x 75 with offset 75 goes to (1770, 890).
    move(static_cast<int>(area.width() - m_current.width()),
        static_cast<int>((area.height() - m_offset) - m_current.height()));
}

void C_KVRaiseBox::Step()
{
    // Cleared first, so that the paint this step asks for can queue the next one.
    m_stepQueued = false;
    // The clock gives the time since the last step, so the speed does not depend on how often the
    // box is painted. A step that finds the box waiting or hidden does nothing.
    if (m_state == Rising)
        Rise(m_clock->restart());
    else if (m_state == Sinking)
        Sink(m_clock->restart());
}

void C_KVRaiseBox::Rise(qint64 elapsed)
{
    const double fullWidth = m_size.width(), fullHeight = m_size.height();
    const double newWidth = m_current.width() + Travel(elapsed, m_currentWidthSpeed);
    const double newHeight = m_current.height() + Travel(elapsed, m_currentHeightSpeed);
    // The wait begins only once both extents are full; until then the one that is done is held at
    // its limit. From 17 to 75 at a speed of 75 the rise takes about 0.77 seconds.
    if (newWidth >= fullWidth) {
        m_current.setWidth(fullWidth);
        if (newHeight >= fullHeight) {
            m_current = QSizeF(fullWidth, fullHeight);
            m_waitTimer->start(m_wait);
            m_state = Waiting;
        } else {
            m_current.setHeight(newHeight);
        }
    } else {
        m_current.setHeight(newHeight >= fullHeight ? fullHeight : newHeight);
        m_current.setWidth(newWidth);
    }
    resize(m_current);
    Place();
    update();
}

void C_KVRaiseBox::on_Tick()
{
    m_state = Sinking;
    // The timer repeats, so left running it would set even a hidden box to sinking again and block
    // its slot.
    m_waitTimer->stop();
    // Otherwise the wait would count as movement: 2000 ms at 75 are 150 pixels, and a box 75 high
    // would vanish in one step.
    m_clock->restart();
    update();
}

void C_KVRaiseBox::Sink(qint64 elapsed)
{
    const double widthStep = -Travel(elapsed, m_currentWidthSpeed);
    double heightStep = 0;
    double offsetStep = 0;
    // A box above the lowest slot first slides down to the bottom, then shrinks.
    if (m_offset > 0)
        offsetStep = -Travel(elapsed, m_currentHeightSpeed);
    else
        heightStep = -Travel(elapsed, m_currentHeightSpeed);
    // The offset is a whole number, so each step cuts the fraction: 75 less 0.75 becomes 74.
    m_offset = static_cast<int>(m_offset + offsetStep);
    double newWidth = m_current.width() + widthStep;
    double newHeight = m_current.height() + heightStep;
    // A direction is finished when its extent is used up or its speed is 0, and the box is hidden
    // once both are. With a horizontal speed of 0 the height alone decides.
    if (newWidth <= 0 || m_currentWidthSpeed <= 0) {
        if (newHeight <= 0 || m_currentHeightSpeed <= 0) {
            m_state = Hidden;
            hide();
        } else if (newWidth <= 0) {
            newWidth = 0;
        }
    } else if (newHeight <= 0) {
        newHeight = 0;
    }
    m_current = QSizeF(newWidth, newHeight);
    resize(m_current);
    // A box 75 high sinking at 75 pixels per second gets here after about 0.93 seconds, before its
    // height reaches 0.
    if (m_current.height() > kGoneHeight) {
        Place();
        update();
    } else {
        m_current.setHeight(0);
        m_offset = kParkedOffset;
        // Frees the slot for AddBox() and lets WaitForEndBox() finish.
        m_state = Hidden;
        hide();
    }
}
