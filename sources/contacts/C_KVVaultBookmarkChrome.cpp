#include "sources/contacts/C_KVVaultBookmarkChrome.h"

#include "sources/contacts/C_KVBookmarkPlaces.h"

#include <QMutexLocker>

namespace {

QMutex m_BookmarkChromelocker;

const C_KVVaultBookmarkFile::s_Family kChrome = { "C_KVVaultBookmarkChrome", C_KVVaultBookmarkChrome::kConfigType,
    C_KVVaultBookmarkChrome::kVaultID, QT_TRANSLATE_NOOP("C_KVVaultBookmarkChrome", "Chrome Bookmarks"),
    &m_BookmarkChromelocker, &C_KVVaultBookmarkChrome::GetBookmarkFile, &C_KVVaultBookmarkChrome::IsChromeOpened };

} // namespace

C_KVVaultBookmarkChrome::C_KVVaultBookmarkChrome()
    : C_KVVaultBookmarkFile(kChrome)
{
}

QString C_KVVaultBookmarkChrome::GetBookmarkFile()
{
    // A lock of its own: Req_LIST asks while it holds the class lock.
    static QMutex pathLock;
    static QString m_bookmarkFile;
    QMutexLocker lock(&pathLock);
    if (!m_bookmarkFile.isEmpty())
        return m_bookmarkFile;
    bool settled = false;
    const QString file = C_KVBookmarkPlaces::ChromeFile(settled);
    // Kept only once the browser's folder is there, so that a browser installed later is found.
    if (settled)
        m_bookmarkFile = file;
    return file;
}

bool C_KVVaultBookmarkChrome::IsChromeOpened()
{
    return C_KVBookmarkPlaces::AnyRunning(
        { QStringLiteral("Google Chrome"), QStringLiteral("chrome"), QStringLiteral("chromium") });
}
