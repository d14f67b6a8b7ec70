#!/bin/bash
# Time to the first window of Penwick or PenwickMini on a slow disk: every pwrite64 (the calls
# SQLite writes the notes database, its journal and its shared memory with) is delayed by
# strace's fault injection, and the program starts in a home of its own, fresh or with a
# database from an earlier run, on a private X server with openbox. Reports the seconds from the
# start to the first viewable window of the process, and how many pwrite64 calls its window's
# (main) thread made before then.
# Usage: slow_disk_start.sh <program> [delay-microseconds=3000000] [runs=1] [homes="fresh existing notes" (PenwickMini: "fresh existing")]
#   fresh: a new home; existing: a database from an earlier run; notes: that, holding two notes
#   whose tabs the last session listed.
#   (PenwickMini shows no window by itself: its popover is asked for by a second start.)
# Each start has a private session bus: one autolaunched would outlive the program, traced.
# Figures for Penwick, each pwrite64 delayed 3 s, one run each, load from parallel test runs:
#   before (the database opened, and made, on the window's thread), as reported: fresh home
#     about 100 s (34 writes on the window's thread), a home with a database 30-31 s (8);
#   then (a new database made beside the window): fresh home 2.7-5.4 s (0 writes on the
#     window's thread, 1 in all before it); a home with a database 25.7-29.6 s (8: the first
#     mapping of the database's shared memory by the connection the window opens);
#   with the database still opened on the window's thread when it exists (measured again):
#     a home with a database 28.9 s (8 writes on the window's thread); with two note tabs
#     27.0 s (8), their text 28.4 s;
#   after (every database opened beside the window, note tabs filled in once it is open), two
#     runs each: fresh home 4.3-4.7 s, a home with a database 4.6-5.4 s, with two note tabs
#     3.3-4.2 s, 0 writes on the window's thread in each; the note tabs show their text after
#     26.0 s (the opening's own 8 delayed writes come first).
set -u
program=$(readlink -f "$1")
delay=${2:-3000000}
runs=${3:-1}
name=$(basename "$program")
# Note tabs are Penwick's.
homes=${4:-fresh existing$([ "$name" = Penwick ] && echo " notes")}
display=:$((90 + RANDOM % 50))
work=$(mktemp -d)
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
bus_pid=""
trap 'kill $wm $xvfb $bus_pid 2>/dev/null; rm -rf "$work"' EXIT
new_bus() { # starts a private session bus; sets bus and bus_pid
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    local out
    out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    bus=$(echo "$out" | sed -n 1p)
    bus_pid=$(echo "$out" | sed -n 2p)
}

home_for() { # fresh|existing|notes -> prints a home
    local home=$work/home-$1-$RANDOM
    mkdir -p "$home"/{config,data,cache,runtime}
    chmod 700 "$home/runtime"
    if [ "$1" != fresh ]; then
        # An earlier run made the database (and quit).
        env -i PATH="$PATH" DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$bus HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
            XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime QTWEBENGINE_DISABLE_SANDBOX=1 \
            QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" "$program" >/dev/null 2>&1 &
        local pid=$!
        for _ in $(seq 600); do
            [ -s "$home/data/Penwick/penwick.db" ] && DISPLAY=$display xdotool search --onlyvisible --pid $pid >/dev/null 2>&1 && break
            [ "$name" = PenwickMini ] && [ -S "$home/runtime/penwick-mini" ] && [ -s "$home/data/Penwick/penwick.db" ] && break
            sleep 0.1
        done
        sleep 1
        kill -TERM $pid; wait $pid 2>/dev/null
    fi
    if [ "$1" = notes ]; then
        # Two notes, and the session's tabs for them.
        local now=$(($(date +%s) * 1000))
        for n in 1 2; do
            { echo "# Note $n"; for _ in $(seq 200); do echo "A line of the note, long enough to fill some of the window's width."; done; } >"$work/note$n.md"
        done
        sqlite3 "$home/data/Penwick/penwick.db" \
            "INSERT INTO ScratchDocument VALUES ('0a0a0a01', 'First', CAST(readfile('$work/note1.md') AS TEXT), $now, $now);" \
            "INSERT INTO ScratchDocument VALUES ('0a0a0a02', 'Second', CAST(readfile('$work/note2.md') AS TEXT), $now, $now);"
        perl -0pi -e 's|(<key>lastSessionDocuments</key>\s*)<array/>|$1<array><string>pwscratch://0a0a0a01?title=First</string><string>pwscratch://0a0a0a02?title=Second</string></array>|' \
            "$home/config/Penwick/Penwick.plist"
    fi
    echo "$home"
}

