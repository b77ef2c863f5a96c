// Hands a web, mail or local file address to the desktop's default application (xdg-open behind
// QDesktopServices). Other schemes are refused, so a text from outside can never start a program.
#pragma once

#include <QString>
#include <QUrl>

class C_KVUrlOpener
{
public:
    // The address Open would hand over: an absolute local path becomes a file address; invalid when the
    // text is no http, https, mailto or file address.
    static QUrl ToAllowedUrl(const QString& text);
    // False when the address is refused or the desktop could not open it.
    static bool Open(const QString& text);
};
