#include "standin/C_KVStandinServer.h"

#include "standin/C_KVStandinBackupSetGate.h"
#include "standin/C_KVStandinCall.h"
#include "standin/C_KVStandinConnections.h"
#include "standin/C_KVStandinHttpServer.h"
#include "standin/C_KVStandinListingGate.h"
#include "standin/C_KVStandinProtocol.h"
#include "standin/C_KVStandinSessionGate.h"
#include "standin/C_KVStandinSignInGate.h"
#include "standin/C_KVStandinStatement.h"
#include "standin/C_KVStandinTransfers.h"
#include "standin/C_KVStandinTree.h"
#include "standin/C_KVStandinTreeGate.h"
#include "standin/C_KVStandinUpdateGate.h"
#include "standin/C_KVStandinUploadBudget.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace {
// Form fields and raw bodies are small texts; only file parts are large, and those go to disk.
constexpr size_t kMaxField = 16u << 20;
// This limit is for bodies that are not multipart; the debug gate takes its own from the
// configuration.
constexpr size_t kMaxBody = 1u << 20;
// Longest silence within a body and longest wait to write an answer.
constexpr int kTransferTimeoutSeconds = 30;
// Requests one connection may carry, as a web server allows: the library's five made a client that
// keeps its connection open connect anew every fifth request.
constexpr size_t kKeepAliveRequests = 1000;

// A route and the name under which the handlers, the faults and the log lines know it.
struct s_Gate {
    const char* path;
    const char* name;
};
// The main, upload and sign-in gates share one address: they are told apart by the request.
const s_Gate kGates[] = {
    { "/gate/vexgargate.php", "main" },
    { "/gate/debug.php", "debug" },
    { "/gate/current.php", "update" },
    { "/gate/ping.php", "ping" },
    { "/gate/checkme.php", "version" },
    { "/gate/download.php", "download" },
};

// Keeps a value on one line of the recorded description. The backslash is doubled so that a typed
// "\n" stays distinct from a real line break.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            // The casts matter where char is signed: bytes from 0x80 up would be negative, count
            // as below 0x20 and break UTF-8 text into escapes.
            std::snprintf(hex, sizeof(hex), "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else
            out += c;
    }
    return out;
}

// An unknown path gives "", never null, so callers can build a std::string from the result.
const char* GateOf(const std::string& path)
{
    for (const s_Gate& gate : kGates)
        if (path == gate.path)
            return gate.name;
    return "";
}

// A Content-Length of digits only; several must agree.
bool LengthOf(const httplib::Request& request, uint64_t& length)
{
    // Without the header the loop does not run: length keeps the caller's value and the result is
    // true.
    const size_t count = request.get_header_value_count("Content-Length");
    for (size_t i = 0; i < count; ++i) {
        const std::string text = request.get_header_value("Content-Length", i);
        if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        // Nineteen digits at most always fit an unsigned 64-bit number, so std::stoull cannot
        // throw here.
        const uint64_t value = std::stoull(text);
        if (i > 0 && value != length)
            return false;
        length = value;
    }
    return true;
}

// The whole text must be a number: "12x" gives the fallback, not 12, and so does an empty text.
int ToInt(const std::string& text, int fallback)
{
    if (text.empty())
        return fallback;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' ? static_cast<int>(n) : fallback;
}
} // namespace

// One part of a form. A field keeps its text in value; a part with a filename goes to the file at
// tmpPath instead, with its bytes counted in size. The struct has no destructor, so it can be
// moved into the list without closing or removing anything; s_Incoming does the cleaning up.
struct C_KVStandinServer::s_Part {
    std::string name;
    std::string filename;
    std::string value;
    std::string tmpPath;
    uint64_t size = 0;
    int fd = -1;
};

// The body of one request and the owner of its temporary files. Whoever takes a file over must
// empty the part's tmpPath, or the destructor removes the file when the request ends.
struct C_KVStandinServer::s_Incoming {
    std::vector<s_Part> parts;
    std::string body;
    bool multipart = false;
    bool tooLarge = false;
    // The most the gate takes, counted over the whole body as it arrives.
    uint64_t limit = 0;
    // Counts the bytes handed over by the reader, which also covers a chunked body, whose length
    // the head does not tell.
    uint64_t received = 0;

