/*
 * Runs a test step in a forked child that has given up root, and brings its exit code and failed
 * assertions back. The parent hands over the trees, opens a pipe and forks; the child drops its
 * ids, swaps the default gtest printer for a listener that writes failures into the pipe, runs the
 * step and exits with its code. The parent reads the pipe to its end, waits for the child and
 * replays the records as its own failures. Without root there is no child: the step runs in place.
 */
#include "tests/support/KVAsNobody.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

namespace {

// The child's own word that it could not become nobody or reach the trees.
constexpr int kChildCannotDrop = 125;

// The initial values are the fallback for a system whose user database has no entry named nobody.
struct s_Nobody {
    uid_t uid = 65534;
    gid_t gid = 65534;
};

s_Nobody Nobody()
{
    s_Nobody nobody;
    if (const passwd* entry = ::getpwnam("nobody")) {
        nobody.uid = entry->pw_uid;
        nobody.gid = entry->pw_gid;
    }
    return nobody;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    // A write may take only part of the data or be interrupted by a signal, so each round goes on
    // from where the last one stopped.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// In the child: every failed assertion goes to the parent as file, line and message.
class C_FailureForwarder : public ::testing::EmptyTestEventListener
{
public:
    explicit C_FailureForwarder(int fd)
        : m_fd(fd)
    {
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed())
            return;
        const QByteArray record = QByteArray(result.file_name() ? result.file_name() : "") + '\n'
            + QByteArray::number(result.line_number()) + '\n' + QByteArray(result.message());
        const uint32_t size = uint32_t(record.size());
        WriteAll(m_fd, reinterpret_cast<const char*>(&size), sizeof size);
        WriteAll(m_fd, record.constData(), record.size());
    }

private:
    int m_fd;
};

// In the parent: the child's failures, reported as this test's.
void ReportForwarded(const QByteArray& stream)
{
    int at = 0;
    // A 10-byte record takes 14 bytes of the stream, so the next size is read 14 further on. Fewer
    // than four bytes left cannot hold a size and end the loop.
    while (at + int(sizeof(uint32_t)) <= stream.size()) {
        uint32_t size = 0;
        // Copied rather than read through a cast pointer, as a size after a record of odd length
        // is not aligned.
        memcpy(&size, stream.constData() + at, sizeof size);
        at += sizeof size;
        const QByteArray record = stream.mid(at, int(size));
        at += int(size);
        const int fileEnd = record.indexOf('\n');
        const int lineEnd = record.indexOf('\n', fileEnd + 1);
        const QByteArray file = record.left(fileEnd);
        const int line = record.mid(fileEnd + 1, lineEnd - fileEnd - 1).toInt();
        ADD_FAILURE_AT(file.constData(), line) << "as nobody: " << record.mid(lineEnd + 1).constData();
    }
}

// In the child: gives up every power of root for good, and checks that the trees can be reached.
bool BecomeNobody(const s_Nobody& nobody, const QList<QByteArray>& trees)
{
    // Groups and group id go before the user id: once that has changed, the process lacks the
    // privilege to change them. Setting the saved ids too leaves no root id to return to.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody.gid, nobody.gid, nobody.gid) != 0
        || ::setresuid(nobody.uid, nobody.uid, nobody.uid) != 0)
        return false;
    // Getting root back has to fail here; if it succeeds, the drop did not hold.
    if (::geteuid() != nobody.uid || ::setresuid(0, 0, 0) == 0)
        return false;
    // Runs after the drop, so a parent folder that nobody may not search makes the check fail.
    for (const QByteArray& tree : trees)
        if (::access(tree.constData(), F_OK) != 0)
            return false;
    return true;
}

} // namespace

uid_t NobodyUid()
{
    return Nobody().uid;
}

gid_t NobodyGid()
{
    return Nobody().gid;
}

bool HandOverToNobody(const QString& tree)
{
    const s_Nobody nobody = Nobody();
    bool all = ::lchown(QFile::encodeName(tree).constData(), nobody.uid, nobody.gid) == 0;
    QDirIterator it(
        tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The call stands before "&& all" so that one failure does not keep the remaining items from
    // being handed over.
    while (it.hasNext())
        all = ::lchown(QFile::encodeName(it.next()).constData(), nobody.uid, nobody.gid) == 0 && all;
    return all;
}

int ExitCodeAsNobody(const std::function<int()>& step, const QStringList& handOver)
{
    if (::geteuid() != 0)
        return step();
    const s_Nobody nobody = Nobody();
    QList<QByteArray> trees;
    for (const QString& tree : handOver) {
        if (!HandOverToNobody(tree))
            return kNobodyUnavailable;
        trees.append(QFile::encodeName(tree));
    }
    int channel[2];
    // Close-on-exec keeps programs started by the step from holding the write end, which would
    // delay the parent's end of file.
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return kNobodyUnavailable;
    // Output still buffered at the fork would exist in both processes and be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return kNobodyUnavailable;
    }
    if (pid == 0) {
        ::close(channel[0]);
        if (!BecomeNobody(nobody, trees))
            ::_exit(kChildCannotDrop);
        ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
        // The parent reports the failures; the child's printer would only repeat them.
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new C_FailureForwarder(channel[1]));
        const int code = step();
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(channel[1]);
    QByteArray forwarded;
    char buffer[4096];
    // Reading comes before waitpid: a child with more failures than the pipe can hold would block
    // in its write while the parent waited for its exit.
    for (;;) {
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        forwarded.append(buffer, int(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    ReportForwarded(forwarded);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildCannotDrop)
        return kNobodyUnavailable;
    // Death by signal 9 gives 137, and the added failure keeps the test from passing when the
    // caller ignores the code.
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the step run as nobody ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return WEXITSTATUS(status);
}

bool RunAsNobody(const std::function<void()>& step, const QStringList& handOver)
{
    return ExitCodeAsNobody(
               [&] {
                   step();
                   return 0;
               },
               handOver)
        != kNobodyUnavailable;
}

} // namespace kvtest
