// The process-wide test that keeps the client's own data folder, the system folders and hidden
// names out of every backup, listing and change notice, whatever the user selected. The own data
// folder is the parent of the user data folder (ExtractPath(userpath())). The user's HOME is never
// a system folder, wherever it lies; another user's HOME ("home/*" but the user's own, and "root"
// when it is not the user's HOME, below the top of the whole computer) is always left out, whatever
// the flags. The automaton takes the HOME and the top of the moment it is built.
#pragma once

#include <QString>

#include <atomic>

// Builds the exclusion automaton and publishes it for every thread; returns at once while another
// build runs, and keeps the string tests in use when a rule does not compile. Meant for a
// background thread: with pause the construction sleeps after each state to leave the processor
// to the rest of the process. Once stop holds true the build ends soon, publishing nothing.
void CreateSystemExclusionAutomat(bool pause = true, const std::atomic<bool>* stop = nullptr);

// True when the path is left out; hidden is true when hidden files are wanted, system when system
// files are wanted. Uses the automaton once it exists and the string tests until then.
bool IsSystemExclusion(const QString& path, bool hidden, bool system);
// The same decision by string tests. Unlike the automaton, letter case matters for the system
// folders, and the hidden rule is applied before the system rule.
bool IsSystemExclusion_Old(const QString& path, bool hidden, bool system);