    // False tells the reader to stop, and tooLarge lets Serve answer 413 instead of 400. A body of
    // exactly the limit still passes.
    bool Count(size_t size)
    {
        received += size;
        tooLarge = received > limit;
        return !tooLarge;
    }

    ~s_Incoming()
    {
        for (s_Part& part : parts) {
            if (part.fd >= 0)
                ::close(part.fd);
            if (!part.tmpPath.empty())
                ::unlink(part.tmpPath.c_str());
        }
    }
    // The first part of that name wins. The pointer is good as long as the parts list is not
    // changed.
    const s_Part* Find(const std::string& name) const
    {
        for (const s_Part& part : parts)
            if (part.name == name)
                return &part;
        return nullptr;
    }
    // A file part gives "" here, the same as a missing one: its content is on disk and not in
    // value.
    std::string Value(const std::string& name) const
    {
        const s_Part* part = Find(name);
        return part && part->filename.empty() ? part->value : std::string();
    }
};

// Stores the settings and wires the tree to the store; files and sockets are not touched until
// Start.
C_KVStandinServer::C_KVStandinServer(C_KVStandinConfig config)
    : m_config(std::move(config))
    , m_tree(m_store)
{
}

C_KVStandinServer::~C_KVStandinServer()
{
    Stop();
}

// Takes the port that Start got from binding, not the configured one, so it is of use only after
// Start has succeeded.
std::string C_KVStandinServer::BaseUrl() const
{
    return std::string(m_config.UsesTls() ? "https://" : "http://") + m_config.host + ":" + std::to_string(m_port)
        + "/";
}

bool C_KVStandinServer::Start(std::string& error)
{
    // The order counts: the tree was built on the store, and the accounts need the store's
    // database path, so the store opens first.
    if (!m_store.Open(m_config.dataDir, error) || !m_tree.Open(error)
        || !m_accounts.Open(m_store.DatabasePath(), error))
        return false;
    m_store.SetSessionLifetime(m_config.sessionLifetime);
    // AnswerMain and Control ask the gates in this order, and the first to take a call or an
    // action ends the search. The gates hold references to members of this server and must not
    // outlive it.
    m_gates.clear();
    m_gates.push_back(std::make_unique<C_KVStandinSignInGate>(m_store, m_accounts));
    m_gates.push_back(
        std::make_unique<C_KVStandinBackupSetGate>(m_store, m_tree, m_accounts, m_config.quota, m_config.points));
    m_gates.push_back(std::make_unique<C_KVStandinListingGate>(m_tree, m_store, m_accounts));
    m_gates.push_back(std::make_unique<C_KVStandinSessionGate>(m_store, m_accounts, [this] {
        // The load can be changed by a control request on another thread, so it is read under the
        // lock at the time of the call.
        std::lock_guard<std::mutex> lock(m_answersMutex);
        return m_config.load;
    }));
    m_gates.push_back(std::make_unique<C_KVStandinTreeGate>(m_store, m_tree, m_accounts));
    // The result is not looked at, so an account that cannot be created does not keep the server
    // from starting.
    for (const auto& account : m_config.accounts)
        m_store.CreateAccount(account.first, account.second);
    m_logBudget = std::make_unique<C_KVStandinUploadBudget>(static_cast<uint64_t>(m_config.logUploadHourly));

    C_KVStandinStream::s_Timeouts timeouts;
    timeouts.headMs = m_config.readTimeout * 1000;
    timeouts.bodyMs = kTransferTimeoutSeconds * 1000;
    timeouts.bodyTotalMs = m_config.bodyTimeout * 1000;
    m_connections = std::make_unique<C_KVStandinConnections>(
        m_config.connectionsPerAddress, timeouts, [this](const std::string& line) { Log(line); });
    // Bind belongs to the concrete server type, while m_server is used through the common one. The
    // function keeps a plain pointer to the concrete object, which stays valid because moving the
    // unique_ptr does not move the object.
    std::function<int(const std::string&, int)> bind;
    if (m_config.UsesTls()) {
        auto server = std::make_unique<C_KVStandinHttpServer<httplib::SSLServer>>(
            *m_connections, m_config.certFile.c_str(), m_config.keyFile.c_str());
        bind = [server = server.get()](const std::string& host, int port) { return server->Bind(host, port); };
        m_server = std::move(server);
    } else {
        auto server = std::make_unique<C_KVStandinHttpServer<httplib::Server>>(*m_connections);
        bind = [server = server.get()](const std::string& host, int port) { return server->Bind(host, port); };
        m_server = std::move(server);
    }
    // Checked before any handler is set, as a TLS server whose certificate or key did not load is
    // no use for binding.
    if (!m_server->is_valid()) {
        error = "cannot load the certificate " + m_config.certFile + " or its key " + m_config.keyFile;
        return false;
    }
    // More workers than one address may hold connections, so that an address can never take all.
    const int workers = C_KVStandinConnections::WorkersFor(m_config.connectionsPerAddress);
    // The library takes ownership of the queue and deletes it. The number is captured by value
    // because the function runs later, when listening starts.
    m_server->new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
    m_server->set_tcp_nodelay(true);
    m_server->set_keep_alive_max_count(kKeepAliveRequests);
    // The handlers are registered before the port is taken, so none is added while requests are
    // being served.
    Route();
    m_port = bind(m_config.host, m_config.port);
    if (m_port <= 0) {
        error = "cannot listen on " + m_config.host + ":" + std::to_string(m_config.port);
        return false;
    }
    return true;
}

