// What one run of the stand-in service is told on its command line: where it listens, where it
// keeps its data, its TLS files, and the answers that tests choose (version gate, load state).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class C_KVStandinConfig
{
public:
    // Loopback only unless told otherwise.
    std::string host = "127.0.0.1";
    // 0 takes any free port; the bound one is printed and, with portFile, written to that file.
    int port = 8711;
    std::string dataDir = "kvstandin-data";
    std::string portFile;
    // Both given: HTTPS with this certificate chain and key (PEM).
    std::string certFile;
    std::string keyFile;
    // The control and inspection endpoints under "/standin/" for tests.
    bool testHooks = false;
    // Accounts created at start-up when missing: login and password.
    std::vector<std::pair<std::string, std::string>> accounts;
    // Version gate: the first rule whose text occurs in the client's user agent gives the answer,
    // otherwise the default answer does.
    std::string wardexAnswer = "CUR";
    std::vector<std::pair<std::string, std::string>> wardexRules;
    // Load state sent in the "Morvex-status" header of every reply and in answer to GETLOAD.
    int load = 1;
    // Seconds a session lives after its sign-in.
    int sessionLifetime = 3600;
    // Space of every account in bytes, and the number of backup sets it may have.
    int64_t quota = int64_t(10) << 30;
    int points = 5;
    // Seconds a client has to send the head of a request, from its first byte (and to finish a TLS
    // handshake); a body or an answer may pause longer.
    int readTimeout = 5;
    // Seconds a request's body has from the end of its head, a second more for each KiB received.
    int bodyTimeout = 30;
    // Connections one address may hold; past it the one silent longest is closed for a newcomer.
    int connectionsPerAddress = 64;
    // Bytes the log gate takes in one request, and from one address in an hour.
    int64_t logUploadMax = int64_t(32) << 20;
    int64_t logUploadHourly = int64_t(128) << 20;
    bool quiet = false;
    // Only print the usage.
    bool help = false;

    bool UsesTls() const { return !certFile.empty() && !keyFile.empty(); }

    // False with a message for an unknown option or a bad value.
    bool Parse(int argc, char** argv, std::string& error);
    static std::string Usage();
};
