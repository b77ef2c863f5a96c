// Shared pieces of the application centre's tests: a folder with a CoreConf.ini, the reverse of the log
// scrambler, and the kit's recorder and condition wait.
#pragma once

#include "core/C_KVReportFile.h"
#include "core/command/C_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVComputerRoot.h"
#include "tests/support/KVWaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace kvcentre {

constexpr int kWaitMs = 10000;

using kvtest::WaitUntil;

// The core options of a test client, whose whole computer is the HOME of the moment, plus extra
// entries (already in the file's entry syntax).
inline QByteArray CoreConf(const QStringList& extra = {}, const QString& serverUrl = "http://127.0.0.1:1/base")
{
    QStringList entries = {
        R"({"name": "APP_NAME", "description": "", "value": "KVBackup"})",
        R"({"name": "EXE_NAME", "description": "", "value": "KVBackupExe"})",
        R"({"name": "CLIENT_NAME", "description": "", "value": "KVClient"})",
        R"({"name": "COMPANY_NAME", "description": "", "value": "KVCompany"})",
        R"({"name": "RELEASE_ID", "description": "", "value": "77"})",
        R"({"name": "APP_CLSID", "description": "", "value": "{clsid}"})",
        R"({"name": "VERSION_NUMBER", "description": "", "value": "1.2.3.4"})",
        QString(R"({"name": "SERVER_URL", "description": "", "value": "%1"})").arg(serverUrl),
        kvtest::ComputerRootEntry(),
    };
    entries += extra;
    return ("[\n" + entries.join(",\n") + "\n]\n").toUtf8();
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Decompressed by the system's own tool, so that the format is checked apart from the client; empty when
// the tool fails.
inline QByteArray SystemGunzip(const QString& path)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), { QStringLiteral("-dc"), path });
    if (!gzip.waitForFinished(20000) || gzip.exitCode() != 0)
        return QByteArray();
    return gzip.readAllStandardOutput();
}

// The reverse of the log scrambler. 0xFF, the one byte that shares its scrambled form, is no UTF-8.
inline QString Unscramble(const QByteArray& bytes)
{
    static const QByteArray inverse = [] {
        QByteArray table(256, 0);
        for (int b = 0; b < 0xFF; ++b)
            table[C_KVReportFile::ScrambleByte(static_cast<unsigned char>(b))] = static_cast<char>(b);
        return table;
    }();
    QByteArray plain;
    plain.reserve(bytes.size());
    for (char c : bytes)
        plain += inverse.at(static_cast<unsigned char>(c));
    return QString::fromUtf8(plain);
}

} // namespace kvcentre
