/*
 * Fits the general bookmark-file vault to Safari: one constant table hands the base class the
 * identifiers, a lock and two callbacks, which ask C_KVBookmarkPlaces for the file and for a
 * running Safari.
 */
#include "sources/contacts/C_KVVaultBookmarkSafari.h"

#include "sources/contacts/C_KVBookmarkPlaces.h"

#include <QMutexLocker>

namespace {

// Every instance shares this one mutex, because kSafari carries its address.
QMutex m_BookmarkSafarilocker;

const C_KVVaultBookmarkFile::s_Family kSafari
    = { "C_KVVaultBookmarkSafari", C_KVVaultBookmarkSafari::kConfigType, C_KVVaultBookmarkSafari::kVaultID,
          QT_TRANSLATE_NOOP("C_KVVaultBookmarkSafari", "Safari Bookmarks"), &m_BookmarkSafarilocker,
          &C_KVVaultBookmarkSafari::GetBookmarkFile, &C_KVVaultBookmarkSafari::IsSafariOpened, nullptr, nullptr };

} // namespace

C_KVVaultBookmarkSafari::C_KVVaultBookmarkSafari()
    : C_KVVaultBookmarkFile(kSafari)
{
}

QString C_KVVaultBookmarkSafari::GetBookmarkFile()
{
    return C_KVBookmarkPlaces::SafariFile();
}

bool C_KVVaultBookmarkSafari::IsSafariOpened()
{
    return C_KVBookmarkPlaces::AnyRunning({ QStringLiteral("Safari") });
}
