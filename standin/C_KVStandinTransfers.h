// The stand-in's storage of contents: PUT and PUT_BY_ID uploads into the stored tree, kept with their
// digest checked and the earlier content kept as a version when asked, GET of a file or one of its
// versions, and the download gate's ranged reads, each answering exactly the bytes asked for.
#pragma once

#include "standin/C_KVStandinStore.h"
#include "standin/C_KVStandinTree.h"

#include <cstdint>
#include <functional>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

class C_KVStandinTransfers
{
public:
    // What the server received, as far as transfers read it.
    struct s_Received {
        // A plain form field, "" when absent.
        std::function<std::string(const std::string&)> field;
        // Takes over the file received under that part name: its path, "" when there is none. The server
        // no longer removes a file it handed over.
        std::function<std::string(const std::string&)> takeFile;
        std::string body;
        // The backup set an upload of the account goes to, given the session's own set ("" for none).
        std::function<std::string(int64_t, const std::string&)> currentSet;
        // Told of every item stored by an upload: account, root, path and name.
        std::function<void(int64_t, long, const std::string&)> stored;
    };

    C_KVStandinTransfers(C_KVStandinStore& store, C_KVStandinTree& tree);

    // True when the request is a transfer (PUT, PUT_BY_ID, GET on the main gate, anything on the download
    // gate); the response is set then.
    bool Answer(const std::string& gate, const std::string& command, const httplib::Request& request,
        httplib::Response& response, const s_Received& in);

    // The service's error code for an upload whose digest does not match what was received.
    static constexpr int kDigestMismatch = 38;

private:
    void AnswerPut(const std::string& command, httplib::Response& response, const s_Received& in,
        const C_KVStandinTree::s_Scope& scope);
    void AnswerGet(httplib::Response& response, const s_Received& in, const C_KVStandinTree::s_Scope& scope);
    void AnswerDownload(const httplib::Request& request, httplib::Response& response, const s_Received& in);

    C_KVStandinStore& m_store;
    C_KVStandinTree& m_tree;
};
