#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Starts a one-time update check of the list at `url` in a process of its own
// (tessarin-update, beside this library) and returns at once. `mode` 1 is the only mode.
// Nothing comes back; failures end the check silently.
__attribute__((visibility("default"))) void BeginUpdate(const char *url, int mode);

#ifdef __cplusplus
}
#endif
