#pragma once

#include <sys/types.h>

namespace voice {

// Asks RealtimeKit on the system bus to make thread `tid` of this process real-time, the
// way desktop sound programs do, after lowering RLIMIT_RTTIME to what it requires. Returns
// the priority granted (at most `wanted`), or 0 where it is not offered: no bus, no
// service, or refused. Blocks for up to a few D-Bus timeouts: call it off the sound thread.
int askForRealtime(pid_t tid, int wanted);

} // namespace voice
