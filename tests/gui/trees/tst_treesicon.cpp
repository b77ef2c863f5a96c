/*
 * Checks the icon cache with sheets drawn here, in which a pixel's colour tells the cell it came
 * from. Each test fills a cache of its own and reads icons back by index, name or file extension.
 * The sheet is added before single icons, because indexes are handed out in the order of adding.
 */
#include "gui/custo/C_KVTreesIcon.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A sheet whose every cell has a colour of its own: red = column, green = row.
QPixmap NumberedSheet(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // Integer division gives a whole 16 x 16 cell one colour: x from 32 to 47 is column 2 and red
    // 90.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(40 * (x / 16) + 10, 30 * (y / 16) + 10, 200));
    return QPixmap::fromImage(image);
}

QColor CentreOf(const QIcon* icon)
{
    return icon->pixmap(16, 16).toImage().pixelColor(8, 8);
}

} // namespace

TEST(TreesIcon, CutsTheSheetRowByRowIntoThirtyFiveIcons)
{
    C_KVTreesIcon cache;
    // 80 / 16 = 5 columns and 112 / 16 = 7 rows make 35 icons, indexes 0 to 34.
    EXPECT_EQ(cache.AddSheet(NumberedSheet(80, 112)), 35);
    ASSERT_NE(cache.GetIcon(34), nullptr);
    EXPECT_EQ(cache.GetIcon(35), nullptr);
    EXPECT_EQ(cache.GetIcon(-1), nullptr);
    // Icon 7 is row 1, column 2: the cell at (32, 16).
    EXPECT_EQ(CentreOf(cache.GetIcon(7)), QColor(90, 40, 200));
    // 34 = 6 * 5 + 4, so row 6, column 4: red 4 * 40 + 10, green 6 * 30 + 10.
    EXPECT_EQ(CentreOf(cache.GetIcon(34)), QColor(170, 190, 200));
    EXPECT_EQ(cache.GetIcon(7)->pixmap(16, 16).size(), QSize(16, 16));
}

TEST(TreesIcon, CellsBeyondASmallerSheetAreEmpty)
{
    C_KVTreesIcon cache;
    // Only columns 0 and 1 of the first row are covered, yet all 35 indexes are taken.
    EXPECT_EQ(cache.AddSheet(NumberedSheet(32, 16)), 35);
    EXPECT_EQ(CentreOf(cache.GetIcon(1)), QColor(50, 10, 200));
    EXPECT_EQ(CentreOf(cache.GetIcon(2)).alpha(), 0);
    EXPECT_EQ(CentreOf(cache.GetIcon(34)).alpha(), 0);
}

TEST(TreesIcon, NamesIgnoreCaseAndEveryFileGetsTheFileIcon)
{
    C_KVTreesIcon cache;
    cache.AddSheet(NumberedSheet(80, 112));
    EXPECT_EQ(cache.AddIco(new QIcon, QStringLiteral("Thunderbird")), 35);
    EXPECT_EQ(cache.AddIco(new QIcon), 36);
    EXPECT_EQ(cache.GetIcoIdx(QStringLiteral("thunderbird")), 35);
    EXPECT_EQ(cache.GetIcoIdx(QStringLiteral("THUNDERBIRD")), 35);
    EXPECT_EQ(cache.GetIcoIdx(QStringLiteral("other")), -1);
    for (const char* ext : { "txt", "PDF", "", "unheard-of" }) {
        EXPECT_EQ(cache.GetIconIndexExt(ext), 13) << ext;
        EXPECT_EQ(cache.GetIconExt(ext), cache.GetIcon(13)) << ext;
        EXPECT_EQ(cache.AddExtIco(ext), 13) << ext;
    }
    // AddExtIco above answered 13 without registering the extension as an icon name.
    EXPECT_EQ(cache.GetIcoIdx(QStringLiteral("txt")), -1);
    std::unique_ptr<QPixmap> small(cache.ExtractFileIcon(QStringLiteral("/a.txt")));
    std::unique_ptr<QPixmap> large(cache.ExtractExtLargeIcon(QStringLiteral("txt")));
    EXPECT_EQ(small->size(), QSize(16, 16));
    EXPECT_EQ(large->size(), QSize(32, 32));
}
