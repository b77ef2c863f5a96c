// The shell's view of the Settings tab's controller: the main panel's free-space checks end in its
// status box.
#pragma once

class I_KVConfigPanelBehavior
{
public:
    virtual ~I_KVConfigPanelBehavior() = default;
    virtual void WarningPanelConfigStatusBox(bool warning) = 0;
};
