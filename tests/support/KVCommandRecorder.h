// A receiver that keeps what arrives of each command (identifier, transaction, numeric parameters)
// and lets a test wait for a number of them without fixed sleeps.
#pragma once

#include "foundation/I_KVCommandReceive.h"

#include <QList>
#include <QMutex>
#include <QVector>
#include <QWaitCondition>

#include <cstdint>

class C_KVCommandRecorder : public I_KVCommandReceive
{
public:
    struct s_Received {
        uint32_t id = 0;
        uint64_t transaction = 0;
        uint64_t receiver = 0;
        // Every parameter read as an unsigned number where it is one (16, 32 or 64 bits), and a
        // signed 16-bit one sign-extended.
        QVector<uint64_t> numbers;
        qint64 atMs = 0;
    };

    bool ReceiveCommand(I_KVCommand* command) override;

    QList<s_Received> Received(uint32_t id = 0) const;
    int Count(uint32_t id) const;
    // True once at least count commands of the identifier arrived, false after timeoutMs.
    bool WaitFor(uint32_t id, int count, int timeoutMs);
    void Clear();

private:
    mutable QMutex m_mutex;
    QWaitCondition m_arrived;
    QList<s_Received> m_received;
};
