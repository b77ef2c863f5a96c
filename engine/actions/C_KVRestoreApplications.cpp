/*
 * Forwards each question to the class that handles the application concerned, so callers need not
 * include the mail, bookmark and contact sources. It keeps no state of its own.
 */
#include "engine/actions/C_KVRestoreApplications.h"

#include "sources/contacts/C_KVVaultBookmarkChrome.h"
#include "sources/contacts/C_KVVaultBookmarkFirefox.h"
#include "sources/contacts/C_KVVaultBookmarkSafari.h"
#include "sources/contacts/C_KVVaultContactThunderbird.h"
#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVVaultMailMacMail.h"

bool C_KVRestoreApplications::IsMacMailOpened()
{
    return C_KVVaultMailMacMail::IsMacMailOpened();
}

bool C_KVRestoreApplications::IsFirefoxOpened()
{
    return C_KVVaultBookmarkFirefox::IsFirefoxOpened();
}

bool C_KVRestoreApplications::IsSafariOpened()
{
    return C_KVVaultBookmarkSafari::IsSafariOpened();
}

bool C_KVRestoreApplications::IsChromeOpened()
{
    return C_KVVaultBookmarkChrome::IsChromeOpened();
}

bool C_KVRestoreApplications::IsThunderBirdOpened()
{
    return C_KVVaultContactThunderbird::IsThunderBirdOpened();
}

void C_KVRestoreApplications::CleanThunderbirdCache()
{
    // A static call: it acts on the class as a whole, not on one vault object, so the caller needs
    // none at hand.
    C_KVVaultContactThunderbird::CleanCache();
}

QStringList C_KVRestoreApplications::MailClients()
{
    // Made for this call alone and gone on return; the caller gets its own list.
    C_KVMailers mailers;
    return mailers.getMailClients();
}
