// The kernel's file-event device as the watcher daemon reads it: opened, cloned with the list of the
// event types wanted, then read as whole event records. Back ends: fanotify (whole file systems, for a
// daemon with the rights), recursive inotify of one folder tree, and an injector for tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Event types, in the numbering of the records.
enum e_KVFileEventType : int32_t {
    KVFSE_CREATE_FILE = 0,
    KVFSE_DELETE = 1,
    KVFSE_STAT_CHANGED = 2,
    KVFSE_RENAME = 3,
    KVFSE_CONTENT_MODIFIED = 4,
    KVFSE_EXCHANGE = 5,
    KVFSE_FINDER_INFO_CHANGED = 6,
    KVFSE_CREATE_DIR = 7,
    KVFSE_CHOWN = 8,
    KVFSE_MAX_KNOWN = 9,
    // The device lost events (its queue overflowed or a folder could not be watched): whatever changed
    // meanwhile is unknown. Always delivered; it carries no argument.
    KVFSE_EVENTS_DROPPED = 999,
};

// Argument types of a record: a 16-bit type, a 16-bit length, the data; KVFSE_ARG_DONE, alone, ends the
// record. Paths are KVFSE_ARG_STRING, their bytes followed by one zero byte counted in the length.
enum e_KVFileEventArg : uint16_t {
    KVFSE_ARG_STRING = 2,
    KVFSE_ARG_MAX_KNOWN = 12,
    KVFSE_ARG_DONE = 0xB33F,
};

enum e_KVFileEventReport : int8_t {
    KVFSE_IGNORE = 0,
    KVFSE_REPORT = 1,
};

// The clone request: one entry per event type (KVFSE_REPORT or KVFSE_IGNORE), their count, and the
// depth of the device's queue.
struct s_KVFileEventClone {
    const int8_t* eventList = nullptr;
    int32_t numEvents = 0;
    int32_t eventQueueDepth = 0;
};

class I_KVFileEventDevice
{
public:
    virtual ~I_KVFileEventDevice() = default;
    // Opens the device; false with ErrorText.
    virtual bool Open() = 0;
    // Starts delivering the requested types (needs Open); false with ErrorText when refused.
    virtual bool Clone(const s_KVFileEventClone& request) = 0;
    // Reads whole records, in host byte order, into the buffer: their size, 0 when none came within
    // the time-out (milliseconds, -1 for none), -1 on a failure. Types not requested never appear.
    virtual int64_t Read(char* buffer, int64_t size, int timeoutMs) = 0;
    virtual QString ErrorText() const = 0;
};

// One record: type, process, a string argument per path, the end mark. A path longer than an argument
// can hold is cut.
QByteArray KVFileEventRecord(int32_t type, int32_t pid, const QList<QByteArray>& paths);

// Which back end a daemon gets.
enum e_KVFileEventBackEnd { KVFSE_BACKEND_AUTO, KVFSE_BACKEND_FANOTIFY, KVFSE_BACKEND_INOTIFY };

// Whether this process may watch whole file systems (CAP_SYS_ADMIN and CAP_DAC_READ_SEARCH).
bool KVCanWatchFileSystems();

// The device of the back end: fanotify over the file systems holding the roots, or inotify over the
// first root's tree; AUTO takes fanotify when the rights allow it.
std::unique_ptr<I_KVFileEventDevice> KVMakeFileEventDevice(e_KVFileEventBackEnd backEnd, const QStringList& roots);
