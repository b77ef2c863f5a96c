#include "sources/contacts/C_KVVaultBookmarkFirefox.h"

#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "sources/contacts/C_KVBookmarkPlaces.h"
#include "sources/contacts/C_KVPlacesDatabase.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

namespace {

QMutex m_BookmarkFirefoxlocker;

const C_KVVaultBookmarkFile::s_Family kFirefox
    = { "C_KVVaultBookmarkFirefox", C_KVVaultBookmarkFirefox::kConfigType, C_KVVaultBookmarkFirefox::kVaultID,
          QT_TRANSLATE_NOOP("C_KVVaultBookmarkFirefox", "Firefox Bookmarks"), &m_BookmarkFirefoxlocker,
          &C_KVVaultBookmarkFirefox::GetBookmarkFile, &C_KVVaultBookmarkFirefox::IsFirefoxOpened, nullptr, nullptr };

} // namespace

C_KVVaultBookmarkFirefox::C_KVVaultBookmarkFirefox()
    : C_KVVaultBookmarkFile(kFirefox)
{
}

QString C_KVVaultBookmarkFirefox::GetBookmarkFile()
{
    // Worked out at each request: a path kept for the process would outlive a change of HOME or of
    // Firefox's default profile, and every later run would find nothing.
    return C_KVBookmarkPlaces::FirefoxPlaces();
}

bool C_KVVaultBookmarkFirefox::IsFirefoxOpened()
{
    return C_KVBookmarkPlaces::AnyRunning(
        { QStringLiteral("firefox-bin"), QStringLiteral("firefox"), QStringLiteral("firefox-esr") });
}

bool C_KVVaultBookmarkFirefox::HandOut(const QString& liveFile, QString& localPath)
{
    // The caller's own temporary name when it offers one, which it removes after use.
    if (localPath.isEmpty() || localPath == liveFile) {
        ForcePrivateDirectory(tmppath());
        localPath = tmppath() + QStringLiteral("KVBookmarkFirefox.sqlite");
    }
    return C_KVPlacesDatabase::Snapshot(liveFile, localPath);
}

void C_KVVaultBookmarkFirefox::Replaced(const QString& liveFile)
{
    QFile::remove(liveFile + QStringLiteral("-wal"));
    QFile::remove(liveFile + QStringLiteral("-shm"));
}
