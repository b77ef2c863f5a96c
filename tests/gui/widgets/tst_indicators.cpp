/*
 * Checks the two drawn gauges, the pie and the progress bar, by what they report and by the
 * colours they paint. Values go in through the setters; the results come back through getters or
 * as pixels read from the pie's pixmap and from grabs of the bar. For both gauges the number tests
 * come first, so a wrong colour in the drawing tests can be told from wrong clamping. In the
 * painting tests, geometry, images and maximum are set before the values that depend on them.
 */
#include "KVWidgetShots.h"
#include "gui/widgets/C_KVPie.h"
#include "gui/widgets/C_KVProgressBar.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Reads the pixmap the pie has set on itself, not a grab of the widget, so x and y are pixmap
// pixels and the area outside the circle keeps its transparency.
QColor PieAt(C_KVPie& pie, int x, int y)
{
    return pie.pixmap(Qt::ReturnByValue).toImage().pixelColor(x, y);
}

} // namespace

TEST(KVPie, SpansLevelsAndClamping)
{
    // Both shares are out of range on purpose: 150 is cut to 100 and -3 is raised to 0 in the
    // constructor already, before any SetPercent.
    C_KVPie pie(nullptr, 150, -3);
    EXPECT_EQ(pie.FillPercent(), 100.0f);
    EXPECT_EQ(pie.OtherPercent(), 0.0f);
    // Spans are in sixteenths of a degree, the unit QPainter uses for pies, so a full circle is
    // 5760 and one percent is 57.6. That gives 60 * 57.6 = 3456, and 33.3 * 57.6 = 1918.08, which
    // becomes 1918.
    EXPECT_EQ(C_KVPie::Span(60), 3456);
    EXPECT_EQ(C_KVPie::Span(33.3f), 1918);

    struct Case {
        float value;
        int level;
    };
    // A threshold belongs to the level it opens: 24.9 is still level 0 and 25 is already level 1.
    for (const Case c : { Case { 0, 0 }, Case { 24.9f, 0 }, Case { 25, 1 }, Case { 50, 2 }, Case { 74, 2 },
             Case { 75, 3 }, Case { 100, 3 } })
        EXPECT_EQ(pie.Level(c.value), c.level) << c.value;
    // The header's thresholds; a threshold given to level 0 or an unknown level changes nothing.
    pie.SetRemainColors(0, 60, Qt::white, Qt::white);
    pie.SetRemainColors(1, 80, Qt::yellow, Qt::yellow);
    pie.SetRemainColors(2, 88, Qt::red, Qt::red);
    pie.SetRemainColors(3, 93, Qt::black, Qt::black);
    pie.SetRemainColors(4, 10, Qt::blue, Qt::blue);
    for (const Case c : { Case { 0, 0 }, Case { 79, 0 }, Case { 80, 1 }, Case { 88, 2 }, Case { 93, 3 } })
        EXPECT_EQ(pie.Level(c.value), c.level) << c.value;
}

TEST(KVPie, DrawsClockwiseFromTwelveOClock)
{
    QWidget window;
    window.resize(200, 80);
    C_KVPie pie(&window, 0, 0);
    pie.setGeometry(10, 10, 50, 50);
    const QColor fill(0, 200, 0), other(0, 0, 220), remain(240, 240, 240);
    pie.SetFillColors(fill, fill);
    pie.SetOtherFillColors(other, other);
    pie.SetRemainColors(0, 0, remain, remain);
    pie.SetRemainColors(1, 25, remain, remain);
    pie.SetRemainColors(2, 50, remain, remain);
    pie.SetRemainColors(3, 75, Qt::red, Qt::red);

    struct Case {
        // With the pie 50 wide and its centre near (25, 25), the five points lie at about 0, 25,
        // 50, 75 and just under 100 percent of the way round. For 20 and 40 the fill ends at 20
        // and the other part at 60, so the points at 25 and 50 show the other colour and the one
        // at 75 shows the remaining part.
        float fill, other;
        // Points just right of twelve o'clock, at three, at six, at nine and just left of twelve.
        QColor rightOfTop, right, bottom, left, leftOfTop;
        const char* shot;
    };
    const Case cases[] = {
        { 0, 0, remain, remain, remain, remain, remain, "pie_0" },
        { 60, 0, fill, fill, fill, remain, remain, "pie_60" },
        { 20, 40, fill, other, other, remain, remain, "pie_20_40" },
        { 60, 40, fill, fill, fill, other, other, "pie_100" },
        { 100, 0, fill, fill, fill, fill, fill, "pie_full" },
    };
    window.show();
    for (const Case& c : cases) {
        pie.SetPercent(c.fill, c.other);
        EXPECT_EQ(PieAt(pie, 27, 8), c.rightOfTop) << c.shot;
        EXPECT_EQ(PieAt(pie, 42, 25), c.right) << c.shot;
        EXPECT_EQ(PieAt(pie, 25, 42), c.bottom) << c.shot;
        EXPECT_EQ(PieAt(pie, 8, 25), c.left) << c.shot;
        EXPECT_EQ(PieAt(pie, 22, 8), c.leftOfTop) << c.shot;
        EXPECT_EQ(PieAt(pie, 0, 0).alpha(), 0) << "outside the circle " << c.shot;
        EXPECT_TRUE(kvtest::SaveShot(pie, QString::fromLatin1(c.shot)));
    }
    // Above 100 (fill + other) the remaining part is not drawn even though its level would be 3.
    pie.SetPercent(60, 40);
    EXPECT_NE(PieAt(pie, 22, 8), QColor(Qt::red));

    // The two-part chart of setGeometry ignores the other part and picks colours by the fill alone.
    pie.SetPercent(20, 70);
    // The fill of 20 is level 0, so the point at 25 percent gets the plain remaining colour; a
    // level taken from 20 + 70 = 90 would have made it red. Calling SetPercent after setGeometry
    // brings the three-part drawing back, as the cases above rely on.
    pie.setGeometry(10, 10, 50, 50);
    EXPECT_EQ(PieAt(pie, 27, 8), fill);
    EXPECT_EQ(PieAt(pie, 42, 25), remain) << "the other part is not drawn";
    EXPECT_EQ(pie.geometry(), QRect(10, 10, 50, 50));
}

