// A label that cycles frames by state: the frames are cut from one film strip or given as a list, and
// each state shows a range of them one after the other at its own period (the footer's activity icon).
#pragma once

#include "gui/widgets/C_KVLabel.h"

#include <QPixmap>
#include <QTimer>
#include <QVector>

class C_KVAnimatedLabel : public C_KVLabel
{
    Q_OBJECT
public:
    struct S_KVAnimatedLabelState {
        int first = 0;
        // Inclusive.
        int last = 0;
        float seconds = 0;
    };

    explicit C_KVAnimatedLabel(QWidget* parent = nullptr);

    // Frames of frameWidth cut from the strip go before the frames loaded earlier; pixels right of the
    // last whole frame are ignored. False when no whole frame fits.
    bool loadBitmap(const QPixmap& strip, int frameWidth);
    bool loadBitmaps(const QList<QPixmap>& frames);
    // Inserts at position state: the definitions from there on move up by one.
    bool defineState(int state, int first, int last, float seconds);
    void setState(int state);
    int getState() const { return m_state; }
    void startAnimation();
    void stopAnimation();
    // Stops a running animation, or resumes a stopped one at the frame where it stopped.
    void pauseAnimation();

    bool IsAnimating() const { return m_timer.isActive(); }
    int FrameCount() const { return m_frames.size(); }
    int Interval() const { return m_timer.interval(); }
    const QVector<QPixmap>& Frames() const { return m_frames; }

private slots:
    void animating();

private:
    int m_state = 0;
    int m_frameIndex = 0;
    bool m_loaded = false;
    QTimer m_timer;
    QVector<S_KVAnimatedLabelState> m_states;
    QVector<QPixmap> m_frames;
    QVector<QPixmap> m_current;
    QPixmap m_fallback;
};
