/*
 * Supplies the shared bookmark file vault with what is particular to Chrome: its file, its further
 * profiles, its caption and the test for a running browser. The base class does the work and
 * reaches these functions through the pointers in kChrome.
 */
#include "sources/contacts/C_KVVaultBookmarkChrome.h"

#include "sources/contacts/C_KVBookmarkPlaces.h"

#include <QMutexLocker>

namespace {

// One mutex for the whole family, so that all instances of this vault wait for each other.
QMutex m_BookmarkChromelocker;

const C_KVVaultBookmarkFile::s_Family kChrome = { "C_KVVaultBookmarkChrome", C_KVVaultBookmarkChrome::kConfigType,
    C_KVVaultBookmarkChrome::kVaultID, QT_TRANSLATE_NOOP("C_KVVaultBookmarkChrome", "Chrome Bookmarks"),
    &m_BookmarkChromelocker, &C_KVVaultBookmarkChrome::GetBookmarkFile, &C_KVVaultBookmarkChrome::IsChromeOpened,
    &C_KVBookmarkPlaces::ChromeProfiles, &C_KVBookmarkPlaces::ChromeProfileFile };

} // namespace

C_KVVaultBookmarkChrome::C_KVVaultBookmarkChrome()
    : C_KVVaultBookmarkFile(kChrome)
{
}

QString C_KVVaultBookmarkChrome::GetBookmarkFile()
{
    return C_KVBookmarkPlaces::ChromeFile();
}

bool C_KVVaultBookmarkChrome::IsChromeOpened()
{
    return C_KVBookmarkPlaces::AnyRunning(
        { QStringLiteral("Google Chrome"), QStringLiteral("chrome"), QStringLiteral("chromium") });
}
