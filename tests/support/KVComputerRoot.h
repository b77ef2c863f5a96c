// The core option that makes a folder of the test "the whole computer": the automatic choice's walk
// of the computer then reads nothing else on the machine, whatever other programs write meanwhile.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

namespace kvtest {
// The core options file's entry; the HOME of the moment unless another folder is given.
inline QString ComputerRootEntry(const QString& root = QDir::homePath())
{
    QString value = root;
    value.replace('\\', QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\""));
    return QStringLiteral(R"({"name": "COMPUTER_ROOT", "description": "", "value": "%1"})").arg(value);
}

// A core options file's text with the entry put first in its list; the text as it was when it
// holds no list.
inline QByteArray WithComputerRoot(QByteArray options, const QString& root = QDir::homePath())
{
    const int list = options.startsWith('[') ? 0 : options.indexOf("\n[") + 1;
    if (list < 0 || list >= options.size() || options.at(list) != '[')
        return options;
    options.insert(list + 1, "\n    " + ComputerRootEntry(root).toUtf8() + ",");
    return options;
}
} // namespace kvtest
