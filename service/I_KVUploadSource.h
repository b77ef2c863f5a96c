// A file part of a request made while it is sent (a file encrypted on the way). The fields go before
// it, so whatever they say of it (its digest) is known before the first byte is sent.
#pragma once

#include <QtGlobal>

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
    // True when the part reports the progress of its request itself (its making takes time of its own
    // before the first byte goes): the transport then sends no progress of its own for it.
    virtual bool ReportsProgress() const { return false; }
};
