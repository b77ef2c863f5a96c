/*
 * Holds the link opener that GetLinkOpener() hands out, the desktop one until another is set.
 */
#include "gui/widgets/C_KVDesktopLinkOpener.h"

#include "platform/gui/C_KVUrlOpener.h"

namespace {
C_KVDesktopLinkOpener g_desktopOpener;
I_KVLinkOpener* g_opener = &g_desktopOpener;
} // namespace

bool C_KVDesktopLinkOpener::Open(const QString& target)
{
    return C_KVUrlOpener::Open(target);
}

I_KVLinkOpener* GetLinkOpener()
{
    return g_opener;
}

// Takes no ownership; null brings the desktop opener back.
I_KVLinkOpener* SetLinkOpener(I_KVLinkOpener* opener)
{
    I_KVLinkOpener* previous = g_opener;
    g_opener = opener ? opener : &g_desktopOpener;
    return previous;
}
