// How an action of the pipeline joins the process's command switch to hear the commands that steer
// it (cancel, pause, the ends of the other actions), and leaves it again.
#pragma once

#include <cstdint>
#include <QList>

class I_KVCommandReceive;
class I_KVCommandSwitch;

// The switch of the process's centre, or null without a centre.
I_KVCommandSwitch* KVActionSwitch();
// Joins at normal priority and registers the identifiers; false without a switch or when the switch
// refused the receiver (the identifiers are registered all the same).
bool KVJoinSwitch(I_KVCommandReceive* receiver, const QList<uint32_t>& ids);
void KVLeaveSwitch(I_KVCommandReceive* receiver);
