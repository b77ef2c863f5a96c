// What the main window asks of the Restore tab view when it hides and shows itself: the tab's
// floating popup goes and comes with the window.
#pragma once

class I_KVRestorePopup
{
public:
    virtual ~I_KVRestorePopup() = default;
    virtual void PopupShow() = 0;
    virtual void PopupHide() = 0;
};
