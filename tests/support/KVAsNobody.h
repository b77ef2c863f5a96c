// Runs a piece of a test as the unprivileged user "nobody", in a child process, so that permission
// bits bind even when the tests run as root, as CI does. The piece's failed assertions count as the
// test's own: the child hands each one back and this process reports it at the piece's line.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

namespace kvtest {

// What the exit-code form gives where no child can become nobody here.
inline constexpr int kNobodyUnavailable = -1;

uid_t NobodyUid();
gid_t NobodyGid();

// Makes nobody the owner of the tree and of everything in it, symbolic links included; false when
// an item could not be handed over.
bool HandOverToNobody(const QString& tree);

// Hands the trees over, runs the step as nobody and gives its exit code (0 to 124). Run by an
// ordinary user, the step runs in place, as that user. kNobodyUnavailable, without running it, where
// a child cannot drop to nobody or cannot reach the trees.
int ExitCodeAsNobody(const std::function<int()>& step, const QStringList& handOver = {});

// The same for a step whose assertions say it all: false where it could not run.
bool RunAsNobody(const std::function<void()>& step, const QStringList& handOver = {});

} // namespace kvtest