// Blocks until the server is stopped, and returns at once when Start never created one.
void C_KVStandinServer::Run()
{
    if (m_server)
        m_server->listen_after_bind();
}

// Waiting faults are ended first: a worker asleep in one would otherwise hold up the shutdown for
// the rest of its stall. The null checks cover a Start that failed early or was never called,
// since the destructor comes here too.
void C_KVStandinServer::Stop()
{
    m_faults.Stop();
    if (m_server)
        m_server->stop();
    if (m_connections)
        m_connections->CloseAll();
}

void C_KVStandinServer::Log(const std::string& line)
{
    if (m_config.quiet)
        return;
    // Workers log at the same time; the lock keeps their lines from mixing.
    std::lock_guard<std::mutex> lock(m_logMutex);
    std::cout << line << std::endl;
}

void C_KVStandinServer::Route()
{
    for (const s_Gate& gate : kGates) {
        // Copied into the handlers, which are called long after this loop has ended.
        const std::string name = gate.name;
        // A GET has no body to read, so Serve gets no reader and works with an empty s_Incoming.
        m_server->Get(gate.path, [this, name](const httplib::Request& request, httplib::Response& response) {
            Serve(name, request, response, nullptr);
        });
        // Taking a ContentReader makes the library leave the body unread, so that ReadBody can
        // count it and send files to disk as it arrives.
        m_server->Post(gate.path,
            [this, name](const httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader& reader) { Serve(name, request, response, &reader); });
    }
    // These routes exist only with the test hooks on; otherwise their paths are unknown ones to
    // the server.
    if (m_config.testHooks) {
        m_server->Get("/standin/control",
            [this](const httplib::Request& request, httplib::Response& response) { Control(request, response); });
        // Uploads stored per item for the account of a login.
        m_server->Get("/standin/uploads", [this](const httplib::Request& request, httplib::Response& response) {
            const int64_t account = m_store.AccountByEmail(request.get_param_value("login"));
            if (account == 0) {
                response.status = 404;
                response.set_content("no such account", "text/plain");
                return;
            }
            response.set_content(m_uploads.Report(account), "text/plain");
        });
        m_server->Get("/standin/last", [this](const httplib::Request& request, httplib::Response& response) {
            response.set_content(m_faults.Last(request.get_param_value("gate")), "text/plain");
        });
    }
    // A body the gate would not take is refused on its head alone, whether or not the client waits
    // for leave to send it.
    m_server->set_expect_100_continue_handler([this](const httplib::Request& request, httplib::Response& response) {
        // The library goes on to the body on 100; any other status is sent as the final answer.
        const int status = RefuseBody(request, response);
        return status != 0 ? status : 100;
    });
    // Covers clients that send the body without asking. Calling RefuseBody twice for one request
    // would take its length from the hourly budget twice, hence the test for the header.
    m_server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // The library asked the handler above already.
        if (request.get_header_value("Expect") == "100-continue")
            return httplib::Server::HandlerResponse::Unhandled;
        return RefuseBody(request, response) != 0 ? httplib::Server::HandlerResponse::Handled
                                                  : httplib::Server::HandlerResponse::Unhandled;
    });
    // Requests refused on their head or sent to an unknown path do not get to Serve, so this is
    // where they are logged, with "-" for the gate and the command.
    m_server->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        Log(StandinNow() + " " + request.remote_addr + " " + request.method + " " + request.path + " - - "
            + std::to_string(response.status));
    });
}

