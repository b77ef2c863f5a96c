// Short notices that rise out of the bottom-right corner of the screen's available area, stay a while
// and sink back; each notice takes a slot, stacked one box height above the other. The configuration,
// the skin and the slots are class-wide: the main window configures them once and posts with AddBox.
#pragma once

#include "gui/widgets/C_KVPanelBorder.h"
#include "gui/widgets/I_KVElapsedClock.h"

#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class C_KVPanel;
class QLabel;
class QTimer;

class C_KVRaiseBox : public QWidget
{
    Q_OBJECT
public:
    enum e_State : int { Hidden = 0, Waiting = 1, Rising = 2, Sinking = 3 };
    using ClockMaker = std::function<std::unique_ptr<I_KVElapsedClock>()>;

    C_KVRaiseBox();
    ~C_KVRaiseBox() override;

    // Configuration: each is ignored once Start() has run.
    static void SetSize(int width, int height);
    static void SetSpeed(int vertical, int horizontal);
    static void SetWait(int milliseconds);
    static void SetMaxRaiseBox(int count);
    static void SetSkin(const QPixmap& skin, const C_KVPanelBorder& border);

    static void Start();
    // Dropped before Start() and while every slot is busy.
    static void AddBox(const QString& text);
    // Runs the events until no box is up any more.
    static void WaitForEndBox();
    // Deletes the boxes and the skin and puts the configuration back as before any call; the
    // application's end, and a test's.
    static void Shut();
    // The step clock of every box made from now on (tests hand one they drive); null for the real one.
    static void SetClockMaker(ClockMaker maker);

    static int SlotCount() { return m_RaiseBoxList.size(); }
    static C_KVRaiseBox* Slot(int index) { return m_RaiseBoxList.value(index); }
    static bool IsStarted() { return m_start; }

    virtual void resize(int width, int height);
    virtual void resize(const QSize& size);
    virtual void resize(const QSizeF& size);
    // A tool window that stays frameless and on top of its parent.
    virtual void setParent(QWidget* parent);

    int State() const { return m_state; }
    QSizeF CurrentSize() const { return m_current; }
    int SlotOffset() const { return m_offset; }
    QLabel* TextLabel() const { return m_label; }

    // The notice text's colour and its distance from the top; application start-up sets them.
    static QColor FontColor;
    static int TEXT_MARGIN_Y_UP;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void on_Tick();

private:
    void Step();
    void Rise(qint64 elapsed);
    void Sink(qint64 elapsed);
    void Place();

    static QSize m_size;
    static int m_currentHeightSpeed;
    static int m_currentWidthSpeed;
    static int m_wait;
    static int m_maxRaiseBox;
    static QPixmap* m_bkSkin;
    static C_KVPanelBorder m_bkBorder;
    static QVector<C_KVRaiseBox*> m_RaiseBoxList;
    static QWidget* m_parent;
    static bool m_start;
    static ClockMaker m_clockMaker;

    C_KVPanel* m_background = nullptr;
    QLabel* m_label = nullptr;
    QTimer* m_waitTimer = nullptr;
    int m_state = Hidden;
    QSizeF m_current { -1, -1 };
    std::unique_ptr<I_KVElapsedClock> m_clock;
    int m_offset = 0;
    bool m_stepQueued = false;
};
