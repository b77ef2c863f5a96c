// Shut-down and restart through systemd ("systemctl poweroff" / "systemctl reboot"). Until a
// program switches real requests on, nothing is asked of the system and REQUEST_NOT_ARMED comes
// back, so that no test and no stray call can turn the computer off.
#pragma once

#include "platform/I_KVSystemPower.h"

class C_KVSystemdPower : public I_KVSystemPower
{
public:
    e_Result Request(e_Action action) override;

    static void SetRealRequests(bool on);
    static bool RealRequests();
};
