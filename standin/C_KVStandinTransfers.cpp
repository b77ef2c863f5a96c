/*
 * Moves file contents between clients and the tree: uploads and whole-file reads at the main gate,
 * ranged reads at the download gate. Answer claims the requests that belong here, turns the
 * session ticket into an account and scope, and passes them on; the download gate looks up its own
 * ticket. An upload is a received temporary file that is checked, then given to the tree's Store.
 * A read finds the entry, takes its content path and streams it through SendPart. Failures found
 * before streaming are mostly answered as a protocol error line.
 */
#include "standin/C_KVStandinTransfers.h"

#include "standin/C_KVStandinListingGate.h"
#include "standin/C_KVStandinProtocol.h"
#include "standin/C_KVStandinStatement.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {
// The most one download holds in memory for each chunk.
constexpr size_t kSendChunk = 256u << 10;

bool IsDecimal(const std::string& text)
{
    // Eighteen digits always fit in 64 bits, so the std::stoll calls behind this check cannot
    // throw.
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

// Upper-case hex SHA-1 of a file, "" when it cannot be read.
std::string FileSha1(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::string();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1;
    std::vector<unsigned char> buffer(1u << 16);
    size_t got = 0;
    while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        ok = EVP_DigestUpdate(context, buffer.data(), got) == 1;
    // fread returns 0 at the end and on an error alike; without this check a partly read file
    // would yield a digest.
    ok = ok && !std::ferror(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &size) == 1;
    EVP_MD_CTX_free(context);
    std::fclose(file);
    if (!ok)
        return std::string();
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: byte 0xAF becomes "AF".
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// Streams length bytes of the file from offset; unknown-length (chunked) so that the server's own
// range handling leaves the bytes as they are.
bool SendPart(httplib::Response& response, const std::string& path, int64_t offset, int64_t length)
{
    // Opened before the answer begins, so that the caller can still send an error line when it
    // fails. Both lambdas share the descriptor; the second closes it once the response is finished
    // with it.
    auto fd = std::make_shared<int>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (*fd < 0)
        return false;
    // Progress is counted here because the provider ignores the offset it is passed.
    auto sent = std::make_shared<int64_t>(0);
    response.set_chunked_content_provider(
        "application/octet-stream",
        [fd, sent, offset, length](size_t, httplib::DataSink& sink) {
            // A length of 0 ends at once, giving an empty body.
            if (*sent >= length) {
                sink.done();
                return true;
            }
            // A length of 600000 goes out as 262144, 262144 and 75712 bytes.
            std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(length - *sent, kSendChunk)));
            const ssize_t got = ::pread(*fd, buffer.data(), buffer.size(), static_cast<off_t>(offset + *sent));
            // A file shorter than the promised length breaks the transfer off instead of passing
            // for complete.
            if (got <= 0)
                return false;
            *sent += got;
            return sink.write(buffer.data(), static_cast<size_t>(got));
        },
        [fd](bool) { ::close(*fd); });
    return true;
}
} // namespace

C_KVStandinTransfers::C_KVStandinTransfers(C_KVStandinStore& store, C_KVStandinTree& tree)
    : m_store(store)
    , m_tree(tree)
{
}

// False means the request is not one of these and the response is untouched; true means it has
// been answered, perhaps with an error.
bool C_KVStandinTransfers::Answer(const std::string& gate, const std::string& command, const httplib::Request& request,
    httplib::Response& response, const s_Received& in)
{
    // AnswerPut reads the fourth character of this field unchecked, so the length test here must
    // stay.
    const bool legacy = in.field("ZORMIT").size() == 4;
    const bool ours = gate == "download"
        || (gate == "main" && legacy && (command == "PUT" || command == "PUT_BY_ID" || command == "GET"));
    if (!ours)
        return false;
    // Goes first because this gate carries its ticket in the body, not in the form fields read
    // below.
    if (gate == "download") {
        AnswerDownload(request, response, in);
        return true;
    }
    std::string sessionSet;
    C_KVStandinTree::s_Scope scope;
    scope.account = m_store.SessionAccount(in.field("VEXGARTICKET"), sessionSet);
    if (scope.account == 0) {
        response.set_content(C_KVStandinProtocol::ErrorLine(29, "session lost"), "text/plain");
        return true;
    }
    // The callback, when set, has the last word on the backup set; otherwise the session's own is
    // used.
    scope.backupSet = in.currentSet ? in.currentSet(scope.account, sessionSet) : sessionSet;
    const std::string init = in.field("init");
    // Anything but a plain decimal number counts as 0.
    scope.init = IsDecimal(init) ? std::atol(init.c_str()) : 0;
    if (command == "GET")
        AnswerGet(response, in, scope);
    else
        AnswerPut(command, response, in, scope);
    return true;
}

