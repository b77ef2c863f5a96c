// What every behaviour does with the engine around it: join and leave the command switch, send a
// command, write its log lines, and read and write the settings store and the core options. Each does
// nothing while the application centre or its switch is missing.
#pragma once

#include "core/C_KVLocalConfig.h"

#include <QString>

#include "foundation/I_KVCommand.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>

class C_KVDataLoginInfo;
class I_KVCommandReceive;

namespace kvbehavior {

// Adds the receiver at priority 2 and registers it for the identifiers, in that order.
void Attach(I_KVCommandReceive* receiver, std::initializer_list<uint32_t> ids);
// Once it returns no delivery to the receiver runs and none follows.
void Detach(I_KVCommandReceive* receiver);
// The switch copies the command; false when there is none to take it.
bool Send(I_KVCommand& command);
// The identity a reply meant for the receiver carries.
uint64_t ReceiverID(const I_KVCommandReceive* receiver);

// Information at level 2, topic 1; errors at level 1, topic 2048, behind the error prefix.
void Log(const QString& text);
void Error(const QString& text);

QString Conf(const char* key);
QString Conf(const QString& key);
void SetConf(const char* key, const QString& value, e_KVConfType kind);
void SetConf(const QString& key, const QString& value, e_KVConfType kind);
void SaveConf();
// For figures that change with every stored item and that the next start asks the service for again:
// saves at most once a second, and a change within that second reaches the disk with the next save.
void SaveConfPaced();

// Milliseconds on the monotonic clock.
qint64 NowMs();
// True for one caller at most every everyMs, whichever thread asks: lastMs holds when the last turn
// was taken.
bool TakeTurnEvery(std::atomic<qint64>& lastMs, qint64 everyMs);
QString CoreOption(const char* name);
// With its presence.
QString CoreOption(const char* name, bool& present);
// The connectivity checker's current status; 0 without one.
int NetworkStatus();

// The login record a setting holds; null when it is empty or holds none.
std::unique_ptr<C_KVDataLoginInfo> StoredLogin(const char* key);

// The record of that kind a parameter holds, rebuilt; null when it is missing or of another kind.
template <typename T> std::unique_ptr<T> RecordParam(const I_KVCommand& command, unsigned index)
{
    I_KVSerialize* object = nullptr;
    if (!command.GetParam(index, &object) || !object)
        return nullptr;
    std::unique_ptr<I_KVSerialize> owned(object);
    T* record = dynamic_cast<T*>(object);
    if (!record)
        return nullptr;
    // The same object, now owned as a T.
    static_cast<void>(owned.release());
    return std::unique_ptr<T>(record);
}

} // namespace kvbehavior
