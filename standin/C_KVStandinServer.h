// The stand-in backup service: the eight gates of the service under one base address, answered the
// way the client expects (status lines, legacy error lines, FLU records, the load-state header,
// the session cookie), over HTTP or HTTPS, with its state in a C_KVStandinStore.
#pragma once

#include "standin/C_KVStandinAccounts.h"
#include "standin/C_KVStandinConfig.h"
#include "standin/C_KVStandinFaults.h"
#include "standin/C_KVStandinStore.h"
#include "standin/C_KVStandinTree.h"
#include "standin/C_KVStandinUploadCount.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class C_KVStandinConnections;
class C_KVStandinUploadBudget;
class I_KVStandinGate;

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

class C_KVStandinServer
{
public:
    explicit C_KVStandinServer(C_KVStandinConfig config);
    ~C_KVStandinServer();
    C_KVStandinServer(const C_KVStandinServer&) = delete;
    C_KVStandinServer& operator=(const C_KVStandinServer&) = delete;

    // Opens the store and binds the port; false with a message when either fails.
    bool Start(std::string& error);
    int Port() const { return m_port; }
    std::string BaseUrl() const;
    // Serves until Stop; call after Start.
    void Run();
    // From any thread (or a signal's watcher); Run returns soon after.
    void Stop();

    C_KVStandinFaults& Faults() { return m_faults; }
    C_KVStandinStore& Store() { return m_store; }
    C_KVStandinAccounts& Accounts() { return m_accounts; }
    C_KVStandinTree& Tree() { return m_tree; }

private:
    struct s_Part;
    struct s_Incoming;

    void Route();
    void Serve(const std::string& gate, const httplib::Request& request, httplib::Response& response,
        const httplib::ContentReader* reader);
    void Answer(const std::string& gate, const httplib::Request& request, httplib::Response& response, s_Incoming& in,
        std::string& command);
    void AnswerMain(const httplib::Request& request, httplib::Response& response, s_Incoming& in, std::string& command);
    // Keeps each log upload in the store's debug folder.
    void AnswerDebug(const httplib::Request& request, httplib::Response& response, s_Incoming& in);
    void AnswerVersion(const httplib::Request& request, httplib::Response& response);
    void Control(const httplib::Request& request, httplib::Response& response);
    bool ReadBody(const httplib::Request& request, const httplib::ContentReader& reader, s_Incoming& in);
    // The most a gate takes in one request body.
    uint64_t BodyLimit(const std::string& path, bool multipart) const;
    // On the head alone, before any byte of the body is read: the status refusing the request (0
    // when the gate takes it), set in the response with the connection to be closed after it.
    int RefuseBody(const httplib::Request& request, httplib::Response& response);
    void Log(const std::string& line);

    C_KVStandinConfig m_config;
    C_KVStandinStore m_store;
    C_KVStandinAccounts m_accounts;
    C_KVStandinFaults m_faults;
    C_KVStandinTree m_tree;
    C_KVStandinUploadCount m_uploads;
    // Asked in turn for each request of the main gate that is not a transfer.
    std::vector<std::unique_ptr<I_KVStandinGate>> m_gates;
    std::unique_ptr<C_KVStandinConnections> m_connections;
    std::unique_ptr<C_KVStandinUploadBudget> m_logBudget;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::mutex m_answersMutex;
    std::mutex m_logMutex;
};
