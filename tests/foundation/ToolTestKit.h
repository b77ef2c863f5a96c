// What the file-tool tests share: settings and core options without an application centre, a
// receiver that records progress commands, files made to measure, external tools and memory use.
#pragma once

#include "core/command/C_KVCommand.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/I_KVCommandReceive.h"
#include "tests/support/KVTestLayers.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Installed for its lifetime; settings and core options are plain maps.
class C_ToolTestCentre : public I_KVCentreAccess
{
public:
    C_ToolTestCentre()
        : m_previous(GetCentreAccess())
    {
        SetCentreAccess(this);
    }
    ~C_ToolTestCentre() override { SetCentreAccess(m_previous); }

    QString GetConfValue(const QString& key) const override { return m_conf.value(key); }
    bool SetConfValue(const QString& key, const QString& value, int) override
    {
        m_conf[key] = value;
        return true;
    }
    QString GetCoreOptionText(const QString& name) const override { return m_options.value(name); }

    QMap<QString, QString> m_conf;
    QMap<QString, QString> m_options;

private:
    I_KVCentreAccess* m_previous;
};

struct s_ToolProgress {
    uint32_t id;
    uint64_t done;
    uint64_t total;
};

// Records every progress command; OnProgress, when set, runs inside ReceiveCommand.
class C_ProgressRecorder : public I_KVCommandReceive
{
public:
    C_ProgressRecorder() { EXPECT_TRUE(kvtest::InstallCoreLayer()); }

    bool ReceiveCommand(I_KVCommand* command) override
    {
        s_ToolProgress p { command->GetCommandID(), 0, 0 };
        const bool ok = command->GetNbParam() == 2 && command->GetParam(0, &p.done) && command->GetParam(1, &p.total);
        if (!ok)
            ++m_malformed;
        m_progress.push_back(p);
        if (OnProgress)
            OnProgress(p);
        return true;
    }

    std::vector<s_ToolProgress> m_progress;
    int m_malformed = 0;
    std::function<void(const s_ToolProgress&)> OnProgress;
};

inline QByteArray RandomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[static_cast<int>(i)] = static_cast<char>(generator.generate() & 0xFF);
    return bytes;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where a sparse file of that size carries the 6 bytes "KVmark", so its content is not all zeros.
inline std::vector<qint64> SparseMarks(qint64 size)
{
    return { 0, size / 3, size / 2 + 4093, size - 6 };
}

inline bool MakeSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size))
        return false;
    for (qint64 at : SparseMarks(size)) {
        if (!file.seek(at) || file.write("KVmark") != 6)
            return false;
    }
    return file.size() == size;
}

// The bytes of such a file from offset at, built in memory.
inline QByteArray SparseContent(qint64 size, qint64 at, int length)
{
    QByteArray bytes(static_cast<int>(std::min<qint64>(length, size - at)), 0);
    for (qint64 mark : SparseMarks(size))
        for (int i = 0; i < 6; ++i)
            if (mark + i >= at && mark + i < at + bytes.size())
                bytes[static_cast<int>(mark + i - at)] = "KVmark"[i];
    return bytes;
}

struct s_RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline s_RunResult RunTool(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    s_RunResult result;
    if (!process.waitForStarted(10000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Resident memory of this process in KiB, 0 when unknown.
inline qint64 ResidentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Bound on memory growth while a tool streams a file of over 1 GiB. AddressSanitizer keeps freed
// memory in quarantine, so there only holding much of the file would show.
// Files read whole are over 1 GiB; the unoptimised sanitizer build reads just over 512 MiB, which
// still passes 2^32 bits.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 kStreamingGrowthLimitKiB = 512 * 1024;
inline constexpr qint64 kHugeFileBase = qint64(1) << 29;
#else
inline constexpr qint64 kStreamingGrowthLimitKiB = 16 * 1024;
inline constexpr qint64 kHugeFileBase = qint64(1) << 30;
#endif

// Watches resident memory on a thread of its own while it lives, for runs that report no progress.
class C_PeakMemory
{
public:
    C_PeakMemory()
        : m_before(ResidentKiB())
        , m_peak(m_before)
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                m_peak.store(std::max(m_peak.load(), ResidentKiB()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~C_PeakMemory() { Stop(); }

    // KiB above the resident size at construction.
    qint64 GrowthKiB()
    {
        Stop();
        return std::max(m_peak.load(), ResidentKiB()) - m_before;
    }

private:
    void Stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

    qint64 m_before;
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
