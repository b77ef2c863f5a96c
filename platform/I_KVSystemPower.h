// Shutting down or restarting the computer. A test may install its own in place of the system's,
// and the system's only asks for the action once real requests have been switched on.
#pragma once

class I_KVSystemPower
{
public:
    enum e_Action { ACTION_SHUT_DOWN, ACTION_RESTART };
    enum e_Result { REQUEST_SENT, REQUEST_NOT_ARMED, REQUEST_FAILED };

    virtual ~I_KVSystemPower() = default;
    virtual e_Result Request(e_Action action) = 0;
};

// The installed power control, else the system's.
I_KVSystemPower* GetSystemPower();
// Installs a power control (null puts the system's back).
void SetSystemPower(I_KVSystemPower* power);