void C_KVStandinTransfers::AnswerPut(const std::string& command, httplib::Response& response, const s_Received& in,
    const C_KVStandinTree::s_Scope& requestScope)
{
    using P = C_KVStandinProtocol;
    auto error
        = [&](int code, const std::string& text) { response.set_content(P::ErrorLine(code, text), "text/plain"); };
    std::string file = in.takeFile("file");
    // Whatever happens below, a file still at the received path is not kept.
    std::unique_ptr<std::string, void (*)(std::string*)> cleanup(&file, [](std::string* path) {
        // Looks at the variable when the function ends, not now, so clearing file is what calls
        // the removal off.
        if (!path->empty())
            ::unlink(path->c_str());
    });
    if (file.empty()) {
        error(3, "no file");
        return;
    }
    // A copy, because PUT_BY_ID may replace it with the scope of the folder it finds.
    C_KVStandinTree::s_Scope scope = requestScope;
    std::string path;
    const std::string name = in.field("param2");
    if (command == "PUT_BY_ID") {
        // The folder is named by its identifier, 0 for the root; the file goes into the folder's tree.
        const std::string folder = in.field("param1");
        C_KVStandinTree::s_Entry found;
        if (folder == "0") {
            // The root has no entry to look up and stays in the request's scope.
            path = "/";
        } else if (IsDecimal(folder) && m_tree.ById(scope.account, std::stoll(folder), found) && found.folder) {
            scope = found.scope;
            path = found.FullName();
        } else {
            error(31, "no such folder");
            return;
        }
    } else {
        path = in.field("param1");
    }
    // The slash at both ends lets path + name form the full name: "/a/b/" and "c.txt" give
    // "/a/b/c.txt". The root "/" passes as well.
    if (!C_KVStandinTree::ValidName(name) || path.empty() || path.front() != '/' || path.back() != '/') {
        error(3, "bad path or name");
        return;
    }
    C_KVStandinTree::s_Upload upload;
    upload.overwrite = in.field("option1") == "O";
    upload.modified = in.field("option2");
    upload.meta = in.field("option5");
    const std::string digest = in.field("option6");
    // The digest is optional, but one that is given must match before the tree sees the file.
    if (!digest.empty()) {
        if (digest.compare(0, 5, "SHA1:") != 0) {
            error(3, "bad digest option");
            return;
        }
        upload.sha1 = digest.substr(5);
        const std::string received = FileSha1(file);
        // Hex digits compare in either case. A file that cannot be read counts as a mismatch.
        if (received.empty() || strcasecmp(received.c_str(), upload.sha1.c_str()) != 0) {
            error(kDigestMismatch, "digest mismatch");
            return;
        }
    }
    upload.crypto = in.field("option7").empty() ? "NOT_CRYPTED" : in.field("option7");
    upload.versioning = in.field("option8") == "1";

    C_KVStandinTree::s_Entry stored;
    const int code = m_tree.Store(scope, path, name, file, upload, stored);
    if (code != C_KVStandinTree::kDone) {
        error(code, code == C_KVStandinTree::kExists ? "exists" : "cannot store the item");
        return;
    }
    // The item is stored, so the cleanup must no longer unlink this path.
    file.clear();
    if (in.stored)
        in.stored(scope.account, scope.init, path + name);
    // The identity's last character is the protocol version of the request: before 4 the reply is the
    // stored name alone.
    const std::string identity = in.field("ZORMIT");
    // The raw byte value counts, not a digit: byte 3 gets the name alone, byte 4 the full line.
    // The cast keeps bytes from 0x80 up from turning negative.
    const int version = static_cast<unsigned char>(identity[3]);
    response.set_content(
        version < 4 ? stored.name : C_KVStandinListingGate::FileLine(stored, stored.name), "text/plain");
}

void C_KVStandinTransfers::AnswerGet(
    httplib::Response& response, const s_Received& in, const C_KVStandinTree::s_Scope& scope)
{
    using P = C_KVStandinProtocol;
    C_KVStandinTree::s_Entry file;
    if (!m_tree.Find(scope, in.field("param1"), in.field("param2"), false, file)) {
        response.set_content(P::ErrorLine(31, "no such item"), "text/plain");
        return;
    }
    // Current content is found by the file's id, an older version by its own content reference;
    // path and size must change together, as the size sets how much is sent.
    std::string path = m_tree.ContentPath(file.id);
    int64_t size = file.size;
    const std::string versionText = in.field("option1");
    if (!versionText.empty()) {
        C_KVStandinTree::s_Version version;
        // The decimal test comes first so that std::stoll never sees other text.
        if (!IsDecimal(versionText) || !m_tree.FindVersion(file.id, std::stoll(versionText), version)) {
            response.set_content(P::ErrorLine(31, "no such version"), "text/plain");
            return;
        }
        path = m_tree.VersionPath(version.content);
        size = version.size;
    }
    // SendPart fails only before it has set up the body, so the error line can still be the whole
    // answer.
    if (!SendPart(response, path, 0, size))
        response.set_content(P::ErrorLine(31, "content missing"), "text/plain");
}

void C_KVStandinTransfers::AnswerDownload(
    const httplib::Request& request, httplib::Response& response, const s_Received& in)
{
    using P = C_KVStandinProtocol;
    const int64_t account = m_store.SessionAccount(StandinQueryValue(in.body, "ticket"));
    if (account == 0) {
        response.set_content(P::ErrorLine(29, "session lost"), "text/plain");
        return;
    }
    C_KVStandinTree::s_Entry file;
    const std::string id = StandinQueryValue(in.body, "id");
    // The lookup takes the ticket's account along with the id; folders have no content to send and
    // are answered like missing items.
    if (!IsDecimal(id) || !m_tree.ById(account, std::stoll(id), file) || file.folder) {
        response.set_content(P::ErrorLine(31, "no such item"), "text/plain");
        return;
    }
    int64_t first = 0;
    int64_t length = file.size;
    if (request.has_header("Range")) {
        // On success first and length describe the part to send; on failure the answer is an empty
        // 416.
        if (!C_KVStandinProtocol::ParseRange(request.get_header_value("Range"), file.size, first, length)) {
            response.status = 416;
            response.set_content("", "text/plain");
            return;
        }
        response.status = 206;
        // The end position is inclusive: first 100 and length 50 of a 1000-byte file give "bytes
        // 100-149/1000".
        response.set_header("Content-Range",
            "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/"
                + std::to_string(file.size));
    }
    if (!SendPart(response, m_tree.ContentPath(file.id), first, length))
        response.set_content(P::ErrorLine(31, "content missing"), "text/plain");
}
