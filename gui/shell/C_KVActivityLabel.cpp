/*
 * Swaps the shown text and keeps the replaced one for a single step back.
 */
#include "gui/shell/C_KVActivityLabel.h"

#include "gui/shell/C_KVBackupGUI.h"

C_KVActivityLabel::C_KVActivityLabel(QWidget* parent)
    : C_KVLabel(parent)
{
}

void C_KVActivityLabel::Init()
{
    if (Application())
        setFont(Application()->GetFont(39));
    SetCurText(tr("Analysing files"));
    setAlignment(Qt::AlignTop);
}

void C_KVActivityLabel::SetCurText(const QString& text)
{
    // A repeated text stops here; otherwise it would become its own previous text.
    if (this->text() == text)
        return;
    if (this->text() != m_prevText)
        m_prevText = this->text();
    setText(text);
}

void C_KVActivityLabel::SetPrevText()
{
    // With nothing stored yet, the current text stays.
    if (!m_prevText.isEmpty())
        setText(m_prevText);
}
