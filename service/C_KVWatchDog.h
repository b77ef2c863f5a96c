// The version gate: asks the service once at start-up whether this client version may still run,
// shows the page the service names, and fails open on anything but an explicit refusal.
#pragma once

#include <QString>

class I_KVUrlLauncher;

class C_KVWatchDog
{
public:
    // True when the application may run. Blocks for one exchange.
    static bool CheckApplicationCanRun(const QString& url);
    // Opens the second "|" piece of a "MSG|" or "FOR|" reply, when it is an http or https address.
    static void LaunchUrl(const QString& reply);
    // Not owned; null restores the platform opener.
    static void SetUrlLauncher(I_KVUrlLauncher* launcher);

    static constexpr unsigned long kTopic = 0x1000000;
    static constexpr unsigned long kTopicUnknown = 0x800;
};
