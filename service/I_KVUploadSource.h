// A file part of a request made while it is sent (a file encrypted on the way), and a field whose
// value is only known once the part has been read whole (its digest), sent after the part.
#pragma once

#include <QByteArray>
#include <QString>

class I_KVUploadSource
{
public:
    virtual ~I_KVUploadSource() = default;

    // The part's length, known before the first byte is made.
    virtual qint64 Length() const = 0;
    // Back to the first byte, for a request posted again; false when that cannot be done.
    virtual bool Rewind() = 0;
    // The next bytes, at most max; -1 on failure (the transfer is then abandoned).
    virtual qint64 Read(char* into, qint64 max) = 0;

    // The trailing field ("" for none), the length of its value, and its value once the part was
    // read whole (empty before).
    virtual QString TrailerName() const = 0;
    virtual qint64 TrailerLength() const = 0;
    virtual QByteArray Trailer() const = 0;
};
