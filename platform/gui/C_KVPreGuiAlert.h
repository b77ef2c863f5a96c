// A modal stop alert that works before any window of the client exists: a message box when the
// process has a display, else the two texts on the standard error output.
#pragma once

#include <QString>

class C_KVPreGuiAlert
{
public:
    enum e_Shown { SHOWN_DIALOG, SHOWN_STDERR };

    // message is the bold first line, details the informative text under it. Blocks until the user
    // dismisses the dialog.
    static e_Shown Show(const QString& message, const QString& details);
    // True when a dialog can be shown on this thread.
    static bool HasDisplay();
};
