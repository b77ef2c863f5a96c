/*
 * Reads and writes the text forms of the protocol: request records with length-prefixed values,
 * reply records, error lines, fields joined by a separator, and byte ranges. The functions are
 * static and keep no state beyond the constant marker text, so they may be called in any order.
 * ParseRequest fills an s_Record that callers then query by key, while JoinFields and SplitJoined
 * share one escaping scheme built on doubled separators and FieldMarker. Malformed requests and
 * ranges are reported by a false result, not by an exception.
 */
#include "standin/C_KVStandinProtocol.h"

#include <cstdlib>

std::string C_KVStandinProtocol::s_Record::Value(const std::string& key) const
{
    for (const auto& entry : entries)
        if (entry.first == key)
            return entry.second.empty() ? std::string() : entry.second.front();
    return std::string();
}

std::string C_KVStandinProtocol::s_Record::Named(const std::string& key, const std::string& name) const
{
    for (const auto& entry : entries) {
        if (entry.first != key)
            continue;
        const auto& values = entry.second;
        // Values are read in pairs, and the i + 1 test skips a last name that has no value. With
        // {"a", "1", "b"}, "a" gives "1" and "b" gives "". Later entries with the same key are
        // searched too.
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            if (values[i] == name)
                return values[i + 1];
    }
    return std::string();
}

// For "command=GET#a=3|x#y|#;" the command is "GET" and key "a" has the one value "x#y": the
// length decides where a value ends, so it may hold "#", "|" or ";". After a false result the
// record may be partly filled.
bool C_KVStandinProtocol::ParseRequest(const std::string& text, s_Record& record)
{
    record = s_Record();
    const auto hash = text.find('#');
    if (hash == std::string::npos)
        return false;
    const std::string header = text.substr(0, hash);
    const auto at = header.find("command=");
    if (at == std::string::npos)
        return false;
    record.command = header.substr(at + 8);
    size_t p = hash + 1;
    for (;;) {
        if (p >= text.size())
            return false;
        // The one way to succeed: text that runs out before a ";" in key position is refused, and
        // whatever follows the ";" is ignored.
        if (text[p] == ';')
            return true;
        const auto equal = text.find('=', p);
        if (equal == std::string::npos)
            return false;
        std::pair<std::string, std::vector<std::string>> entry;
        entry.first = text.substr(p, equal - p);
        p = equal + 1;
        for (;;) {
            if (p >= text.size())
                return false;
            if (text[p] == '#') {
                ++p;
                break;
            }
            const auto bar = text.find('|', p);
            if (bar == std::string::npos || bar == p)
                return false;
            const std::string digits = text.substr(p, bar - p);
            // Twelve digits at most keep the sum of position and length below far from overflowing
            // 64 bits.
            if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 12)
                return false;
            const size_t length = std::strtoull(digits.c_str(), nullptr, 10);
            p = bar + 1;
            // The closing "|" must lie within the text too, hence >= and not >; a wrong length is
            // caught here instead of shifting all that follows.
            if (p + length >= text.size() || text[p + length] != '|')
                return false;
            entry.second.push_back(text.substr(p, length));
            p += length + 1;
        }
        record.entries.push_back(std::move(entry));
    }
}

// Lengths count bytes, not characters. Empty values are dropped, and a key left without values is
// omitted: code 29 gives "type=ERROR#code=2|29|#;".
std::string C_KVStandinProtocol::ReplyRecord(const std::string& type, const Entries& entries)
{
    std::string out = "type=" + type + "#";
    for (const auto& entry : entries) {
        std::string values;
        for (const auto& value : entry.second)
            if (!value.empty())
                values += std::to_string(value.size()) + "|" + value + "|";
        if (!values.empty())
            out += entry.first + "=" + values + "#";
    }
    return out + ";";
}

std::string C_KVStandinProtocol::ErrorRecord(int serviceCode)
{
    return ReplyRecord("ERROR", { { "code", { std::to_string(serviceCode) } } });
}

std::string C_KVStandinProtocol::ErrorLine(int serviceCode, const std::string& text)
{
    return "ERROR:KVVDP1:E" + std::to_string(serviceCode) + ":" + text;
}

const std::string& C_KVStandinProtocol::FieldMarker()
{
    // U+00B5 "?" U+00A3 U+00DE U+00A4 "$".
    static const std::string marker = "\xC2\xB5?\xC2\xA3\xC3\x9E\xC2\xA4$";
    return marker;
}

std::string C_KVStandinProtocol::JoinFields(const std::vector<std::string>& fields)
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += '|';
        std::string field = fields[i];
        if (field.empty()) {
            out += FieldMarker();
            continue;
        }
        // Without the marker, "a|" then "b" and "a" then "|b" would both be written as "a|||b". A
        // field that is just "|" gets the marker on both sides.
        if (field.front() == '|')
            field = FieldMarker() + field;
        if (field.back() == '|')
            field += FieldMarker();
        for (char c : field) {
            out += c;
            if (c == '|')
                out += '|';
        }
    }
    return out;
}

std::vector<std::string> C_KVStandinProtocol::SplitJoined(const std::string& text, char separator)
{
    std::vector<std::string> values;
    // Empty text is a list without values, not a list with one empty value; that one is written as
    // the marker.
    if (text.empty())
        return values;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != separator) {
            current += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == separator) {
            // Both separators are consumed at once, so "a,,b,c" split at "," gives "a,b" and "c".
            current += separator;
            ++i;
        } else {
            values.push_back(current);
            current.clear();
        }
    }
    values.push_back(current);
    const std::string& marker = FieldMarker();
    for (std::string& value : values) {
        // A value that is the marker alone becomes empty here, and the size test below then keeps
        // the second removal from touching it.
        if (value.compare(0, marker.size(), marker) == 0)
            value.erase(0, marker.size());
        if (value.size() >= marker.size() && value.compare(value.size() - marker.size(), marker.size(), marker) == 0)
            value.erase(value.size() - marker.size());
    }
    return values;
}

namespace {
bool IsDecimal(const std::string& text)
{
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}
} // namespace

// Both ends must be given, so "bytes=10-" and "bytes=-10" are refused. Over 300 bytes,
// "bytes=0-499" gives first 0 and length 300. An empty file has no valid range, since first is
// never below its size. Use first and length only after a true result.
bool C_KVStandinProtocol::ParseRange(const std::string& header, int64_t size, int64_t& first, int64_t& length)
{
    std::string text = header;
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    if (text.compare(0, 6, "bytes=") != 0)
        return false;
    text.erase(0, 6);
    const auto dash = text.find('-');
    if (dash == std::string::npos || !IsDecimal(text.substr(0, dash)) || !IsDecimal(text.substr(dash + 1)))
        return false;
    first = std::stoll(text.substr(0, dash));
    int64_t last = std::stoll(text.substr(dash + 1));
    if (last < first || first >= size)
        return false;
    if (last >= size)
        last = size - 1;
    length = last - first + 1;
    return true;
}
