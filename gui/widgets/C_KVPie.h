// The storage pie of the window header: a fill part and a part for other data, clockwise from twelve
// o'clock, and the remaining part whose colours change in four levels as the chart fills up.
#pragma once

#include "gui/widgets/C_KVLabel.h"

class C_KVPie : public C_KVLabel
{
    Q_OBJECT
public:
    C_KVPie(QWidget* parent, int fillPercent, int otherPercent);

    void SetFillColors(const QColor& begin, const QColor& end);
    void SetOtherFillColors(const QColor& begin, const QColor& end);
    // Level 0 takes only the colours; levels 1 to 3 also their lowest value; other levels change nothing.
    void SetRemainColors(int level, int threshold, const QColor& begin, const QColor& end);
    void SetPercent(float fill, float other);
    void setGeometry(int x, int y, int w, int h) override;
    using C_KVLabel::setGeometry;

    float FillPercent() const { return m_fill; }
    float OtherPercent() const { return m_other; }
    int Level(float value) const;
    // The span in sixteenths of a degree of a percentage.
    static int Span(float percent);

private:
    float m_fill;
    float m_other;
    QColor m_fillColors[2] = { QColor(0, 192, 0), QColor(0, 128, 0) };
    QColor m_otherColors[2] = { QColor(192, 255, 192), QColor(128, 192, 128) };
    int m_thresholds[3] = { 25, 50, 75 };
    QColor m_remainColors[4][2]
        = { { QColor(250, 250, 250), QColor(192, 192, 192) }, { QColor(250, 180, 180), QColor(192, 140, 140) },
              { QColor(250, 120, 120), QColor(192, 90, 90) }, { QColor(250, 60, 60), QColor(250, 30, 30) } };
};
