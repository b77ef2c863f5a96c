// Hands what a vault worker made for a blocking asker (a result list, a listing) over to that asker,
// or frees it when the asker has given up (a cancel, a time-out) before or after the worker was done,
// so that nothing made for a caller that left is kept for good.
#pragma once

#include <cstdint>
#include <functional>

namespace KVResultHandover {

// The asker, before it sends: a token for its request. A key of its own (an address it hands over)
// may be given instead of a fresh one.
uint64_t Open(uint64_t key = 0);
// The worker, once its result is made: true when the asker still waits and gets it (send the reply);
// false when the asker has left, after dispose has freed the result. An unknown token is true.
bool Deliver(uint64_t token, std::function<void()> dispose);
// The asker that got its reply: it owns the result from now on.
void Close(uint64_t token);
// The asker that gives up: a result already delivered is freed now, a later one when it comes.
void Abandon(uint64_t token);

} // namespace KVResultHandover
