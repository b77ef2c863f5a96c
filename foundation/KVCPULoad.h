// The processor load of the whole computer, measured between two calls.
#pragma once

// The load in whole percent, averaged over the processors, since the previous call (since start-up on
// the first); 0 when the tick counters cannot be read.
int GetCurrentCPUUsage();
