// The stand-in's update gate: announces each file of its data's "update" folder (CRC-32, gzip copy,
// size) with the settings of "update-settings.txt", and serves the copies and their signatures.
#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

class C_KVStandinUpdateGate
{
public:
    // A POST asks what to update; a GET with "file" fetches "NAME.gz" (compressed) or "NAME.gz.sig"
    // (the signature kept as "NAME.sig" beside NAME).
    static void Answer(const std::string& dataDir, const std::string& baseUrl, const httplib::Request& request,
        httplib::Response& response);

    // The announcement for the folder: settings lines, then one file line per file, sorted.
    static std::string Announcement(const std::string& dataDir, const std::string& baseUrl);
    // "=" written "==" so that a piece keeps it; a line feed cannot travel and is dropped.
    static std::string Escaped(const std::string& piece);
    static bool Gzip(const std::string& plain, std::string& compressed);
};
