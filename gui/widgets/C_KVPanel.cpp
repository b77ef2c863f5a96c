/*
 * Paints a widget from one skin pixmap cut into nine parts: corners keep their size, while edges
 * and centre are stretched. Every change of skin or size runs Calculate(), which stores source and
 * target rectangles; Render() only reads them. The same Render() serves the screen in paintEvent()
 * and the off-screen image from which GetMask() takes the widget's shape.
 */
#include "gui/widgets/C_KVPanel.h"

#include <QImage>
#include <QPainter>

C_KVPanel::C_KVPanel(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
}

void C_KVPanel::setGeometry(int x, int y, int w, int h)
{
    QWidget::setGeometry(x, y, w, h);
    // Qt holds back the resize event of a hidden widget until it is shown, so the rectangles are
    // renewed here as well.
    Calculate();
}

void C_KVPanel::setGeometry(const QRect& rect)
{
    QWidget::setGeometry(rect);
    Calculate();
}

void C_KVPanel::SetSkin(const QPixmap& skin, const C_KVPanelBorder& border)
{
    m_skin = skin;
    m_skinRect = skin.rect();
    m_skinWidth = skin.width();
    m_skinHeight = skin.height();
    m_border = border;
    // Set before Calculate(), which returns at once while there is no skin.
    m_hasSkin = true;
    Calculate();
}

void C_KVPanel::DrawBorder(bool show, Qt::PenStyle style, const QColor& color)
{
    m_drawOutline = show;
    m_outlinePen.setStyle(style);
    m_outlinePen.setColor(color);
}

void C_KVPanel::Calculate()
{
    if (!m_hasSkin)
        return;
    const int W = width(), H = height(), w = m_skinWidth, h = m_skinHeight;
    const int L = m_border.left, R = m_border.right, T = m_border.top, B = m_border.bottom;
    // With borders of 10, a 30 x 30 skin and a 100 x 50 panel, the 10 x 10 middle of the skin is
    // stretched to 80 x 30 at (10, 10).
    m_centreTarget = QRectF(L, T, W - L - R, H - T - B);
    m_centreSource = QRectF(L, T, w - L - R, h - T - B);
    if (!HasBorder())
        return;
    // Corners run clockwise from the top left; edges run top, right, bottom, left. Render() relies
    // on target and source sharing an index.
    m_cornerPos[0] = QPoint(0, 0);
    m_cornerSource[0] = QRectF(0, 0, L, T);
    m_cornerPos[1] = QPoint(W - R, 0);
    m_cornerSource[1] = QRectF(w - R, 0, R, T);
    m_cornerPos[2] = QPoint(W - R, H - B);
    m_cornerSource[2] = QRectF(w - R, h - B, R, B);
    m_cornerPos[3] = QPoint(0, H - B);
    m_cornerSource[3] = QRectF(0, h - B, L, B);
    m_edgeTarget[0] = QRectF(L, 0, W - L - R, T);
    m_edgeSource[0] = QRectF(L, 0, w - L - R, T);
    m_edgeTarget[1] = QRectF(W - R, T, R, H - T - B);
    m_edgeSource[1] = QRectF(w - R, T, R, h - T - B);
    m_edgeTarget[2] = QRectF(L, H - B, W - L - R, B);
    m_edgeSource[2] = QRectF(L, h - B, w - L - R, B);
    m_edgeTarget[3] = QRectF(0, T, L, H - T - B);
    m_edgeSource[3] = QRectF(0, T, L, h - T - B);
}

void C_KVPanel::Render(QPainter& painter) const
{
    if (m_hasSkin && HasBorder()) {
        for (int i = 0; i < 4; ++i)
            painter.drawPixmap(QPointF(m_cornerPos[i]), m_skin, m_cornerSource[i]);
        for (int i = 0; i < 4; ++i) {
            // A panel smaller than its borders has edges of no size: nothing to stretch.
            if (m_edgeTarget[i].width() > 0 && m_edgeTarget[i].height() > 0)
                painter.drawPixmap(m_edgeTarget[i], m_skin, m_edgeSource[i]);
        }
    }
    if (m_hasSkin && m_centreTarget.width() > 0 && m_centreTarget.height() > 0)
        painter.drawPixmap(m_centreTarget, m_skin, m_centreSource);
    if (m_drawOutline) {
        const int W = width(), H = height();
        painter.setPen(m_outlinePen);
        painter.drawLine(0, 0, W - 1, 0);
        painter.drawLine(W - 1, 0, W - 1, H - 1);
        painter.drawLine(W - 1, H - 1, 0, H - 1);
        painter.drawLine(0, H - 1, 0, 0);
    }
}

void C_KVPanel::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        Render(painter);
    }
    QWidget::paintEvent(event);
}

QBitmap C_KVPanel::GetMask()
{
    // A hidden widget may have been resized without its resize event yet.
    Calculate();
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        Render(painter);
    }
    // The outline is part of the rendered image, so its pixels belong to the mask too.
    return QBitmap::fromImage(image.createAlphaMask());
}

void C_KVPanel::enterEvent(QEvent*)
{
    emit MouseEntered();
}

void C_KVPanel::resizeEvent(QResizeEvent* event)
{
    Calculate();
    QWidget::resizeEvent(event);
}
