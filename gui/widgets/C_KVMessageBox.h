// The one modal question and information pop-up of the interface: a skinned frameless dialog with an
// optional icon, text and link lines, up to four answer buttons, a countdown and a close button.
#pragma once

#include "gui/widgets/C_KVFont.h"
#include "gui/widgets/C_KVPanelBorder.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPixmap>

class C_KVButton;
class C_KVLabel;
class C_KVLink;
class C_KVPanel;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;
class QTimer;

enum e_KVMessageBoxIcon : int {
    KVMSGBOX_NOICON = 0,
    KVMSGBOX_INFORMATION = 1,
    KVMSGBOX_WARNING = 2,
    KVMSGBOX_CRITICAL = 3,
    KVMSGBOX_QUESTION = 4,
};

class C_KVMessageBox : public QDialog
{
    Q_OBJECT
public:
    // What ShowPopup() gives besides the index 0 to 3 of the pressed answer button.
    static constexpr int kClosed = -1;
    static constexpr int kTimedOut = -2;
    static constexpr int kMaxButtons = 4;

    C_KVMessageBox(int width, int margin);
    ~C_KVMessageBox() override;

    // Still a window of its own above the parent: a tool window that stays frameless.
    virtual void setParent(QWidget* parent);

    void SetSkin(const QPixmap& skin, const C_KVPanelBorder& border);
    void SetMessageFont(const C_KVFont& font);
    void SetTitle(int x, int y, const QString& text, const C_KVFont& font);
    void SetIcon(e_KVMessageBoxIcon icon);
    // Replaces every text and link line by this one.
    void SetText(const QString& text, e_KVMessageBoxIcon icon = KVMSGBOX_NOICON);
    void AddText(const QString& text);
    // Only an http or https address is ever opened; any other target gives a line that opens nothing.
    void AddLink(const QString& text, const QString& link);
    void EnableTimer(bool on, const QString& text, int seconds);
    void EnableMove(bool on, int zoneHeight);
    // On also lets Escape and the window's close request close the box; off only hides the button.
    void EnableCloseButton(bool on, const QIcon& icon);
    // Ignored while the box is shown and once four buttons exist.
    void AddButton(const QString& text, int width);
    int ShowPopup();
    void Clean();
    void CleanButton();
    void CleanText();
    void moveToCenter();

    // The length of one countdown second in milliseconds (tests shorten it).
    void SetCountdownTick(int milliseconds) { m_tickMs = milliseconds; }

    const QList<C_KVButton*>& Buttons() const { return m_buttons; }
    const QList<C_KVLabel*>& Texts() const { return m_texts; }
    const QList<C_KVLink*>& Links() const { return m_links; }
    QLabel* IconLabel() const { return m_iconLabel; }
    C_KVLabel* TitleLabel() const { return m_titleLabel; }
    C_KVLabel* CountdownLabel() const { return m_countdownLabel; }
    QPushButton* CloseButton() const { return m_closeButton; }
    C_KVPanel* Background() const { return m_background; }
    bool IsRunning() const { return m_running; }
    bool IsDragging() const { return m_dragging; }

    // Gives each wrapped line the height its width needs before the box takes its size.
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private slots:
    void on_buttonClick();
    void on_Tick();

private:
    // The reserve is the room left beside a line before it wraps.
    C_KVLabel* PlaceLine(C_KVLabel* label, int reserve);
    void Finish(int result);

    bool m_hasMessageFont = false;
    C_KVFont m_messageFont;
    C_KVPanel* m_background = nullptr;
    QList<C_KVButton*> m_buttons;
    QList<C_KVLabel*> m_texts;
    QList<C_KVLink*> m_links;
    QLabel* m_iconLabel = nullptr;
    bool m_move = true;
    int m_moveZone = 30;
    int m_width = 0;
    int m_margin = 0;
    int m_dragX = 0;
    int m_dragY = 0;
    bool m_dragging = false;
    bool m_closeAllowed = false;
    bool m_countdown = false;
    C_KVLabel* m_countdownLabel = nullptr;
    C_KVLabel* m_titleLabel = nullptr;
    QString m_countdownText;
    int m_countdownSeconds = 0;
    int m_secondsLeft = 0;
    QTimer* m_timer = nullptr;
    QGridLayout* m_grid = nullptr;
    QBoxLayout* m_buttonRow = nullptr;
    QBoxLayout* m_textColumn = nullptr;
    QPushButton* m_closeButton = nullptr;
    bool m_hasCloseButton = false;
    bool m_running = false;
    bool m_inShowEvent = false;
    int m_tickMs = 1000;
};
