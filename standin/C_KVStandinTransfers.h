// The stand-in's storage of contents: PUT and PUT_BY_ID uploads kept with their digest checked and the
// earlier content kept as a version when asked, GET of an item or one of its versions, and the download
// gate's ranged reads, each answering exactly the bytes asked for.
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
    };

    // A version kept of an item: its content lies at VersionPath(id).
    struct s_Version {
        int64_t id = 0;
        int64_t itemId = 0;
        int64_t size = 0;
        std::string modified;
        std::string deposited;
        std::string sha1;
        std::string crypto;
    };

    // Stored uploads enter the tree the listings answer from.
    C_KVStandinTransfers(C_KVStandinStore& store, C_KVStandinTree& tree);

    // True when the request is a transfer (PUT, PUT_BY_ID, GET on the main gate, anything on the download
    // gate); the response is set then.
    bool Answer(const std::string& gate, const std::string& command, const httplib::Request& request,
        httplib::Response& response, const s_Received& in);

    std::string VersionPath(int64_t versionId) const;
    // The numeric id of a folder path ("/" or ending with "/"), made on first use with its parents.
    int64_t FolderId(int64_t accountId, const std::string& path);
    bool FolderPath(int64_t accountId, int64_t folderId, std::string& path);
    bool FindVersion(int64_t accountId, int64_t versionId, s_Version& version);

    // The service's error code for an upload whose digest does not match what was received.
    static constexpr int kDigestMismatch = 38;

private:
    struct s_Upload;

    bool EnsureTables();
    void AnswerPut(const std::string& command, httplib::Response& response, const s_Received& in, int64_t account,
        const std::string& backupSet);
    void AnswerGet(httplib::Response& response, const s_Received& in, int64_t account);
    void AnswerDownload(const httplib::Request& request, httplib::Response& response, const s_Received& in);
    // Stores the upload as the item of its path and name, keeping the earlier content as a version when
    // asked; false with the service's error code and text.
    bool Store(s_Upload& upload, C_KVStandinStore::s_Item& item, int& code, std::string& error);
    std::string ListingLine(const C_KVStandinStore::s_Item& item, const std::string& name);
    void VersionTotals(int64_t itemId, int64_t& count, int64_t& size);

    // Enters the stored item with its kept versions into the tree of the backup set's init folder.
    void EnterTree(const C_KVStandinStore::s_Item& item, const std::string& backupSet, long init);

    C_KVStandinStore& m_store;
    C_KVStandinTree& m_tree;
};
