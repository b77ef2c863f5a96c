/*
 * Holds the installed desktop without owning it; there is no fallback, so callers must expect
 * null.
 */
#include "platform/I_KVDesktop.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<I_KVDesktop*> g_desktop { nullptr };
}

I_KVDesktop* GetDesktop()
{
    return g_desktop.load();
}

void SetDesktop(I_KVDesktop* desktop)
{
    g_desktop.store(desktop);
}

void WriteAlertToStandardError(const QString& message, const QString& details)
{
    // Converted to the locale's encoding, which is what a terminal expects.
    const QByteArray text = (message + "\n" + details + "\n").toLocal8Bit();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}
