/*
 * Marks a window to be kept off, or put back on, taskbars and pagers by setting the two skip
 * states in X11. It first asks the server whether the window is mapped. A mapped window's state
 * belongs to the window manager, so the change goes to it as a request. An unmapped window gets
 * its state property edited directly.
 */
#include "platform/x11/TaskbarHint.h"
#include "platform/x11/X11Connection.h"

#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace penwick::platform {

void keepOffTaskbar(QWindow* window, bool off)
{
    xcb_connection_t* c = x11::connection();
    if (!c || !window || !window->handle())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = x11::atom("_NET_WM_STATE");
    const xcb_atom_t wanted[] = { x11::atom("_NET_WM_STATE_SKIP_TASKBAR"), x11::atom("_NET_WM_STATE_SKIP_PAGER") };
    xcb_get_window_attributes_reply_t* attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    // A failed attributes request (null reply) counts as unmapped, so the property path is taken.
    const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    if (mapped) {
        // _NET_WM_STATE_ADD or _REMOVE of two states, from a normal application.
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        // The first data word is the action: 1 adds the states, 0 removes them.
        message.data.data32[0] = off ? 1 : 0;
        message.data.data32[1] = wanted[0];
        message.data.data32[2] = wanted[1];
        message.data.data32[3] = 1;
        // Sent to the root window with the substructure masks, which is where the window manager
        // listens for such requests.
        xcb_send_event(c, 0, x11::rootWindow(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
    } else {
        std::vector<xcb_atom_t> atoms;
        if (const auto bytes = x11::property(id, state, XCB_ATOM_ATOM)) {
            // Any trailing bytes that don't fill a whole atom are dropped by the integer division.
            atoms.resize(bytes->size() / sizeof(xcb_atom_t));
            std::memcpy(atoms.data(), bytes->constData(), atoms.size() * sizeof(xcb_atom_t));
        }
        // Atoms are added only when absent and removed only when present, so the other states in
        // the list are kept.
        for (xcb_atom_t atom : wanted) {
            const auto found = std::find(atoms.begin(), atoms.end(), atom);
            if (off && found == atoms.end())
                atoms.push_back(atom);
            else if (!off && found != atoms.end())
                atoms.erase(found);
        }
        // Replaces the whole list. When the last wanted atom is removed and nothing else is left,
        // an empty property is written.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, atoms.size(), atoms.data());
    }
    // Without a flush the buffered requests could sit in the connection until something else
    // flushes it.
    xcb_flush(c);
}

} // namespace penwick::platform
