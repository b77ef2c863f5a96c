// The watcher daemon: hands the kernel's file events to every running client through its FIFO.
#include "watcher/C_KVWatcherDaemon.h"

#include "platform/KVProcessOwner.h"

#include <QDir>

#include <cstdio>
#include <cstring>

namespace {

// Turns the command line into a pipe folder and an event back end, then runs a daemon that never
// leaves its loop. Options are parsed first, and a second instance bows out before any daemon or
// device exists. The daemon object and the device stay separate: the device is passed to Start
// once, and after a successful start to every Turn.
const char kUsage[] = "usage: KVMacFSWatcher [--pipe-folder FOLDER] [--events auto|fanotify|inotify]\n"
                      "  Writes one line per file event into the FIFO of every client that left its marker in\n"
                      "  FOLDER (default /tmp/KVFSWatcher). fanotify watches the file systems of / and $HOME and\n"
                      "  needs CAP_SYS_ADMIN and CAP_DAC_READ_SEARCH; inotify watches the tree of $HOME; auto\n"
                      "  (the default) takes fanotify when the rights allow it. Runs until it is killed.\n";

int Usage(FILE* out, int status)
{
    std::fputs(kUsage, out);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QString folder = QStringLiteral("/tmp/KVFSWatcher");
    e_KVFileEventBackEnd backEnd = KVFSE_BACKEND_AUTO;
    bool explicitBackEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (!std::strcmp(option, "--help") || !std::strcmp(option, "-h"))
            return Usage(stdout, 0);
        // Every option but help needs a value, so a trailing "--events" ends here with status 2.
        if (i + 1 >= argc)
            return Usage(stderr, 2);
        const char* value = argv[++i];
        // A relative folder fails this test, matches no other option and ends in the usage error.
        if (!std::strcmp(option, "--pipe-folder") && value[0] == '/') {
            folder = QString::fromLocal8Bit(value);
        } else if (!std::strcmp(option, "--events")) {
            if (!std::strcmp(value, "auto"))
                backEnd = KVFSE_BACKEND_AUTO;
            else if (!std::strcmp(value, "fanotify"))
                backEnd = KVFSE_BACKEND_FANOTIFY;
            else if (!std::strcmp(value, "inotify"))
                backEnd = KVFSE_BACKEND_INOTIFY;
            else
                return Usage(stderr, 2);
            // The last --events wins: "fanotify" followed by "auto" clears the flag again.
            explicitBackEnd = backEnd != KVFSE_BACKEND_AUTO;
        } else {
            return Usage(stderr, 2);
        }
    }

    // Installed, the program's name is KVMacFSWatcher; a copy under another name is its own daemon.
    const QByteArray name = KVOwnProcessName();
    if (C_KVWatcherDaemon::isServiceAlreadyRunning(name.isEmpty() ? "KVMacFSWatcher" : name.constData())) {
        std::fputs("KVFSWatcher is already running ... exiting\n", stderr);
        return 0;
    }

    const QString home = QDir::homePath();
    C_KVWatcherDaemon daemon(folder, home);
    // From here on backEnd is never AUTO, so only explicitBackEnd still tells a requested fanotify
    // from a chosen one.
    if (backEnd == KVFSE_BACKEND_AUTO)
        backEnd = KVCanWatchFileSystems() ? KVFSE_BACKEND_FANOTIFY : KVFSE_BACKEND_INOTIFY;
    const QStringList roots
        = backEnd == KVFSE_BACKEND_FANOTIFY ? QStringList { QStringLiteral("/"), home } : QStringList { home };
    std::unique_ptr<I_KVFileEventDevice> device = KVMakeFileEventDevice(backEnd, roots);
    if (!daemon.Start(*device)) {
        // Only an automatically chosen fanotify may fall back; an explicit request fails with
        // status 1 rather than silently watching less.
        if (backEnd != KVFSE_BACKEND_FANOTIFY || explicitBackEnd)
            return 1;
        // The rights are there but the kernel refused the whole-system watch: watch HOME instead.
        backEnd = KVFSE_BACKEND_INOTIFY;
        // The assignment destroys the refused fanotify device, and the same daemon is started
        // again with the new one.
        device = KVMakeFileEventDevice(backEnd, { home });
        if (!daemon.Start(*device))
            return 1;
    }
    std::fprintf(stderr, "watching with %s\n", backEnd == KVFSE_BACKEND_FANOTIFY ? "fanotify" : "inotify");
    for (;;)
        daemon.Turn(*device);
}
