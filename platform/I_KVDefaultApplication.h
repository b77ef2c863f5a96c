// Which application the desktop opens an address scheme ("mailto") with, as an application path. A
// test may install its own answer in place of the system's.
#pragma once

#include <QString>

class I_KVDefaultApplication
{
public:
    virtual ~I_KVDefaultApplication() = default;
    // True with the application's path; false with what went wrong in error.
    virtual bool Query(const QString& scheme, QString& application, QString& error) const = 0;
};

// The installed answer, else the system's.
I_KVDefaultApplication* GetDefaultApplicationQuery();
// Installs an answer (null puts the system's back).
void SetDefaultApplicationQuery(I_KVDefaultApplication* query);
