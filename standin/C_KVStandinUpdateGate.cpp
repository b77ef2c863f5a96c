/*
 * Serves program updates from a data folder. A request other than GET gets the announcement: the
 * settings lines, then one line per update file with its checksum, download address and size. A
 * GET fetches one file by the name in such an address, gzipped on the fly, or its signature as
 * stored. Nothing is kept between requests, so a changed file shows up in the next answer.
 */
#include "standin/C_KVStandinUpdateGate.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {
constexpr const char* kGatePath = "gate/current.php";

bool ReadAll(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    bytes = out.str();
    return true;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Relative, without "..": a name from a request never leaves the update folder.
bool IsInside(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        // Only a whole segment counts: "a/../b" is refused, while "a..b/c" passes.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

void ListFiles(const std::string& root, const std::string& relative, std::vector<std::string>& files)
{
    DIR* dir = ::opendir((root + "/" + relative).c_str());
    if (!dir)
        return;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        struct stat info {
        };
        // lstat does not follow links, so a symbolic link is neither folder nor regular file here
        // and is skipped, which also rules out endless loops.
        if (::lstat((root + "/" + rel).c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            ListFiles(root, rel, files);
        else if (S_ISREG(info.st_mode) && !EndsWith(name, ".sig"))
            files.push_back(rel);
    }
    ::closedir(dir);
}

std::string UrlEncoded(const std::string& text)
{
    std::string out;
    // Unsigned, so that a byte above 0x7F gives exactly two hex digits, such as %C3, and fits the
    // buffer of four. The slash stays readable.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

// "=" separates the fields of a line and a line break ends it, so "a=b" becomes "a==b" and line
// breaks are dropped.
std::string C_KVStandinUpdateGate::Escaped(const std::string& piece)
{
    std::string out;
    for (char c : piece) {
        if (c == '=')
            out += "==";
        else if (c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

bool C_KVStandinUpdateGate::Gzip(const std::string& plain, std::string& compressed)
{
    z_stream stream {};
    // 15 window bits + 16: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflate is called just once, so the buffer must hold the whole result from the start.
    compressed.resize(deflateBound(&stream, static_cast<uLong>(plain.size())) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(&compressed[0]);
    stream.avail_out = static_cast<uInt>(compressed.size());
    const int status = deflate(&stream, Z_FINISH);
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    // Any other status means that the stream was not finished and the output is incomplete.
    return status == Z_STREAM_END;
}

std::string C_KVStandinUpdateGate::Announcement(const std::string& dataDir, const std::string& baseUrl)
{
    std::string reply;
    std::ifstream settings(dataDir + "/update-settings.txt");
    std::string line;
    while (std::getline(settings, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first "=" splits name from value, and later ones belong to the value: "mode=a=b" is
        // sent as "mode=a==b". Lines without a name are skipped.
        const auto equal = line.find('=');
        if (equal == std::string::npos || equal == 0)
            continue;
        reply += Escaped(line.substr(0, equal)) + "=" + Escaped(line.substr(equal + 1)) + "\n";
    }

    const std::string root = dataDir + "/update";
    std::vector<std::string> files;
    ListFiles(root, std::string(), files);
    // readdir promises no order; sorting keeps the announcement the same for the same files.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        std::string bytes;
        if (!ReadAll(root + "/" + file, bytes))
            continue;
        // Checksum and size describe the unpacked file, although the address delivers it gzipped.
        const uLong crc = crc32(
            crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        char crcText[16];
        // Always eight digits: a checksum of 0x1A2B is written as "$00001A2B".
        std::snprintf(crcText, sizeof(crcText), "$%08lX", static_cast<unsigned long>(crc));
        const std::string url = baseUrl + kGatePath + "?file=" + UrlEncoded(file) + ".gz";
        reply += Escaped(file) + "=" + crcText + "=" + Escaped(url) + "=" + std::to_string(bytes.size()) + "\n";
    }
    return reply;
}

void C_KVStandinUpdateGate::Answer(const std::string& dataDir, const std::string& baseUrl,
    const httplib::Request& request, httplib::Response& response)
{
    if (request.method != "GET") {
        response.set_content(Announcement(dataDir, baseUrl), "text/plain");
        return;
    }
    const std::string asked = request.get_param_value("file");
    const std::string root = dataDir + "/update/";
    std::string bytes;
    // "a.bin.gz.sig" loses its seven last characters and is read from "a.bin.sig". The name is
    // checked before the disk is touched.
    if (EndsWith(asked, ".gz.sig") && IsInside(asked.substr(0, asked.size() - 7))
        && ReadAll(root + asked.substr(0, asked.size() - 7) + ".sig", bytes)) {
        response.set_content(bytes, "application/octet-stream");
        return;
    }
    std::string compressed;
    // "a.bin.gz" names the stored "a.bin", which is compressed for this answer.
    if (EndsWith(asked, ".gz") && IsInside(asked.substr(0, asked.size() - 3))
        && ReadAll(root + asked.substr(0, asked.size() - 3), bytes) && Gzip(bytes, compressed)) {
        response.set_content(compressed, "application/gzip");
        return;
    }
    // A refused name, an unreadable file and a failed compression all end here alike.
    response.status = 404;
    response.set_content("no such file", "text/plain");
}
