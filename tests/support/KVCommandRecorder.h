// A receiver that keeps a copy of every command the bus hands it (identifier, transaction, receiver,
// link, numeric and text parameters, delivering thread) and lets a test wait for what it expects
// with a deadline, never a fixed sleep. It can also hold the senders of one identifier until the test
// lets them go, to pin down what happens while a reply is on its way.
#pragma once

#include "core/command/C_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <QWaitCondition>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class I_KVCommandSwitch;
class QThread;

class C_KVCommandRecorder : public I_KVCommandReceive
{
public:
    static constexpr int kWaitMs = 30000;

    struct s_Received {
        uint32_t id = 0;
        uint64_t transaction = 0;
        uint64_t receiver = 0;
        uint64_t connect = 0;
        // Every parameter read as an unsigned number where it is one (16, 32 or 64 bits), and a
        // signed 16-bit one sign-extended.
        QVector<uint64_t> numbers;
        // Every text parameter, in order.
        QStringList texts;
        QByteArray bytes;
        std::shared_ptr<C_KVCommand> command;
        QThread* thread = nullptr;
        qint64 atMs = 0;
    };

    C_KVCommandRecorder() = default;
    // Listens on the bus for the identifiers while it lives; the bus must outlive it.
    C_KVCommandRecorder(I_KVCommandSwitch* bus, const QList<uint32_t>& ids);
    ~C_KVCommandRecorder() override;
    C_KVCommandRecorder(const C_KVCommandRecorder&) = delete;
    C_KVCommandRecorder& operator=(const C_KVCommandRecorder&) = delete;

    bool ReceiveCommand(I_KVCommand* command) override;

    // Adds this receiver to the bus for the identifiers; the test removes it before the bus goes.
    void Listen(I_KVCommandSwitch& bus, const QList<uint32_t>& ids);

    // What arrived of the identifier (of every identifier for 0), in arrival order.
    QList<s_Received> Received(uint32_t id = 0) const;
    int Count(uint32_t id = 0) const;
    // Everything that arrived, forgotten by the recorder.
    QList<s_Received> Take();
    void Clear();

    // True once at least count commands of the identifier arrived, false after timeoutMs.
    bool WaitFor(uint32_t id, int count, int timeoutMs = kWaitMs);
    // True once the condition holds over what arrived, false after timeoutMs.
    bool WaitUntil(const std::function<bool(const QList<s_Received>&)>& done, int timeoutMs = kWaitMs);
    // The first command of the identifier addressed to the receiver id, waiting for it; null after timeoutMs.
    std::shared_ptr<C_KVCommand> Wait(uint32_t id, uint64_t receiver, int timeoutMs = kWaitMs);

    // The first command of the identifier, or null.
    std::shared_ptr<C_KVCommand> First(uint32_t id) const;
    // The identifiers received so far that are among the given ones, in their order.
    std::vector<uint32_t> Sequence(std::initializer_list<uint32_t> among) const;
    // The receiver ids of the commands of the identifier, in arrival order.
    QList<uint64_t> Receivers(uint32_t id) const;
    // The thread that delivered the first command addressed to the receiver id.
    QThread* ThreadOf(uint64_t receiver) const;

    // Holds the senders of the commands of that identifier until they are released.
    void Hold(uint32_t id);
    void Release(uint64_t receiver);
    void ReleaseAll();

    // Runs on the delivering thread after the command was kept, outside the lock, so that it may send
    // on the bus.
    std::function<void(I_KVCommand*)> onReceive;

private:
    I_KVCommandSwitch* m_bus = nullptr;
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    QList<s_Received> m_received;
    QHash<uint32_t, int> m_counts;
    uint32_t m_holding = 0;
    QSet<uint64_t> m_released;
};

namespace kvtest {
// The files the upload worker reported as stored (its file reports with the uploaded flag set).
int UploadsReported(const C_KVCommandRecorder& recorder);
} // namespace kvtest
