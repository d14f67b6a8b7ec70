#!/bin/sh
# Documents open in Penwick, asked from its D-Bus service, which answers in this reply format.
# The active one is the front document of the window the person was in ($PENWICK_WINDOW_ID).
window=${PENWICK_WINDOW_ID:-0}
case "$window" in '' | *[!0-9]*) window=0 ;; esac
exec dbus-send --session --print-reply=literal --reply-timeout=1500 --dest=org.penwick.Penwick \
    /org/penwick/Penwick org.penwick.Penwick.Documents.ShadowItemsOfWindow "uint64:$window"
