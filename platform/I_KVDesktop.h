// What the desktop does for the engine: a stop alert shown before any window exists, and an address
// handed to its default application. The engine links no widgets; a program installs the desktop of
// the platform GUI library at start.
#pragma once

#include <QString>

class I_KVDesktop
{
public:
    virtual ~I_KVDesktop() = default;
    // message is the bold first line, details the text under it; blocks until dismissed.
    virtual void ShowAlert(const QString& message, const QString& details) = 0;
    // False when the address is refused or the desktop could not open it.
    virtual bool OpenUrl(const QString& text) = 0;
};

// The installed desktop; null until a program installs one.
I_KVDesktop* GetDesktop();
void SetDesktop(I_KVDesktop* desktop);

// The alert's two texts on the standard error output, where no dialog can be shown.
void WriteAlertToStandardError(const QString& message, const QString& details);
