// The crash report of the client's previous run: the client's own crash log in the user's
// crash-report folder, logged and sent to the debug gate once, while the user lets crash reports go.
#pragma once

#include <QString>

// HOME + "/Library/Logs/CrashReporter/" + application name + ".crash.log".
QString KVCrashLogPath();
// Reports the crash log when it is newer than the setting "last_crash" and "send_crash_dump" is on.
void KVReportCrash();
