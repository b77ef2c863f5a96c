// What the compare action and the upload worker share: the form of an accepted item's application
// data, the record of the interrupted upload, settings and debug options read afresh, and waits that
// give way to a cancel.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class C_KVCurrentUploadManager;
class I_KVCommand;

// Application data of an item accepted for upload: selection, file identifier, changed.
struct s_KVUploadTag {
    int32_t selection = 0;
    uint64_t fileID = 0;
    bool changed = false;

    // Absent fields read as 0, 0 and false.
    static s_KVUploadTag Parse(const QString& applicationData);
    // The previous application data (the selection), the identifier and the changed flag joined by "|".
    static QString Build(const QString& previous, uint64_t fileID, bool changed);
};

namespace kvupload {

// The engine's record of the interrupted upload; a host without the engine (a bench) gives its own.
C_KVCurrentUploadManager* CurrentUpload();
void UseCurrentUpload(C_KVCurrentUploadManager* manager);

QString Conf(const QString& key);
QString DebugOption(const QString& name);
QString CoreOption(const QString& name);
// On the command switch; false without one.
bool SendOnSwitch(I_KVCommand* command);
// Through the scheduler; false without one.
bool SendOnScheduler(I_KVCommand* command);

using Sleeper = std::function<void(unsigned long ms)>;
void ThreadSleep(unsigned long ms);

// Sleeps whole steps while less than total milliseconds were slept and cancelled is not set; false
// when cancelled.
bool SleepSteps(
    uint64_t totalMs, unsigned long stepMs, const std::atomic<bool>& cancelled, const Sleeper& sleep = ThreadSleep);

} // namespace kvupload
