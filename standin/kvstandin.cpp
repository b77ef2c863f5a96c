// kvstandin: the stand-in backup service on loopback, for development and tests.
#include "standin/C_KVStandinServer.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace {
// Written beside, then renamed, so that a launcher polling for the file never reads half a number.
bool WritePortFile(const std::string& path, int port)
{
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fprintf(file, "%d\n", port) > 0 && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    std::fclose(file);
    return written && std::rename(temporary.c_str(), path.c_str()) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    C_KVStandinConfig config;
    std::string error;
    if (!config.Parse(argc, argv, error)) {
        std::cerr << "kvstandin: " << error << "\n" << C_KVStandinConfig::Usage();
        return 2;
    }
    if (config.help) {
        std::cout << C_KVStandinConfig::Usage();
        return 0;
    }

    // The signals are taken by one watcher thread, so the server threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    C_KVStandinServer server(config);
    if (!server.Start(error)) {
        std::cerr << "kvstandin: " << error << std::endl;
        return 1;
    }
    if (!config.portFile.empty() && !WritePortFile(config.portFile, server.Port())) {
        std::cerr << "kvstandin: cannot write " << config.portFile << std::endl;
        return 1;
    }
    std::cout << "kvstandin listening on " << server.BaseUrl() << " (data in " << config.dataDir << ")" << std::endl;

    std::thread watcher([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.Stop();
    });
    server.Run();
    // Run also ends when listening fails; wake the watcher so it can be joined.
    // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): the watcher takes it in sigwait, nothing is killed
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    std::cout << "kvstandin stopped" << std::endl;
    return 0;
}
