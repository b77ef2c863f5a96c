/*
 * Gives the behaviours plain functions over the application centre, which is looked up on every
 * call instead of being kept. A missing centre or part therefore yields a neutral result: no
 * action, false, an empty string, 0 or null. Commands pass through the switch, settings through
 * the centre, and frequent saves are thinned out by a clock shared between threads.
 */
#include "behavior/KVBehaviorBus.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/I_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVReport.h"

#include <QElapsedTimer>

#include <atomic>
#include <limits>

namespace kvbehavior {

namespace {

I_KVCommandSwitch* Switch()
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetCmdSwitch() : nullptr;
}

} // namespace

void Attach(I_KVCommandReceive* receiver, std::initializer_list<uint32_t> ids)
{
    I_KVCommandSwitch* commandSwitch = Switch();
    if (!commandSwitch)
        return;
    commandSwitch->AddReceive(receiver, KVSWITCH_PRIORITY_NORMAL);
    for (uint32_t id : ids)
        commandSwitch->RegisterCommandID(id, receiver);
}

void Detach(I_KVCommandReceive* receiver)
{
    if (I_KVCommandSwitch* commandSwitch = Switch())
        commandSwitch->RemoveReceive(receiver);
}

bool Send(I_KVCommand& command)
{
    I_KVCommandSwitch* commandSwitch = Switch();
    return commandSwitch && commandSwitch->SendCommand(&command);
}

uint64_t ReceiverID(const I_KVCommandReceive* receiver)
{
    return KVIdentity(receiver);
}

void Log(const QString& text)
{
    KVReport(text, KVREPORT_PRIMARY, 1);
}

void Error(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

QString Conf(const char* key)
{
    // The QLatin1String converts to QString and so selects the other overload, where the centre is
    // checked.
    return Conf(QLatin1String(key));
}

QString Conf(const QString& key)
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetConf(key) : QString();
}

void SetConf(const char* key, const QString& value, e_KVConfType kind)
{
    SetConf(QString(QLatin1String(key)), value, kind);
}

void SetConf(const QString& key, const QString& value, e_KVConfType kind)
{
    if (C_KVAppCenter* centre = GetAppCenter())
        centre->SetConf(key, value, kind);
}

void SaveConf()
{
    if (C_KVAppCenter* centre = GetAppCenter())
        centre->SaveConf(false);
}

void SaveConfPaced()
{
    // One static for the whole process, so all callers share the limit. Half the minimum lets the
    // first call through at once, while subtracting the full minimum from the current time would
    // overflow.
    static std::atomic<qint64> s_lastMs { std::numeric_limits<qint64>::min() / 2 };
    if (TakeTurnEvery(s_lastMs, 1000))
        SaveConf();
}

qint64 NowMs()
{
    QElapsedTimer clock;
    // The reference time is only valid once the timer has started. Readings are meant to be
    // compared with each other, not read as a date.
    clock.start();
    return clock.msecsSinceReference();
}

bool TakeTurnEvery(std::atomic<qint64>& lastMs, qint64 everyMs)
{
    const qint64 now = NowMs();
    qint64 last = lastMs.load();
    // The exchange settles races. If two threads read 5000 at time 6200 with a 1000 ms interval,
    // both pass the first test, but only one swaps 5000 for 6200; the other finds the value
    // changed and gets false.
    return now - last >= everyMs && lastMs.compare_exchange_strong(last, now);
}

QString CoreOption(const char* name)
{
    bool present = false;
    return CoreOption(name, present);
}

QString CoreOption(const char* name, bool& present)
{
    QString value;
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    // The flag tells a missing option from one that is set to an empty text, since the value is
    // empty in both cases.
    present = options && options->GetString(QLatin1String(name), value);
    return value;
}

int NetworkStatus()
{
    C_KVAppCenter* centre = GetAppCenter();
    I_KVInternetCheckConnexion* checker = centre ? centre->GetInternetCheckConnexion() : nullptr;
    return checker ? checker->GetCurrentStatus() : 0;
}

std::unique_ptr<C_KVDataLoginInfo> StoredLogin(const char* key)
{
    QString text = Conf(key);
    if (text.isEmpty())
        return nullptr;
    I_KVSerialize* object = nullptr;
    const bool built = C_KVSerialize::BuildOject(text, &object);
    // Takes ownership before the result is checked, so an object of another type is freed on the
    // early return.
    std::unique_ptr<I_KVSerialize> owned(object);
    auto* login = built ? dynamic_cast<C_KVDataLoginInfo*>(object) : nullptr;
    if (!login)
        return nullptr;
    (void)owned.release(); // the caller owns the record now
    return std::unique_ptr<C_KVDataLoginInfo>(login);
}

} // namespace kvbehavior