TEST(KVProgressBar, ClampsBandsToTheMaximum)
{
    struct Case {
        // Each band gets at most what the bands before it leave: with 70 of 100 taken, 50 becomes
        // 30. A maximum of 0 is stored as 1. The last case sits at the top of quint64, where
        // adding the two values would wrap round to 5 and hide that only 1 is left.
        quint64 maximum;
        QList<quint64> values;
        QList<quint64> expected;
    };
    const Case cases[] = {
        { 100, { 150 }, { 100 } },
        { 100, { 70, 50 }, { 70, 30 } },
        { 100, { 100, 5 }, { 100, 0 } },
        { 0, { 5, 5 }, { 1, 0 } },
        { ~quint64(0), { ~quint64(0) - 1, 7 }, { ~quint64(0) - 1, 1 } },
    };
    for (const Case& c : cases) {
        C_KVProgressBar bar(nullptr, c.values.size());
        bar.SetMaximum(c.maximum);
        EXPECT_EQ(bar.GetMaximum(), c.maximum ? c.maximum : 1);
        for (int i = 0; i < c.values.size(); ++i)
            bar.SetValue(i, c.values[i]);
        for (int i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(bar.GetValue(i), c.expected[i]) << c.maximum << " band " << i;
    }
    C_KVProgressBar bar(nullptr, 1);
    // An index outside the bands is ignored on writing and reads as 0, and band 0 keeps its own
    // value.
    bar.SetValue(5, 10);
    EXPECT_EQ(bar.GetValue(5), 0u);
    EXPECT_EQ(bar.GetValue(-1), 0u);
    EXPECT_EQ(bar.GetValue(0), 0u);
}

TEST(KVProgressBar, ImagesShareOneSizeAndMarginsMustLeaveRoom)
{
    C_KVProgressBar bar(nullptr, 2);
    EXPECT_FALSE(bar.SetPixmap(2, kvtest::Solid(100, 10, Qt::red)));
    // Margins of 60 and 40 use up the whole 100 pixels; 5 and 5, accepted below, leave 90.
    EXPECT_FALSE(bar.SetBackground(kvtest::Solid(100, 10, Qt::gray), 60, 40)) << "no room for the bands";
    // That failed call still fixed the size.
    EXPECT_FALSE(bar.SetPixmap(0, kvtest::Solid(90, 10, Qt::red)));
    EXPECT_TRUE(bar.SetPixmap(0, kvtest::Solid(100, 10, Qt::red)));
    EXPECT_FALSE(bar.SetBackground(kvtest::Solid(100, 10, Qt::gray), -1, 0));
    EXPECT_TRUE(bar.SetBackground(kvtest::Solid(100, 10, Qt::gray), 5, 5));
}

TEST(KVProgressBar, PaintsBandsSideBySideScaledToTheWidget)
{
    const QColor back(200, 200, 200), first(30, 120, 220), second(240, 160, 20);
    QWidget window;
    window.resize(420, 80);
    window.setAutoFillBackground(true);

    C_KVProgressBar none(&window, 1);
    none.setGeometry(10, 60, 200, 10);
    EXPECT_EQ(none.grab().toImage().pixelColor(100, 5), window.palette().color(QPalette::Window))
        << "never given images, it paints nothing";

    C_KVProgressBar one(&window, 1);
    one.setGeometry(10, 10, 400, 20);
    one.SetBackground(kvtest::Solid(100, 10, back), 10, 10);
    one.SetPixmap(0, kvtest::Solid(100, 10, first));
    one.SetMaximum(100);
    one.SetValue(0, 50);
    // Left margin 10 of 100 is 40 of 400; the band covers half of the 80 between the margins.
    QImage image = one.grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 10), back);
    EXPECT_EQ(image.pixelColor(45, 10), first);
    EXPECT_EQ(image.pixelColor(195, 10), first);
    EXPECT_EQ(image.pixelColor(205, 10), back);
    EXPECT_TRUE(kvtest::SaveShot(one, QStringLiteral("progress_one_band")));

    C_KVProgressBar two(&window, 2);
    two.setGeometry(10, 35, 400, 20);
    two.SetBackground(kvtest::Solid(100, 10, back), 0, 0);
    two.SetPixmap(0, kvtest::Solid(100, 10, first));
    two.SetPixmap(1, kvtest::Solid(100, 10, second));
    two.SetMaximum(100);
    two.SetValue(0, 70);
    two.SetValue(1, 50);
    // Here the scale is 4 with no margins, so the first band ends at 70 * 4 = 280 and the second
    // runs on from there to 400. The probes at 270 and 290 sit either side of that seam.
    image = two.grab().toImage();
    EXPECT_EQ(image.pixelColor(270, 10), first);
    EXPECT_EQ(image.pixelColor(290, 10), second);
    EXPECT_EQ(image.pixelColor(399, 10), second) << "clamped to 30: full bar";
    EXPECT_TRUE(kvtest::SaveShot(two, QStringLiteral("progress_two_bands")));
    window.show();
    EXPECT_TRUE(kvtest::SaveShot(window, QStringLiteral("progress_bars")));
}
