// The activity animation of the footer and the tabs: four frames per activity state cut from the
// skin's film strip, able to go back to the state a temporary display (offline, paused) replaced.
#pragma once

#include "gui/widgets/C_KVAnimatedLabel.h"

class C_KVActivityIcon : public C_KVAnimatedLabel
{
    Q_OBJECT
public:
    explicit C_KVActivityIcon(QWidget* parent);

    void Init();
    // 0 idle, 1 offline or paused, 2 restoring, 3 backing up; 1 is never kept to return to.
    void SetAnimState(int state);
    void SetPrevState();
    int PrevState() const { return m_prevState; }

private:
    int m_prevState = 0;
};
