// The client program's start and life around the engine: the command line, the engine's start, the
// start banner, the version gate, the customisation, translator and GUI settings, then the main
// window's life between the engine's start and stop.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QApplication;
class I_KVABackupGUI;

struct s_KVCommandLine {
    bool custom = false;
    // The folder after the last "-custom"; empty when none follows it.
    QString folder;
};

// What tests replace: the sleep of "/delayed" and the folder of the core options (empty: the
// program's folder).
struct s_KVShellStartHooks {
    std::function<void(unsigned long)> sleep;
    QString coreFolder;
};
void KVSetShellStartHooks(const s_KVShellStartHooks& hooks);

// The arguments after the program name; each exact "/delayed" sleeps 20 s as it is met.
s_KVCommandLine KVParseCommandLine(const QStringList& arguments);

// "DISPLAY_VERSION": the display text, with the version's last part behind a "." when asked.
QString KVDisplayVersion(const QString& display, bool withBuild, const QString& version);

// The marker a refused version leaves: created when absent, never through a symbolic link, an existing
// file left as it is. False when it could not be made.
bool KVCreateBackupLock(const QString& path);

// Steps after the application object exists: false when the start must not go on (the engine is shut
// then). Once per process; a test calls it with its own application.
bool KVStartShell(QApplication* app, const QStringList& arguments);

QApplication* InitCustomGUISDK(int& argc, char** argv);
void InitCoreCustomizations(char* folder);

// Init, the engine's start and Run; then, after the event loop, Shut, the window's deletion and the
// engine's stop.
void KVBeginRun(I_KVABackupGUI* gui);
void KVEndRun(I_KVABackupGUI* gui);
int RunApplication(QApplication* app, I_KVABackupGUI* gui);