// False means that the body was too large, broken or could not be stored; the caller tells the
// first case by in.tooLarge. Whatever was received until then stays in the s_Incoming, whose
// destructor removes the files.
bool C_KVStandinServer::ReadBody(const httplib::Request& request, const httplib::ContentReader& reader, s_Incoming& in)
{
    if (!request.is_multipart_form_data()) {
        return reader([&](const char* data, size_t size) {
            if (!in.Count(size))
                return false;
            in.body.append(data, size);
            return true;
        });
    }
    in.multipart = true;
    // The first function runs at the start of a part and the second for its data, in one or more
    // pieces, so the data always belongs to the last part in the list.
    return reader(
        [&](const httplib::MultipartFormData& header) {
            s_Part part;
            part.name = header.name;
            part.filename = header.filename;
            if (!part.filename.empty()) {
                std::string path = m_store.UploadFolder() + "/part-XXXXXX";
                // mkstemp writes the final name over the X's, so tmpPath may be set only
                // afterwards, and only if the file was created.
                part.fd = ::mkstemp(&path[0]);
                if (part.fd < 0)
                    return false;
                part.tmpPath = path;
            }
            in.parts.push_back(std::move(part));
            return true;
        },
        [&](const char* data, size_t size) {
            if (!in.Count(size))
                return false;
            s_Part& part = in.parts.back();
            if (part.fd >= 0) {
                while (size > 0) {
                    // A write may take less than it was given, so it is repeated with the rest.
                    const ssize_t written = ::write(part.fd, data, size);
                    if (written <= 0)
                        return false;
                    data += written;
                    size -= static_cast<size_t>(written);
                    part.size += static_cast<uint64_t>(written);
                }
                return true;
            }
            // Fields stay in memory, so each has a limit of its own besides that of the whole
            // body. On the main gate the whole may be far larger, as it makes room for a file.
            if (part.value.size() + size > kMaxField) {
                in.tooLarge = true;
                return false;
            }
            part.value.append(data, size);
            return true;
        });
}

// RefuseBody holds the announced length against this number and Serve the bytes that arrive, so
// both go by one limit. With a quota of 100 MiB, a multipart request to the main gate may have 116
// MiB: the extra 16 MiB leave room for the fields around the file.
uint64_t C_KVStandinServer::BodyLimit(const std::string& path, bool multipart) const
{
    const std::string gate = GateOf(path);
    if (gate == "debug")
        return static_cast<uint64_t>(m_config.logUploadMax);
    // One upload can be no larger than the space of an account.
    if (gate == "main" && multipart)
        return static_cast<uint64_t>(m_config.quota) + kMaxField;
    return multipart ? kMaxField : kMaxBody;
}

// Returns 0 to let the request go on, otherwise the status already set in the response. The order
// of the tests matters: the budget comes last, so that a request refused for another reason takes
// nothing from it. A chunked body has length 0 here and passes the size test; ReadBody limits it
// while it arrives.
int C_KVStandinServer::RefuseBody(const httplib::Request& request, httplib::Response& response)
{
    const bool chunked = request.has_header("Transfer-Encoding");
    const bool sized = request.has_header("Content-Length");
    const bool debug = std::string(GateOf(request.path)) == "debug";
    uint64_t length = 0;
    int status = 0;
    // Stays -1 unless the budget sets it, and then no Retry-After header is sent.
    int retryAfter = -1;
    if ((chunked && sized) || !LengthOf(request, length))
        status = 400;
    else if (length > BodyLimit(request.path, request.is_multipart_form_data()))
        status = 413;
    // The hour's budget is taken on the length given, so uploads of the log gate must give one.
    else if (debug && !sized && (chunked || request.method == "POST" || request.method == "PUT"))
        status = 411;
    else if (debug && length > 0 && !m_logBudget->Take(request.remote_addr, length, retryAfter))
        status = 429;
    if (status == 0)
        return 0;
    response.status = status;
    if (retryAfter >= 0)
        response.set_header("Retry-After", std::to_string(retryAfter));
    response.set_header("Connection", "close");
    response.set_content(status == 429 ? "too much uploaded this hour" : "request body refused", "text/plain");
    // The body may follow regardless: it is not read as the next request.
    C_KVStandinConnections::CloseAfterThisRequest();
    return status;
}

