#pragma once

class QWindow;

namespace penwick::platform {

// Keeps a window that belongs to another (a popover hanging from a tray icon) out of taskbars
// and pagers (`off`), or lets it back on them: _NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER. Before the window is mapped they go into or out of its state
// property, where panels and window managers read them (Qt adds its own states to what is
// there); on a mapped window the window manager is asked. Does nothing without X11 or before
// the window has a native handle.
void keepOffTaskbar(QWindow* window, bool off = true);

} // namespace penwick::platform
