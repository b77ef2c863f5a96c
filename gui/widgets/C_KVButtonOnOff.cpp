/*
 * Flips a flag on each click and passes it to the style as State_On or State_Off, with the raised
 * state even while pressed.
 */
#include "gui/widgets/C_KVButtonOnOff.h"

C_KVButtonOnOff::C_KVButtonOnOff(QWidget* parent)
    : C_KVButton(parent)
{
    Init();
}

void C_KVButtonOnOff::Init()
{
    m_on = true;
    // Init can run again; a second connection would toggle twice per click and cancel out.
    connect(this, &QAbstractButton::clicked, this, &C_KVButtonOnOff::clicked, Qt::UniqueConnection);
}

void C_KVButtonOnOff::SetTexts(const QString& on, const QString& off)
{
    m_onText = on;
    m_offText = off;
    setText(m_on ? m_onText : m_offText);
}

void C_KVButtonOnOff::SetOn(bool on)
{
    m_on = on;
    repaint();
}

void C_KVButtonOnOff::clicked()
{
    m_on = !m_on;
    setText(m_on ? m_onText : m_offText);
    repaint();
}

void C_KVButtonOnOff::paintEvent(QPaintEvent*)
{
    FillOption(QStyle::State_Raised);
    m_option->state |= m_on ? QStyle::State_On : QStyle::State_Off;
    DrawOption();
}
