#include "engine/actions/C_KVRestoreApplications.h"

#include "sources/contacts/C_KVVaultBookmarkChrome.h"
#include "sources/contacts/C_KVVaultBookmarkFirefox.h"
#include "sources/contacts/C_KVVaultBookmarkSafari.h"
#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVThunderbird.h"
#include "sources/mail/C_KVVaultMailMacMail.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// lstat: Thunderbird's "lock" on Linux is a symbolic link that points nowhere.
bool EntryExists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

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
    C_KVThunderbird thunderbird;
    const QString book = thunderbird.GetThunderbirdAddressBook();
    if (book.isEmpty())
        return false;
    const QString profile = QFileInfo(book).absolutePath() + QLatin1Char('/');
    return EntryExists(profile + QStringLiteral("lock")) || EntryExists(profile + QStringLiteral(".parentlock"));
}

void C_KVRestoreApplications::CleanThunderbirdCache() { }

QStringList C_KVRestoreApplications::MailClients()
{
    C_KVMailers mailers;
    return mailers.getMailClients();
}
