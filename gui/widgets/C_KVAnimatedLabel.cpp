/*
 * Shows still or moving pictures in a label, chosen by state number. Frames are loaded and states
 * defined first; setState then either sets one still frame or copies the state's range into a play
 * list and starts the timer, whose ticks step through that list. Until frames are loaded, setState
 * shows a white 16 by 16 square.
 */
#include "gui/widgets/C_KVAnimatedLabel.h"

C_KVAnimatedLabel::C_KVAnimatedLabel(QWidget* parent)
    : C_KVLabel(parent)
    , m_fallback(16, 16)
{
    m_fallback.fill(Qt::white);
    connect(&m_timer, &QTimer::timeout, this, &C_KVAnimatedLabel::animating);
}

bool C_KVAnimatedLabel::loadBitmap(const QPixmap& strip, int frameWidth)
{
    if (frameWidth <= 0 || strip.width() < frameWidth)
        return false;
    // A strip 70 wide with frames of 16 gives 4 frames, and the last 6 pixels are left out.
    const int count = strip.width() / frameWidth;
    for (int j = 0; j < count; ++j)
        m_frames.insert(j, strip.copy(j * frameWidth, 0, frameWidth, strip.height()));
    m_loaded = true;
    return true;
}

bool C_KVAnimatedLabel::loadBitmaps(const QList<QPixmap>& frames)
{
    if (frames.isEmpty())
        return false;
    for (const QPixmap& frame : frames)
        m_frames.append(frame);
    m_loaded = true;
    return true;
}

bool C_KVAnimatedLabel::defineState(int state, int first, int last, float seconds)
{
    S_KVAnimatedLabelState definition;
    definition.first = first;
    definition.last = last;
    definition.seconds = seconds;
    // A position past the end is clamped, so the state is appended: with two states, 7 becomes 2.
    m_states.insert(qBound(0, state, m_states.size()), definition);
    return true;
}

void C_KVAnimatedLabel::setState(int state)
{
    if (!m_loaded) {
        setPixmap(m_fallback);
        return;
    }
    if (state < 0 || m_states.isEmpty())
        return;
    stopAnimation();
    // Kept even when no such state is defined; getState then reports it while the picture stays as
    // it was.
    m_state = state;
    m_current.clear();
    if (state >= m_states.size())
        return;
    const S_KVAnimatedLabelState& definition = m_states.at(state);
    if (definition.first == definition.last) {
        // A still frame outside the loaded ones leaves the image as it is.
        if (definition.first >= 0 && definition.first < m_frames.size())
            setPixmap(m_frames.at(definition.first));
        return;
    }
    for (int i = definition.first; i <= definition.last; ++i) {
        if (i >= 0 && i < m_frames.size())
            m_current.append(m_frames.at(i));
    }
    // The period is per frame: 0.25 gives a tick every 250 ms, and the first frame appears one
    // tick after the start.
    m_timer.setInterval(static_cast<int>(1000 * definition.seconds));
    startAnimation();
}

void C_KVAnimatedLabel::startAnimation()
{
    if (m_timer.isActive())
        return;
    m_frameIndex = 0;
    m_timer.start();
}

void C_KVAnimatedLabel::stopAnimation()
{
    if (m_timer.isActive())
        m_timer.stop();
}

void C_KVAnimatedLabel::pauseAnimation()
{
    if (m_timer.isActive())
        m_timer.stop();
    else
        m_timer.start();
}

void C_KVAnimatedLabel::animating()
{
    if (m_frameIndex == m_current.size())
        m_frameIndex = 0;
    if (m_frameIndex < m_current.size())
        setPixmap(m_current.at(m_frameIndex));
    ++m_frameIndex;
}
