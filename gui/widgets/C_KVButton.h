// The image push button of every panel: three skin images and two fonts, fading between its normal and
// highlight image while the mouse enters or leaves it; the style draws it from a C_KVStyleOptionButton.
#pragma once

#include "gui/widgets/C_KVFont.h"
#include "gui/widgets/C_KVStyleOptionButton.h"
#include "gui/widgets/I_KVElapsedClock.h"

#include <QPushButton>
#include <memory>

class QTimer;

class C_KVButton : public QPushButton
{
    Q_OBJECT
public:
    explicit C_KVButton(QWidget* parent = nullptr);
    C_KVButton(const QString& text, QWidget* parent = nullptr);
    C_KVButton(const QPixmap& pixmap, const QString& text, QWidget* parent = nullptr);
    ~C_KVButton() override;

    bool hasMouseOver() const { return m_mouseOver; }
    bool isFadingOut() const { return m_fadingOut; }
    int Alpha() const { return m_option ? m_option->alpha : 0; }
    bool IsFading() const;
    void SetIconPos(const QPoint& pos);
    void SetTextRect(const QRect& rect);
    int getTextWidth() const;
    // Replaces the fade clock (tests drive the steps with their own).
    void SetFadeClock(std::unique_ptr<I_KVElapsedClock> clock);

    QPixmap m_pixNormal;
    QPixmap m_pixClick;
    QPixmap m_pixDisable;
    QPoint m_iconPos;
    QRect m_textRect;
    C_KVFont m_font;
    C_KVFont m_fontMouseOver;

signals:
    void EnterButton();
    void LeaveButton();

protected:
    void initButton();
    void shutButton();
    // Fills the option from the button; state is the Raised/Sunken part that the caller chose.
    void FillOption(QStyle::State state);
    void DrawOption();
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    std::unique_ptr<C_KVStyleOptionButton> m_option;

private slots:
    void fade();

private:
    QTimer* m_fadeTimer = nullptr;
    std::unique_ptr<I_KVElapsedClock> m_fadeClock;
    bool m_mouseOver = false;
    bool m_fadingOut = false;
};
