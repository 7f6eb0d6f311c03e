#pragma once

namespace shell {

// On X11, asks the server to repeat a held key as presses only. Without it the server
// sends a release before each repeated press, and Qt tells those apart from a real
// release only when the press is already queued behind it: on a busy window a held key
// then acted several times. Wayland clients repeat keys themselves and mark the repeats.
void askForPressOnlyKeyRepeat();

} // namespace shell
