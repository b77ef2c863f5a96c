// The part every real file-event back end shares: the clone's report list, and the records made but
// not read yet, handed out whole.
#pragma once

#include "platform/I_KVFileEventDevice.h"

#include <QList>
#include <QVector>

class C_KVFileEventQueue : public I_KVFileEventDevice
{
public:
    QString ErrorText() const override { return m_error; }

protected:
    // Keeps the report list; false for a malformed request.
    bool TakeRequest(const s_KVFileEventClone& request);
    bool IsRequested(int32_t type) const;
    // Queues one record when its type was requested (lost events always are).
    void Emit(int32_t type, int32_t pid, const QList<QByteArray>& paths);
    bool HasRecords() const { return !m_records.isEmpty(); }
    // Moves as many whole records as fit into the buffer; their size.
    int64_t TakeRecords(char* buffer, int64_t size);
    void SetError(const QString& text) { m_error = text; }
    // The text of the system error number, after the context.
    void SetSystemError(const QString& context, int error);

private:
    QVector<int8_t> m_report;
    QList<QByteArray> m_records;
    QString m_error;
};