// Handles one request from body to log line. The steps build on each other: the command is needed
// to pick a fault, and the request is recorded before faults apply, so a test can also look up a
// request that was stalled or dropped.
void C_KVStandinServer::Serve(const std::string& gate, const httplib::Request& request, httplib::Response& response,
    const httplib::ContentReader* reader)
{
    const auto started = std::chrono::steady_clock::now();
    s_Incoming in;
    // The limit must be set before reading, since it starts at 0 and the first byte would be
    // refused.
    in.limit = BodyLimit(request.path, request.is_multipart_form_data());
    if (reader && !ReadBody(request, *reader, in)) {
        response.status = in.tooLarge ? 413 : 400;
        // What is left of the body must not be read as the next request.
        response.set_header("Connection", "close");
        C_KVStandinConnections::CloseAfterThisRequest();
        Log(StandinNow() + " " + request.remote_addr + " " + request.method + " " + request.path + " " + gate + " - "
            + std::to_string(response.status));
        return;
    }
    for (s_Part& part : in.parts)
        if (part.fd >= 0) {
            ::close(part.fd);
            // Set to -1 so that the destructor does not close the same number again, which by then
            // may belong to another thread's file.
            part.fd = -1;
        }

    std::string command;
    if (gate == "main") {
        const std::string zormit = in.Value("ZORMIT");
        // A ZORMIT of exactly 4 bytes marks the legacy form, with the command in a field of its
        // own; anything longer is read as a record that carries its command. If that fails the
        // command stays empty and AnswerMain gives the error.
        if (zormit.size() == 4) {
            command = in.Value("command");
        } else {
            C_KVStandinProtocol::s_Record record;
            if (C_KVStandinProtocol::ParseRequest(zormit, record))
                command = record.command;
        }
    }

    if (m_config.testHooks) {
        std::string description = "method " + request.method + "\npath " + request.path + "\n";
        for (const char* name : { "Expect", "Range", "User-Agent", "Content-Type", "Cookie" })
            if (request.has_header(name))
                description += std::string("header ") + name + ": " + request.get_header_value(name) + "\n";
        for (const s_Part& part : in.parts) {
            if (part.filename.empty())
                description += "field " + part.name + "=" + Escaped(part.value) + "\n";
            else
                description += "file " + part.name + " " + part.filename + " " + std::to_string(part.size) + "\n";
        }
        if (!in.multipart && !in.body.empty())
            description += "body " + Escaped(in.body) + "\n";
        m_faults.Record(gate, description);
    }

    C_KVStandinFaults::s_Fault fault;
    // Taken once per request and kept, so that the stall, the answer and the log line all speak of
    // the same fault.
    const bool faulty = m_faults.Take(gate, command, fault);
    if (faulty && fault.stallMs > 0)
        m_faults.SleepUnlessStopped(fault.stallMs);
    // A fault that only stalls does not end here: after the wait the request is answered as usual.
    if (faulty && (fault.status != 0 || fault.drop)) {
        response.status = fault.status != 0 ? fault.status : 200;
        if (fault.retryAfter >= 0)
            response.set_header("Retry-After", std::to_string(fault.retryAfter));
        if (fault.drop) {
            // The headers go out, then the connection breaks before any byte of the body.
            response.set_content_provider(1024, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
        } else {
            response.set_content(fault.body, "text/plain");
        }
    } else if (const int refusal = gate == "main" && (command == "PUT" || command == "PUT_BY_ID")
            ? m_faults.UploadRefusal(in.Value("param2"))
            : 0) {
        // The refusal is in the text alone; the HTTP status is left as for a normal answer.
        response.set_content(C_KVStandinProtocol::ErrorLine(refusal, "upload refused"), "text/plain");
    } else {
        Answer(gate, request, response, in, command);
    }
    {
        // Locked only now, because AnswerVersion takes the same mutex, as does the load function
        // given to the session gate: holding it during Answer would block the thread on itself.
        std::lock_guard<std::mutex> lock(m_answersMutex);
        response.set_header("Morvex-status", std::to_string(m_config.load));
    }

    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    uint64_t received = in.body.size();
    for (const s_Part& part : in.parts)
        received += part.filename.empty() ? part.value.size() : part.size;
    // The library starts a response with a negative status and turns it into 200 when sending, so
    // it is logged as 200. The time includes any stall.
    Log(StandinNow() + " " + request.remote_addr + " " + request.method + " " + request.path + " " + gate + " "
        + (command.empty() ? "-" : command) + " " + std::to_string(response.status < 0 ? 200 : response.status)
        + " in=" + std::to_string(received) + " " + std::to_string(elapsed.count()) + "ms" + (faulty ? " fault" : ""));
}

// C_KVStandinTransfers is asked first for any gate, and a true result means that the response is
// complete. It reaches the form, the accounts and the upload count through the functions passed
// here. What it leaves goes by gate name, and names without a branch of their own end at the
// update gate.
void C_KVStandinServer::Answer(const std::string& gate, const httplib::Request& request, httplib::Response& response,
    s_Incoming& in, std::string& command)
{
    if (C_KVStandinTransfers(m_store, m_tree)
            .Answer(gate, command, request, response,
                { [&](const std::string& name) { return in.Value(name); },
                    [&](const std::string& name) {
                        // Hands the file over: the swap empties tmpPath, so the file outlives the
                        // request and is now the caller's to move or remove. The first file part
                        // of that name is taken; asking again for the same one gives "".
                        std::string path;
                        for (s_Part& part : in.parts)
                            if (part.name == name && !part.filename.empty() && path.empty())
                                path.swap(part.tmpPath);
                        return path;
                    },
                    in.body,
                    [&](int64_t account, const std::string& set) { return m_accounts.CurrentSet(account, set); },
                    [&](int64_t account, long init, const std::string& name) {
                        m_uploads.Stored(account, init, name);
                    } }))
        return;
    if (gate == "ping") {
        response.set_content("1", "text/plain");
    } else if (gate == "version") {
        AnswerVersion(request, response);
    } else if (gate == "main") {
        AnswerMain(request, response, in, command);
    } else if (gate == "debug") {
        AnswerDebug(request, response, in);
    } else {
        C_KVStandinUpdateGate::Answer(m_config.dataDir, BaseUrl(), request, response);
    }
}

// Passes the files, the names of the fields and the raw query to the store and answers "1" if they
// were kept, "0" if not or if there was no file. The values of the fields are not passed on.
void C_KVStandinServer::AnswerDebug(const httplib::Request& request, httplib::Response& response, s_Incoming& in)
{
    std::vector<C_KVStandinStore::s_DebugFile> files;
    // Runs parallel to files, so that files[i] can be traced back to the part whose temporary file
    // it names.
    std::vector<s_Part*> owners;
    std::vector<std::string> fields;
    for (s_Part& part : in.parts) {
        if (part.filename.empty()) {
            fields.push_back(part.name);
        } else {
            files.push_back({ part.name, part.filename, part.tmpPath, part.size });
            owners.push_back(&part);
        }
    }
    // The target still has the query as it was sent, undecoded; without a "?" it is empty.
    const size_t mark = request.target.find('?');
    const std::string query = mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
    std::string folder;
    const bool kept = !files.empty() && m_store.KeepDebugUpload(query, files, fields, folder);
    // What was moved into the upload's folder must not be removed with the request.
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].receivedPath.empty())
            owners[i]->tmpPath.clear();
    response.set_content(kept ? "1" : "0", "text/plain");
}

