#include "service/KVServiceAccess.h"

#include "core/C_KVAppCenter.h"
#include "core/KVCentreHooks.h"
#include "service/C_KVInternetCheckConnexion.h"

#include "core/command/I_KVCommandSwitch.h"
#include "foundation/I_KVCentreAccess.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>

namespace {
std::atomic<I_KVCommandSwitch*> g_switch { nullptr };
std::atomic<C_KVInternetCheckConnexion*> g_checker { nullptr };
std::atomic<C_KVServerUrls*> g_urls { nullptr };
// The gate list is not thread-safe by itself (a lookup may store an empty entry).
QMutex g_urlsMutex;
} // namespace

void SetServiceCommandSwitch(I_KVCommandSwitch* commandSwitch)
{
    g_switch.store(commandSwitch);
}

I_KVCommandSwitch* GetServiceCommandSwitch()
{
    if (const C_KVAppCenter* centre = GetAppCenter())
        if (I_KVCommandSwitch* commandSwitch = centre->GetCmdSwitch())
            return commandSwitch;
    return g_switch.load();
}

void SetInternetCheckConnexion(C_KVInternetCheckConnexion* checker)
{
    g_checker.store(checker);
    // The core's stand-alone checker is kept in step with this one; a null is passed on as well.
    SetStandaloneInternetCheck(checker);
}

C_KVInternetCheckConnexion* GetInternetCheckConnexion()
{
    // The cast gives null both for a centre without a checker and for a checker of another class;
    // the installed one then answers.
    if (const C_KVAppCenter* centre = GetAppCenter())
        if (auto* checker = dynamic_cast<C_KVInternetCheckConnexion*>(centre->GetInternetCheckConnexion()))
            return checker;
    return g_checker.load();
}

void SetServiceUrls(C_KVServerUrls* urls)
{
    // Waits for a GetServiceUrl lookup in progress, so once a null is set that function no longer
    // touches the old list.
    QMutexLocker locker(&g_urlsMutex);
    g_urls.store(urls);
}

C_KVServerUrls* GetServiceUrls()
{
    return g_urls.load();
}

QString GetServiceUrl(e_KVGate gate)
{
    if (const C_KVAppCenter* centre = GetAppCenter()) {
        // An empty URL from the centre counts as no answer and the installed list is asked. The
        // lock below is held during that lookup, not just while the pointer is read.
        QString url = centre->GetUrl(gate);
        if (!url.isEmpty())
            return url;
    }
    QMutexLocker locker(&g_urlsMutex);
    C_KVServerUrls* urls = g_urls.load();
    return urls ? urls->GetUrl(gate) : QString();
}

bool SendServiceCommand(I_KVCommand* command)
{
    I_KVCommandSwitch* commandSwitch = GetServiceCommandSwitch();
    if (!commandSwitch) {
        I_KVCentreAccess* centre = GetCentreAccess();
        commandSwitch = centre ? centre->GetCmdSwitch() : nullptr;
    }
    // False without a switch or with a null command; otherwise the answer is the switch's own.
    return commandSwitch && command && commandSwitch->SendCommand(command);
}

QString GetServiceDebugOption(const QString& name)
{
    I_KVCentreAccess* centre = GetCentreAccess();
    return centre ? centre->GetDebugOption(name) : QString();
}

QString GetServiceCoreOption(const QString& name)
{
    I_KVCentreAccess* centre = GetCentreAccess();
    return centre ? centre->GetCoreOptionText(name) : QString();
}
