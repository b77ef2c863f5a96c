/*
 * Converts numbers and flags from text and builds folder texts from the process and its
 * environment. Nothing is kept between calls, so they work in any order, even before a
 * QCoreApplication exists.
 */
#include "foundation/KVHelperStandIns.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kvstandin {

QString IntToStr(unsigned long long value)
{
    return QString::number(value);
}

long long KVStrToInt(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const QString trimmed = text.trimmed();
    bool ok = false;
    const long long value = trimmed.toLongLong(&ok);
    if (ok)
        return value;
    // Values above the signed maximum get here: "18446744073709551615" fails the signed parse,
    // fits unsigned and returns as -1.
    const unsigned long long bits = trimmed.toULongLong(&ok);
    return ok ? static_cast<long long>(bits) : 0;
}

bool StrToBool(const QString& text)
{
    return text == QLatin1String("1") || text == QLatin1String("-1");
}

QString appath()
{
    // applicationDirPath() needs the application object; without one the /proc link gives the
    // folder.
    QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                  : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (folder.isEmpty())
        return QString();
    return folder.endsWith('/') ? folder : folder + '/';
}

QString tmppath()
{
    return qEnvironmentVariable("HOME") + QStringLiteral("/Library/Application Support/.KVBackup/Tmp/KVBackup/");
}

QString GetAppName()
{
    return QString();
}

} // namespace kvstandin
