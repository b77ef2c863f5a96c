// The service's side of the text forms the client exchanges: FLU request records read, FLU reply
// records, legacy error lines and listing lines written. Bytes are UTF-8 throughout.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class C_KVStandinProtocol
{
public:
    using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

    struct s_Record {
        std::string command;
        Entries entries;
        // First value of the key, "" when absent.
        std::string Value(const std::string& key) const;
        // The name/value list of a key holding alternating names and values ("parameters").
        std::string Named(const std::string& key, const std::string& name) const;
    };

    // A request record: header with "command=", then keys with length-prefixed values up to ";".
    static bool ParseRequest(const std::string& text, s_Record& record);
    // One reply record of the given type ("META", "READ", "ERROR").
    static std::string ReplyRecord(const std::string& type, const Entries& entries);
    static std::string ErrorRecord(int serviceCode);
    // "ERROR:KVVDP1:E<code>:<text>".
    static std::string ErrorLine(int serviceCode, const std::string& text);
    // Fields joined by "|" as the client's splitter reads them: a "|" inside a field doubled, an
    // empty field (or one starting or ending with "|") marked.
    static std::string JoinFields(const std::vector<std::string>& fields);
    // The reverse of the client's joining of a list with a separator: a doubled separator is one
    // inside a value, the marker stands for an empty value or guards a separator at a value's end.
    static std::vector<std::string> SplitJoined(const std::string& text, char separator);
    // A Range header "bytes=first-last" (inclusive) over a file of size bytes: false for any other
    // form, a reversed range or one that starts past the end. A last byte past the end is cut to the
    // end, as HTTP servers do.
    static bool ParseRange(const std::string& header, int64_t size, int64_t& first, int64_t& length);
    // The client's empty-field marker in UTF-8.
    static const std::string& FieldMarker();
};