for kind in $homes; do
    for run in $(seq "$runs"); do
        new_bus
        home=$(home_for $kind)
        log=$work/strace-$kind-$run.log
        start=$(date +%s.%N)
        env -i PATH="$PATH" DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$bus HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
            XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime QTWEBENGINE_DISABLE_SANDBOX=1 \
            QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" \
            strace -f -tt -o "$log" -e trace=pwrite64 -e inject=pwrite64:delay_enter="$delay" "$program" >/dev/null 2>&1 &
        tracer=$!
        pid=""
        for _ in $(seq 100); do pid=$(pgrep -P $tracer -x "${name:0:15}" | head -1); [ -n "$pid" ] && break; sleep 0.05; done
        shown=""
        for _ in $(seq 3000); do
            if [ "$name" = PenwickMini ] && [ -S "$home/runtime/penwick-mini" ] && [ -z "${asked:-}" ]; then
                asked=1
                env -i PATH="$PATH" DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$bus HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
                    XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime "$program" >/dev/null 2>&1 &
            fi
            if DISPLAY=$display xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
                shown=$(date +%s.%N); break
            fi
            sleep 0.1
        done
        unset asked
        seconds=$(echo "${shown:-$start} - $start" | bc)
        # pwrite64 calls of the main thread (its id is the process id) begun before the window showed.
        cut=$(date -d "@${shown:-$start}" +%H:%M:%S.%N | cut -c1-15)
        writes=$(awk -v pid="$pid" -v cut="$cut" '$1 == pid && $2 < cut && /pwrite64\(/' "$log" | wc -l)
        all=$(awk -v cut="$cut" '$2 < cut && /pwrite64\(/' "$log" | wc -l)
        printf '%s %s home, run %d: first window after %.1f s%s; pwrite64 before it: %d on the window thread, %d in all\n' \
            "$name" "$kind" "$run" "$seconds" "$([ -z "$shown" ] && echo ' (none in 300 s)')" "$writes" "$all"
        if [ "$kind" = notes ] && [ -n "$shown" ]; then
            # The note tabs show their text once none of them says it waits for the database
            # (asked of the window's thread on the bus).
            filled=""
            for _ in $(seq 3000); do
                json=$(env DBUS_SESSION_BUS_ADDRESS=$bus dbus-send --session --print-reply=literal --reply-timeout=5000 \
                    --dest=org.penwick.Penwick /org/penwick/Penwick org.penwick.Penwick.Documents.Windows 2>/dev/null)
                if echo "$json" | grep -q 0a0a0a02 && ! echo "$json" | grep -q 'is shown once the notes database'; then
                    filled=$(date +%s.%N); break
                fi
                sleep 0.1
            done
            printf '%s %s home, run %d: note tabs with their text after %.1f s%s\n' "$name" "$kind" "$run" \
                "$(echo "${filled:-$start} - $start" | bc)" "$([ -z "$filled" ] && echo ' (not in 300 s)')"
        fi
        # Only the start is measured: the end's delayed writes are not waited for.
        kill -KILL "$pid" 2>/dev/null
        wait $tracer 2>/dev/null
    done
done
