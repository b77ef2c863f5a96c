// Reading a contact file back on restore: the XML document of the file and its "contact" root, with
// the error lines of the vault that asks.
#pragma once

#include <QDomDocument>
#include <QString>

namespace kvcontacts {

// The error texts of each way a contact file can fail to read.
struct s_ContactFileErrors {
    const char* missing;
    const char* unreadable;
    const char* notXml;
    const char* notContact;
};

// Fills document from the file at path and gives its root "contact"; a null element, with the
// matching error line, when the file is missing, unreadable, not XML or holds no contact.
QDomElement ReadContactFile(const QString& path, QDomDocument& document, const s_ContactFileErrors& errors);

} // namespace kvcontacts
