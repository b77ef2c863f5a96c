// Asking the system to shut down or restart the computer. Nothing is asked of the system until a
// program switches real system actions on (C_KVSystemdPower::SetRealRequests); until then the
// request is only logged.
#pragma once

#include <QtGlobal>

// Four-character event identifiers understood by SendAppleEventToSystemProcess.
constexpr quint32 KV_EVENT_SHUT_DOWN = 0x73687574; // 'shut'
constexpr quint32 KV_EVENT_RESTART = 0x72727374; // 'rrst'
// Results other than 0.
constexpr int KV_EVENT_NOT_HANDLED = -1708;
constexpr int KV_EVENT_NOT_ARMED = -1;
constexpr int KV_EVENT_FAILED = -2;

// Sends the event to the system; 0 when it was sent.
int SendAppleEventToSystemProcess(quint32 eventId);
// Sends the shut-down event and, once it was sent, ends the process with status 0; false otherwise.
// The flag is not used.
bool ShutDown(bool force);
