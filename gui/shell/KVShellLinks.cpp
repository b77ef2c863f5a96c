/*
 * Vets an address before the link opener gets it.
 */
#include "gui/shell/KVShellLinks.h"

#include "gui/widgets/I_KVLinkOpener.h"

#include <QUrl>

bool KVIsWebLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

bool KVOpenWebLink(const QString& link)
{
    return KVIsWebLink(link) && GetLinkOpener()->Open(link);
}
