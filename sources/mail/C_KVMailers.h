// The mail-client detector: which client the system opens "mailto:" addresses with, and which clients
// keep their data in the user's home folder.
#pragma once

#include "selection/I_KVMailClients.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class C_KVMailers : public I_KVMailClients
{
public:
    C_KVMailers();

    // "Mac Mail" for an application path ending "Mail.app/", "Mozilla Thunderbird" for one ending
    // "Thunderbird.app/" (either case); "" with an error line otherwise.
    QString getDefaultMailer() override;
    // "Mac Mail" when HOME/Library/Mail exists, then "Mozilla Thunderbird" when HOME/Library/Thunderbird
    // or the Linux place HOME/.thunderbird does. A non-empty answer is kept for 900 seconds for every
    // instance (for as long as HOME stays the same); an empty one is looked for again at each call.
    QStringList getMailClients() override;
    static bool isWindowsXP64() { return false; }

    // The mail sources' clock; tests move it on instead of waiting. Null puts the system's back.
    using t_Clock = QDateTime (*)();
    static void SetClock(t_Clock clock);
    static QDateTime Now();

    static constexpr int kClientsLifeSeconds = 900;
};
