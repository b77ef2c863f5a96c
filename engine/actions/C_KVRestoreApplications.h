// What the restore asks of the applications whose data it writes: is the mail client or a browser
// running, does Thunderbird hold its profile, which mail clients are installed here, and the drop of
// the cached Thunderbird address book once its file may have changed.
#pragma once

#include <QStringList>

class C_KVRestoreApplications
{
public:
    C_KVRestoreApplications() = delete;

    static bool IsMacMailOpened();
    static bool IsFirefoxOpened();
    static bool IsSafariOpened();
    static bool IsChromeOpened();
    // Thunderbird's profile lock ("lock" or ".parentlock" beside its address book) exists.
    static bool IsThunderBirdOpened();
    // Nothing keeps the Thunderbird address book in memory yet: the next access reads the file.
    static void CleanThunderbirdCache();
    // The installed mail clients ("Mac Mail", "Mozilla Thunderbird").
    static QStringList MailClients();
};
