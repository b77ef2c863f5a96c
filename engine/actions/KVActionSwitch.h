// How an action of the pipeline joins the process's command switch to hear the commands that steer
// it (cancel, pause, the ends of the other actions), and leaves it again.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

class I_KVAction;
class I_KVCommandReceive;
class I_KVCommandSwitch;

// The switch of the process's centre, or null without a centre.
I_KVCommandSwitch* KVActionSwitch();
// Joins at normal priority and registers the identifiers; false without a switch or when the switch
// refused the receiver (the identifiers are registered all the same).
bool KVJoinSwitch(I_KVCommandReceive* receiver, const QList<uint32_t>& ids);
void KVLeaveSwitch(I_KVCommandReceive* receiver);

// Takes the pause, resume and cancel of a backup run as each of its workers does: a cancel also
// resumes, so that a paused worker wakes to see it. With uploadEndCancels the end of the upload worker
// cancels too; cancelLine, when not empty, is logged on a cancel. True when the identifier was one of these.
bool KVTakeRunControl(I_KVAction& action, uint32_t id, bool uploadEndCancels, const QString& cancelLine);
