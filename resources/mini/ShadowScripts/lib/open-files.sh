#!/bin/sh
# Shadow script of text editors: lists the files named on the editor's command line
# (/proc/$PENWICK_APP_PID/cmdline) that exist and whose names are UTF-8, and marks active the
# one the window title names.
# Prints the JSON array PenwickMini reads.
#
# Arguments are read whole (a name may hold a line break); those that begin with "-" are options,
# except after "--". A path is given with its folder as it really is (links and "." or ".."
# resolved, as the editor's working folder is), so that one file is one path however the editor
# was started.
#
# Names are matched whole, never as part of a longer name ("a.md" is not in "data.md"): first a
# file whose whole path the title shows (also with the home folder as "~"), then one whose name
# and folder it shows ("a.md (~/notes) - gedit"), then one whose name alone it shows. At most one
# file is active.

# Reading arguments separated by NUL takes bash's read (bash is always there on Debian).
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"

[ -n "$PENWICK_APP_PID" ] || { echo '[]'; exit 0; }
cmdline="/proc/$PENWICK_APP_PID/cmdline"
[ -r "$cmdline" ] || { echo '[]'; exit 0; }
# Kept whole, a trailing line break included.
cwd=$(readlink "/proc/$PENWICK_APP_PID/cwd" 2>/dev/null; printf x)
cwd=${cwd%x}
cwd=${cwd%$'\n'}

# The arguments, NUL-separated; the first is the program itself. Paths go out NUL-separated.
# Bytes are compared as bytes, and no process is started for a plain name: a reply has 2 seconds.
{
    export LC_ALL=C
    IFS= read -r -d '' _program
    options=1
    while IFS= read -r -d '' arg; do
        if [ "$options" = 1 ]; then
            case "$arg" in
                --) options=0; continue ;;
                -*) continue ;;
            esac
        fi
        [ -n "$arg" ] || continue
        case "$arg" in
            /*) path=$arg ;;
            *) path="$cwd/$arg" ;;
        esac
        [ -f "$path" ] || continue
        # The folder as it really is: entered with links resolved, as the working folder is.
        cd -P -- "${path%/*}/" 2>/dev/null || continue
        folder=$PWD
        [ "$folder" = / ] && folder=
        path="$folder/${path##*/}"
        # The reply is UTF-8: a name that is not is left out, not the whole answer with it.
        if [[ $path == *[$'\x80'-$'\xff']* ]]; then
            printf '%s' "$path" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 || continue
        fi
        printf '%s\0' "$path"
    done
} < "$cmdline" | awk '
function pathchar(c) { return c ~ /[A-Za-z0-9._~\/-]/ }
function namechar(c) { return c ~ /[A-Za-z0-9._~-]/ }
# Whether s stands in t whole: no path character (for a name, no name character) on either side.
function whole(t, s, isName,    offset, i, before, after) {
    if (s == "")
        return 0
    offset = 0
    while ((i = index(substr(t, offset + 1), s)) > 0) {
        i += offset
        before = i > 1 ? substr(t, i - 1, 1) : ""
        after = substr(t, i + length(s), 1)
        if ((before == "" || !(isName ? namechar(before) : pathchar(before))) &&
            (after == "" || !(isName ? namechar(after) : pathchar(after))))
            return 1
        offset = i
    }
    return 0
}
# The path with the home folder as "~", or "" when it is not under it.
function tilde(p) {
    if (home != "" && home != "/" && index(p, home "/") == 1)
        return "~" substr(p, length(home) + 1)
    return ""
}
function shown(p) { return whole(title, p, 0) || whole(title, tilde(p), 0) }
# A JSON string: quotes and backslashes escaped, and every control character as \u00XX.
function escape(s,    out, i, c, k) {
    out = ""
    for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "\\" || c == "\"")
            out = out "\\" c
        else if ((k = index(control, c)) > 0)
            out = out sprintf("\\u%04x", k)
        else
            out = out c
    }
    return out
}
BEGIN {
    RS = "\0"
    title = ENVIRON["PENWICK_WINDOW_TITLE"]; home = ENVIRON["HOME"]; n = 0
    control = ""
    for (i = 1; i < 32; i++)
        control = control sprintf("%c", i)
}
# A file named twice (as "./a.md" and by its whole path, say) is listed once.
$0 != "" && !($0 in seen) { seen[$0] = 1; path[++n] = $0 }
END {
    active = 0
    for (i = 1; i <= n && !active; i++)
        if (shown(path[i]))
            active = i
    for (i = 1; i <= n; i++) {
        name[i] = path[i]
        sub(/.*\//, "", name[i])
        folder[i] = substr(path[i], 1, length(path[i]) - length(name[i]) - 1)
    }
    for (i = 1; i <= n && !active; i++)
        if (whole(title, name[i], 1) && folder[i] != "" && shown(folder[i]))
            active = i
    for (i = 1; i <= n && !active; i++)
        if (whole(title, name[i], 1))
            active = i
    printf "["
    for (i = 1; i <= n; i++)
        printf "%s{\"title\":\"%s\",\"path\":\"%s\",\"active\":%s}", (i > 1 ? "," : ""), escape(name[i]),
            escape(path[i]), (i == active ? "true" : "false")
    printf "]\n"
}'
