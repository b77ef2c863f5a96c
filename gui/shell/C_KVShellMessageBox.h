// The shell's modal question and notice box until the toolkit's message box takes its place: texts,
// link lines, up to four answer buttons and an optional countdown. Texts render as rich text, so a
// caller escapes whatever came from outside.
#pragma once

#include "gui/widgets/C_KVPanelBorder.h"

#include <QDialog>
#include <QList>

class C_KVPanel;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;

class C_KVShellMessageBox : public QDialog
{
    Q_OBJECT
public:
    C_KVShellMessageBox(int width, int margin);

    void SetSkin(const QPixmap& skin, const C_KVPanelBorder& border);
    // 0 none, 1 information, 2 warning, 3 critical, 4 question.
    void SetIcon(int icon);
    void SetText(const QString& text, int icon);
    void AddText(const QString& text);
    void AddLink(const QString& text, const QString& link);
    void AddButton(const QString& text, int width);
    void EnableTimer(bool on, const QString& text, int seconds);
    // The index of the pressed button in the order of AddButton, -1 closed without one, -2 when the
    // countdown ran out.
    int ShowPopup();

    QStringList Texts() const;
    QList<QPushButton*> Buttons() const { return m_buttons; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Closing is not offered: Escape and other reject requests are ignored.
    void reject() override { }

private:
    void Tick();

    C_KVPanel* m_background = nullptr;
    QLabel* m_icon = nullptr;
    QVBoxLayout* m_texts = nullptr;
    QHBoxLayout* m_row = nullptr;
    QList<QLabel*> m_labels;
    QList<QPushButton*> m_buttons;
    QLabel* m_countdown = nullptr;
    QTimer* m_timer = nullptr;
    QString m_countdownText;
    int m_secondsLeft = 0;
    int m_width = 200;
};
