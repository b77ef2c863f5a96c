// Which application the desktop opens web addresses with. A test may install its own answer in place of
// the system's.
#pragma once

#include <QString>

class I_KVDefaultBrowser
{
public:
    virtual ~I_KVDefaultBrowser() = default;
    // True with the application's name as the desktop gives it (a desktop entry such as
    // "firefox-esr.desktop"); false with what went wrong in error and, when the system said more, comment.
    virtual bool Query(QString& application, QString& error, QString& comment) const = 0;
};

// The installed answer, else the system's.
I_KVDefaultBrowser* GetDefaultBrowserQuery();
// Installs an answer (null puts the system's back).
void SetDefaultBrowserQuery(I_KVDefaultBrowser* query);
