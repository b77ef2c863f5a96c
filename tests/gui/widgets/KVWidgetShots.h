// Helpers of the widget tests: screenshots into the build folder's screenshots/, images drawn here, and
// clocks the tests drive.
#pragma once

#include "gui/widgets/I_KVElapsedClock.h"
#include "gui/widgets/I_KVLinkOpener.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace kvtest {

// The test programs live in <build>/tests: the screenshots go beside them in <build>/screenshots.
inline QString ScreenshotPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name + QStringLiteral(".png"));
}

inline bool SaveShot(QWidget& widget, const QString& name)
{
    return widget.grab().save(ScreenshotPath(name));
}

// A skin of our own: transparent corners of radius 'border', an edge colour, a centre colour.
inline QPixmap RoundedSkin(int w, int h, int border, QColor edge, QColor centre)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(edge);
    painter.drawRoundedRect(QRectF(0, 0, w, h), border, border);
    painter.setBrush(centre);
    painter.drawRect(QRectF(border, border, w - 2 * border, h - 2 * border));
    painter.end();
    return QPixmap::fromImage(image);
}

inline QPixmap Solid(int w, int h, QColor color)
{
    QPixmap pixmap(w, h);
    pixmap.fill(color);
    return pixmap;
}

// Every restart returns the step the test chose; onRestart runs first (it sees the state before the step).
class C_KVTestClock : public I_KVElapsedClock
{
public:
    qint64 restart() override
    {
        if (onRestart)
            onRestart();
        return step;
    }

    qint64 step = 30;
    std::function<void()> onRestart;
};

// Records the targets the links hand over instead of opening them.
class C_KVRecordingOpener : public I_KVLinkOpener
{
public:
    bool Open(const QString& target) override
    {
        opened << target;
        return true;
    }
    QStringList opened;
};

// Answers a modal dialog as a user would: start it before the call that opens the dialog (ShowPopup,
// exec); the step runs inside the dialog's own event loop once the dialog is on the screen. A dialog
// that never shows is ended with the result -100, so that the test fails instead of waiting for ever.
inline void WhenShown(QDialog& dialog, std::function<void()> step)
{
    QTimer::singleShot(0, &dialog, [&dialog, step] {
        if (QTest::qWaitForWindowExposed(&dialog, 20000)) {
            step();
        } else {
            ADD_FAILURE() << "the dialog was not shown";
            dialog.done(-100);
        }
    });
}

} // namespace kvtest
