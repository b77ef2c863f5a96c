/*
 * Fills the object's fields from the command line, over the defaults they start with, and holds
 * the matching help text. Parse walks the arguments once, pairs an option that needs a value with
 * the argument after it, and checks it by kind: small whole numbers through ToInt, byte counts as
 * 64-bit numbers, pairs through SplitPair. It stops at the first error with a message but keeps
 * the fields already set, so the object is complete only after a true return. Checks across
 * options wait until the loop has ended.
 */
#include "standin/C_KVStandinConfig.h"

#include <cstdlib>

namespace {
bool ToInt(const std::string& text, int& value)
{
    // strtol reads nothing from empty text and leaves end on its terminator, so without this check
    // an empty value would pass as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // In "80x" end stops at the x, which is refused. The bounds also turn down what strtol clips
    // on overflow, and both fit an int, so the cast loses nothing.
    if (*end != '\0' || n < -1000000000L || n > 1000000000L)
        return false;
    value = static_cast<int>(n);
    return true;
}

bool SplitPair(const std::string& text, char separator, std::pair<std::string, std::string>& out)
{
    const auto at = text.find(separator);
    // The first separator decides: "ann:b:c" gives "ann" and "b:c". An empty first part is
    // refused, while "ann:" passes with an empty second one.
    if (at == std::string::npos || at == 0)
        return false;
    out = { text.substr(0, at), text.substr(at + 1) };
    return true;
}
} // namespace

bool C_KVStandinConfig::Parse(int argc, char** argv, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Captures i by reference, so taking a value moves the loop past it. The next argument is
        // taken as it stands, even one beginning with dashes.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "missing value after " + option;
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (option == "--help" || option == "-h") {
            // Parsing goes on after this, so a later bad option still makes Parse fail.
            help = true;
        } else if (option == "--test-hooks") {
            testHooks = true;
        } else if (option == "--quiet") {
            quiet = true;
        } else if (option == "--host") {
            if (!value(host))
                return false;
        } else if (option == "--port" || option == "--load") {
            if (!value(text))
                return false;
            int n = 0;
            // Both options accept 0; "--port 70000" passes ToInt and is refused here, 65535 being
            // the highest TCP port.
            if (!ToInt(text, n) || n < 0 || (option == "--port" && n > 65535) || (option == "--load" && n > 9)) {
                error = "bad value for " + option + ": " + text;
                return false;
            }
            (option == "--port" ? port : load) = n;
        } else if (option == "--session-ttl" || option == "--points") {
            if (!value(text))
                return false;
            int n = 0;
            if (!ToInt(text, n) || n < 1) {
                error = "bad value for " + option + ": " + text;
                return false;
            }
            (option == "--points" ? points : sessionLifetime) = n;
        } else if (option == "--read-timeout" || option == "--body-timeout" || option == "--connections-per-address") {
            if (!value(text))
                return false;
            // Twice as many workers as connections per address are started: keep that number sane.
            int n = 0;
            // At the top value of 1024 WorkersFor gives 2048 workers. The two timeouts share the
            // bound, so they end at 1024 seconds.
            if (!ToInt(text, n) || n < 1 || n > 1024) {
                error = "bad value for " + option + ": " + text;
                return false;
            }
            (option == "--read-timeout"          ? readTimeout
                    : option == "--body-timeout" ? bodyTimeout
                                                 : connectionsPerAddress)
                = n;
        } else if (option == "--quota" || option == "--log-upload-max" || option == "--log-upload-hourly") {
            if (!value(text))
                return false;
            char* end = nullptr;
            // Read as 64 bits because ToInt ends at a billion, below the default quota of
            // 10737418240 bytes.
            const long long n = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || n < 0) {
                error = "bad value for " + option + ": " + text;
                return false;
            }
            (option == "--quota" ? quota : option == "--log-upload-max" ? logUploadMax : logUploadHourly) = n;
        } else if (option == "--data") {
            if (!value(dataDir))
                return false;
        } else if (option == "--port-file") {
            if (!value(portFile))
                return false;
        } else if (option == "--cert") {
            if (!value(certFile))
                return false;
        } else if (option == "--key") {
            if (!value(keyFile))
                return false;
        } else if (option == "--wardex") {
            if (!value(wardexAnswer))
                return false;
        } else if (option == "--wardex-rule" || option == "--account") {
            if (!value(text))
                return false;
            std::pair<std::string, std::string> pair;
            // The message gives the expected form and not the text, so a malformed account leaves
            // no password in it. Accepted pairs are appended in command-line order, which matters
            // for rules, where the first match wins.
            if (!SplitPair(text, option == "--account" ? ':' : '=', pair)) {
                error = "bad value for " + option + ": expected "
                    + (option == "--account" ? "LOGIN:PASSWORD" : "AGENT=ANSWER");
                return false;
            }
            (option == "--account" ? accounts : wardexRules).push_back(pair);
        } else {
            error = "unknown option " + option;
            return false;
        }
    }
    // True when exactly one of the two is given. It has to follow the loop, since they may come in
    // either order.
    if (certFile.empty() != keyFile.empty()) {
        error = "--cert and --key go together";
        return false;
    }
    // The default is not empty, so only an empty value given to --data ends here.
    if (dataDir.empty()) {
        error = "--data needs a folder";
        return false;
    }
    return true;
}

std::string C_KVStandinConfig::Usage()
{
    // The defaults quoted here are plain text: a changed initial value in the class needs the same
    // change here.
    return "usage: kvstandin [options]\n"
           "  --host ADDRESS          listen address (default 127.0.0.1)\n"
           "  --port N                port, 0 for any free one (default 8711)\n"
           "  --port-file FILE        write the bound port to FILE once listening\n"
           "  --data DIR              data folder: SQLite database and stored files (default ./kvstandin-data)\n"
           "  --cert FILE --key FILE  serve HTTPS with this PEM certificate chain and key\n"
           "  --account LOGIN:PASS    create this account when missing (repeatable)\n"
           "  --wardex ANSWER         version gate answer (default CUR)\n"
           "  --wardex-rule AGENT=ANSWER  answer for user agents containing AGENT (repeatable)\n"
           "  --load N                load state 0-9 in the Morvex-status header (default 1)\n"
           "  --session-ttl N         seconds a session lives (default 3600)\n"
           "  --quota BYTES           space of every account (default 10 GiB)\n"
           "  --points N              backup sets an account may have (default 5)\n"
           "  --read-timeout N        seconds a client has to send a request's head (default 5)\n"
           "  --body-timeout N        seconds a client has to send a request's body, one more per KiB\n"
           "                          received (default 30)\n"
           "  --connections-per-address N  connections one address may hold (default 64)\n"
           "  --log-upload-max BYTES  largest upload the log gate takes (default 32 MiB)\n"
           "  --log-upload-hourly BYTES  bytes the log gate takes from one address in an hour (default 128 MiB)\n"
           "  --test-hooks            enable /standin/control and /standin/last for tests\n"
           "  --quiet                 no request log\n"
           "  --help                  this text\n";
}
