/*
 * Sleeps 250 ms, then builds the automaton, passing m_stop by address so that Stop() reaches a
 * running build.
 */
#include "engine/C_KVCreateSystemExclusionAutomat.h"

#include "foundation/KVSystemExclusion.h"

void C_KVCreateSystemExclusionAutomat::run()
{
    msleep(250);
    CreateSystemExclusionAutomat(true, &m_stop);
}
