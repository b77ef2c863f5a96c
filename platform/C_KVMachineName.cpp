/*
 * Looks for the first PRETTY_HOSTNAME assignment with a non-empty value, strips its shell quoting,
 * and falls back to the system's host name when the file cannot be opened or holds no such value.
 */
#include "platform/C_KVMachineName.h"

#include <QFile>
#include <QSysInfo>

namespace {
// machine-info holds shell-style assignments; the value may be quoted.
QString Unquote(QString value)
{
    value = value.trimmed();
    // The size check keeps a lone quote character from serving as both the opening and the closing
    // one.
    if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) && value.endsWith(value.at(0))) {
        const QChar quote = value.at(0);
        value = value.mid(1, value.size() - 2);
        if (quote == '"') {
            QString out;
            // A backslash gives way to the character after it, so \" becomes "; a single-quoted
            // value keeps its backslashes.
            for (int i = 0; i < value.size(); ++i) {
                if (value.at(i) == '\\' && i + 1 < value.size())
                    ++i;
                out += value.at(i);
            }
            value = out;
        }
    }
    return value;
}
} // namespace

QString C_KVMachineName::Read(const QString& machineInfoFile)
{
    QFile file(machineInfoFile);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith("PRETTY_HOSTNAME=")) {
                // 16 is the length of "PRETTY_HOSTNAME=".
                QString name = Unquote(line.mid(16));
                if (!name.isEmpty())
                    return name;
            }
        }
    }
    return QSysInfo::machineHostName();
}