// The first rule whose text occurs in the User-Agent decides, otherwise the default answer.
// Control inserts new rules at the front, so with rules "App" and then "App/2" added, an agent
// "App/2.1" gets the answer of the later one.
void C_KVStandinServer::AnswerVersion(const httplib::Request& request, httplib::Response& response)
{
    const std::string agent = request.get_header_value("User-Agent");
    std::lock_guard<std::mutex> lock(m_answersMutex);
    std::string answer = m_config.wardexAnswer;
    for (const auto& rule : m_config.wardexRules)
        if (agent.find(rule.first) != std::string::npos) {
            answer = rule.second;
            break;
        }
    response.set_content(answer, "text/plain");
}

void C_KVStandinServer::AnswerMain(
    const httplib::Request&, httplib::Response& response, s_Incoming& in, std::string& command)
{
    using P = C_KVStandinProtocol;
    const std::string zormit = in.Value("ZORMIT");
    const bool legacy = zormit.size() == 4;
    P::s_Record record;
    // The length is tested first, as the other tests and the version below read single bytes by
    // index. Parsing is tried only for the longer form. This error goes out as a legacy line in
    // either case.
    if (zormit.size() < 4 || zormit[0] != 'K' || zormit[1] != 'V' || (!legacy && !P::ParseRequest(zormit, record))) {
        response.set_content(P::ErrorLine(3, "bad request"), "text/plain");
        return;
    }
    auto reply = [&](const std::string& text) { response.set_content(text, "text/plain"); };
    auto error
        = [&](int code, const std::string& text) { reply(legacy ? P::ErrorLine(code, text) : P::ErrorRecord(code)); };

    // Built anew for each request, so a gate finds in it all it may use: the form, the command,
    // the record, the fields and the account.
    C_KVStandinCall call;
    call.legacy = legacy;
    call.version = static_cast<unsigned char>(zormit[3]);
    call.command = command;
    call.record = record;
    for (const s_Part& part : in.parts)
        if (part.filename.empty())
            call.fields[part.name] = part.value;
    // Comes after the fields and the record are filled in, since the ticket is asked of the call
    // itself.
    call.account = m_store.SessionAccount(call.Ticket(), call.backupSet);
    // A gate that does not know the command leaves the call unanswered; the first that answers
    // supplies both headers and body.
    for (const auto& gate : m_gates) {
        gate->Answer(call);
        if (call.answered) {
            for (const auto& header : call.headers)
                response.set_header(header.first, header.second);
            reply(call.body);
            return;
        }
    }

    // Tested after the gates and not before, so that commands which need no session can be
    // answered. Without an account, even an unknown command is reported as a lost session.
    if (call.account == 0) {
        error(29, "session lost");
        return;
    }
    error(3, "unknown command");
}

