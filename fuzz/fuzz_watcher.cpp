// The watcher daemon's pipe lines, as the client's reader decodes them: any line is decoded or
// dropped without fault, and a path handed on is absolute and never climbs out through a "." or
// ".." part.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "selection/C_KVDirectoryWatcher.h"

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QString>

namespace {

void CheckPath(const QString& path)
{
    KV_FUZZ_CHECK(path.startsWith(QLatin1Char('/')), "a handed-on path is absolute");
    KV_FUZZ_CHECK(!path.contains(QChar(0)), "a handed-on path holds no NUL");
    // The watcher set turns backslashes into separators; cleaning may then only merge separators.
    QString slashed = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression runs(QStringLiteral("/+"));
    slashed.replace(runs, QStringLiteral("/"));
    if (slashed.size() > 1 && slashed.endsWith(QLatin1Char('/')))
        slashed.chop(1);
    KV_FUZZ_CHECK(QDir::cleanPath(slashed) == slashed, "a handed-on path has no part that cleaning removes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const QByteArray& line : bytes.split('\n')) {
        C_KVDirectoryWatcher::s_Event event;
        if (!C_KVDirectoryWatcher::DecodeLine(line, event))
            continue;
        CheckPath(event.path);
        if (event.kind == C_KVDirectoryWatcher::s_Event::RENAMED)
            CheckPath(event.newPath);
        else
            KV_FUZZ_CHECK(event.newPath.isEmpty(), "only a rename has a new path");
    }
    return 0;
}
