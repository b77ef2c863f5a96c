// The mail-client detector: which client the system opens "mailto:" addresses with, and which clients
// keep their data in the user's home folder.
#pragma once

#include "selection/I_KVMailClients.h"

#include <QMutex>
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
    // does; the answer is kept for 900 seconds (for as long as HOME stays the same).
    QStringList getMailClients() override;

private:
    QMutex m_mutex;
    QStringList m_clients;
    QString m_clientsHome;
    qint64 m_clientsTime = 0;
};
