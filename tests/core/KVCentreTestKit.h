// Shared pieces of the application centre's tests: a folder with a CoreConf.ini, a receiver that
// records what reaches the command bus, the reverse of the log scrambler and a condition wait.
#pragma once

#include "core/C_KVReportFile.h"
#include "core/command/C_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace kvcentre {

constexpr int kWaitMs = 10000;

template <typename F> bool WaitUntil(F condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// The core options of a test client, plus extra entries (already in the file's entry syntax).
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

// Records every command the bus hands it, for the identifiers it registered.
class C_Probe : public I_KVCommandReceive
{
public:
    struct s_Seen {
        uint32_t id;
        QStringList texts;
    };

    bool ReceiveCommand(I_KVCommand* command) override
    {
        s_Seen seen { command->GetCommandID(), {} };
        QString text;
        for (unsigned i = 0; command->GetParam(i, &text); ++i)
            seen.texts << text;
        QMutexLocker locker(&m_mutex);
        m_seen.append(seen);
        return true;
    }
    QList<s_Seen> Seen(uint32_t id) const
    {
        QMutexLocker locker(&m_mutex);
        QList<s_Seen> result;
        for (const s_Seen& seen : m_seen)
            if (seen.id == id)
                result << seen;
        return result;
    }
    int Count(uint32_t id) const { return Seen(id).size(); }
    void Clear()
    {
        QMutexLocker locker(&m_mutex);
        m_seen.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<s_Seen> m_seen;
};

} // namespace kvcentre
