/*
 * Translates a shut-down or restart event into a request to the system power object and its answer
 * into a result code. An unknown event is turned away before anything is asked, and a request that
 * was not sent is logged.
 */
#include "foundation/KVSystemActions.h"

#include "foundation/KVReport.h"
#include "platform/I_KVSystemPower.h"

#include <cstdlib>

int SendAppleEventToSystemProcess(quint32 eventId)
{
    I_KVSystemPower::e_Action action;
    QString what;
    if (eventId == KV_EVENT_SHUT_DOWN) {
        action = I_KVSystemPower::ACTION_SHUT_DOWN;
        what = "shut down";
    } else if (eventId == KV_EVENT_RESTART) {
        action = I_KVSystemPower::ACTION_RESTART;
        what = "restart";
    } else {
        return KV_EVENT_NOT_HANDLED;
    }
    switch (GetSystemPower()->Request(action)) {
    case I_KVSystemPower::REQUEST_SENT:
        return 0;
    case I_KVSystemPower::REQUEST_NOT_ARMED:
        KVReport("SendAppleEventToSystemProcess() > would " + what + " the computer; real system actions are off",
            KVREPORT_PRIMARY, 1);
        return KV_EVENT_NOT_ARMED;
    // Leaves the switch for the error line below.
    case I_KVSystemPower::REQUEST_FAILED:
        break;
    }
    KVReport(QString(KVREPORT_ERROR_PREFIX) + "SendAppleEventToSystemProcess() > the system refused to " + what,
        KVREPORT_ERROR, 2048);
    return KV_EVENT_FAILED;
}

bool ShutDown(bool)
{
    if (SendAppleEventToSystemProcess(KV_EVENT_SHUT_DOWN) != 0)
        return false;
    // Does not return: exit handlers and static destructors run, but local objects of the callers
    // are not destroyed.
    std::exit(0);
}