// Carries out one test action named by "action". Branches that succeed fall through to the "ok" at
// the end, while failures set a status and return before it. A missing parameter reads as "".
void C_KVStandinServer::Control(const httplib::Request& request, httplib::Response& response)
{
    const std::string action = request.get_param_value("action");
    auto param = [&](const char* name) { return request.get_param_value(name); };
    if (action == "fault") {
        C_KVStandinFaults::s_Fault fault;
        fault.status = ToInt(param("status"), 0);
        fault.retryAfter = ToInt(param("retry_after"), -1);
        fault.stallMs = ToInt(param("stall_ms"), 0);
        fault.drop = param("drop") == "1";
        fault.body = param("body");
        // The defaults of -1 here and for retry_after differ from a given 0, so "not given" can be
        // told from zero.
        fault.count = ToInt(param("count"), -1);
        const std::string gate = param("gate").empty() ? "any" : param("gate");
        m_faults.Set(gate, fault);
    } else if (action == "refuse_upload") {
        const int code = ToInt(param("code"), 3);
        if (param("name").empty() || code <= 0) {
            response.status = 400;
            response.set_content("no name or code", "text/plain");
            return;
        }
        m_faults.RefuseUpload(param("name"), code);
    } else if (action == "clear") {
        m_faults.Clear();
    } else if (action == "wardex") {
        // AnswerVersion reads these on other threads, so the default and the rules change under
        // its lock.
        std::lock_guard<std::mutex> lock(m_answersMutex);
        if (param("agent").empty())
            m_config.wardexAnswer = param("answer");
        else
            m_config.wardexRules.insert(m_config.wardexRules.begin(), { param("agent"), param("answer") });
    } else if (action == "load") {
        std::lock_guard<std::mutex> lock(m_answersMutex);
        // A value that is missing or not a number leaves the load as it is.
        m_config.load = ToInt(param("value"), m_config.load);
    } else if (action == "account") {
        if (param("login").empty() || !m_store.CreateAccount(param("login"), param("password"))) {
            response.status = 409;
            response.set_content("not created", "text/plain");
            return;
        }
    } else {
        std::string answer;
        // An action not known here is offered to the gates. The first to return true has dealt
        // with it, even if its answer is a failure, which goes out with status 409; only an action
        // that no gate takes gets 400.
        for (const auto& gate : m_gates)
            if (gate->Control(
                    action, [&](const char* name) { return param(name); }, answer)) {
                if (answer != "ok")
                    response.status = 409;
                response.set_content(answer, "text/plain");
                return;
            }
        response.status = 400;
        response.set_content("unknown action", "text/plain");
        return;
    }
    response.set_content("ok", "text/plain");
}
