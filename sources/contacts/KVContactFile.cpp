/*
 * Turns a stored contact file into an XML tree by checking in turn that it exists, opens, parses
 * and has the right root. The first failing step logs the caller's own text for it and ends the
 * reading.
 */
#include "sources/contacts/KVContactFile.h"

#include "sources/contacts/KVContactLog.h"

#include <QFile>
#include <QFileInfo>

namespace kvcontacts {

QDomElement ReadContactFile(const QString& path, QDomDocument& document, const s_ContactFileErrors& errors)
{
    if (!QFileInfo::exists(path)) {
        Error(QLatin1String(errors.missing));
        return QDomElement();
    }
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        Error(QLatin1String(errors.unreadable));
        return QDomElement();
    }
    const QString text = QString::fromUtf8(source.readAll());
    source.close();
    document = QDomDocument(QStringLiteral("KVXMLcontact"));
    if (!document.setContent(text)) {
        Error(QLatin1String(errors.notXml));
        return QDomElement();
    }
    QDomElement root = document.documentElement();
    // Well-formed XML of another kind gets this far and is refused by its root name, compared with
    // exact case.
    if (root.isNull() || root.tagName() != QLatin1String("contact")) {
        Error(QLatin1String(errors.notContact));
        return QDomElement();
    }
    return root;
}

} // namespace kvcontacts
