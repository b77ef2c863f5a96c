// A file-event device that tests fill with raw bytes: each injected chunk is one read, exactly as
// given, malformed records included. It keeps the clone request and can be told to refuse.
#pragma once

#include "platform/I_KVFileEventDevice.h"

#include <QList>
#include <QMutex>
#include <QVector>
#include <QWaitCondition>

class C_KVInjectedFileEvents : public I_KVFileEventDevice
{
public:
    enum e_Failure { FAIL_NONE, FAIL_OPEN, FAIL_CLONE };
    explicit C_KVInjectedFileEvents(e_Failure failure = FAIL_NONE);

    bool Open() override;
    bool Clone(const s_KVFileEventClone& request) override;
    // The next chunk, cut to the size; waits for one as long as the time-out allows.
    int64_t Read(char* buffer, int64_t size, int timeoutMs) override;
    QString ErrorText() const override;

    void Inject(const QByteArray& chunk);
    // What the last clone asked for.
    QVector<int8_t> ClonedList() const;
    int32_t ClonedCount() const;
    int32_t ClonedDepth() const;

private:
    e_Failure m_failure;
    mutable QMutex m_mutex;
    QWaitCondition m_ready;
    QList<QByteArray> m_chunks;
    QVector<int8_t> m_list;
    int32_t m_count = -1;
    int32_t m_depth = -1;
    bool m_open = false;
    bool m_cloned = false;
};
