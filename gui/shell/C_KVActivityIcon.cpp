/*
 * Plays one group of frames per state and remembers the last state other than 1 to return to.
 */
#include "gui/shell/C_KVActivityIcon.h"

#include "gui/custo/C_KVGUICenter.h"

C_KVActivityIcon::C_KVActivityIcon(QWidget* parent)
    : C_KVAnimatedLabel(parent)
{
}

void C_KVActivityIcon::Init()
{
    if (GetGUICenter())
        loadBitmap(GetGUICenter()->GetPixmapByID("IDRSC_anim_footer"), 16);
    // Splits the 16 frames into four runs of 4: state 2 plays frames 8 to 11.
    for (int state = 0; state < 4; ++state)
        defineState(state, 4 * state, 4 * state + 3, 0.2f);
    m_prevState = 0;
    setState(0);
}

void C_KVActivityIcon::SetAnimState(int state)
{
    if (state != 1)
        m_prevState = state;
    setState(state);
}

void C_KVActivityIcon::SetPrevState()
{
    setState(m_prevState);
}
