#!/usr/bin/env bash
# The test bed: one Xvfb display and one Wine prefix per DPI, kept in the build tree and reused.
#   wine-bed.sh display-up STATE | display-down STATE
#   wine-bed.sh prefix-up STATE PREFIX DPI [BROWSER [no-http]] | prefix-down STATE PREFIX
#   wine-bed.sh prefix-serve STATE PREFIX | server-pid PREFIX
# BROWSER: the program that opens an http address in this prefix (Wine's own opener when absent);
# no-http: no program is registered for http addresses at all, so opening one fails.
set -euo pipefail

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# The display number that this bed's own Xvfb serves, or nothing: the number that it wrote once it
# served it, while that very process still runs. Xvfb takes no lock file with -displayfd.
own_display() {
    local state=$1 pid n
    pid=$(cat "$state/xvfb.pid" 2>/dev/null) || return 0
    n=$(tr -dc 0-9 2>/dev/null <"$state/xvfb.number") || return 0
    [ -n "$pid" ] && [ -n "$n" ] || return 0
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] || return 0
    tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q -- "-displayfd" || return 0
    echo "$n"
}

# Xvfb picks a free display number itself (-displayfd) and writes it once it serves it: two beds
# that start together cannot take the same number, and a number only counts while its Xvfb runs.
display_up() {
    local state=$1 n pid
    mkdir -p "$state"
    # An Xvfb of an earlier run of this bed that still serves its display is kept.
    n=$(own_display "$state")
    if [ -n "$n" ]; then
        echo ":$n" >"$state/display"
        return
    fi
    rm -f "$state/display" "$state/xvfb.pid"
    : >"$state/xvfb.number"
    setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp \
        3>"$state/xvfb.number" </dev/null >"$state/xvfb.log" 2>&1 &
    pid=$!
    echo "$pid" >"$state/xvfb.pid"
    for _ in $(seq 200); do
        n=$(own_display "$state")
        [ -n "$n" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$n" ]; then
        kill "$pid" 2>/dev/null || true
        rm -f "$state/xvfb.pid"
        echo "Xvfb did not come up with a display of its own; its output:" >&2
        cat "$state/xvfb.log" >&2
        exit 1
    fi
    echo ":$n" >"$state/display"
}

display_down() {
    local state=$1
    if [ -n "$(own_display "$state")" ]; then
        kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    fi
    rm -f "$state/xvfb.pid" "$state/display"
}

# The tests' scratch folders in the prefix's temporary folders.
scratch_folders() {
    { find "$1/drive_c/users" -mindepth 2 -maxdepth 4 -type d -name 'brindle-test-*' 2>/dev/null ||
        true; } | LC_ALL=C sort
}

# Whether the process runs Wine's loader, its preloader or its server, which every Windows program
# and service of a prefix does; a shell or a ctest that merely carries the prefix's name in its
# environment does not. Under the preloader the executable is the file that its link points to.
is_wine_process() {
    local exe
    is_preloaded "$1" && return 0
    exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
    case ${exe##*/} in
    wine | wine64 | wineserver | wineserver32 | wineserver64) return 0 ;;
    esac
    return 1
}

# Whether the process runs under Wine's preloader.
is_preloaded() {
    local exe
    exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
    case ${exe##*/} in
    wine-preloader | wine64-preloader | wine-preloader.static | wine64-preloader.static) return 0 ;;
    esac
    return 1
}

# This script's process and all above it, each between blanks: a developer who exported the
# prefix to run the shell by hand may have started the bed from that very shell.
own_lineage() {
    local pid key value lineage=" "
    for pid in $$ $BASHPID; do
        while [ -n "$pid" ] && [ "$pid" -gt 1 ] && [ -r "/proc/$pid/status" ]; do
            lineage+="$pid "
            value=
            while read -r key value; do
                [ "$key" = PPid: ] && break
            done 2>/dev/null <"/proc/$pid/status" || break
            pid=$value
        done
    done
    echo "$lineage"
}

# The Wine processes that run with this very prefix, but for this script and its ancestors.
prefix_processes() {
    local prefix=$1 pid lineage
    lineage=$(own_lineage)
    for pid in $(grep -lzxF -e "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null |
        cut -d/ -f3); do
        case $lineage in *" $pid "*) continue ;; esac
        if is_wine_process "$pid"; then
            echo "$pid"
        fi
    done
}

# Ends the prefix's server and every Wine process that still names the prefix: services whose
# server was ended can linger, and a later run's windows then wait for them.
end_prefix() {
    local prefix=$1 pid
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    for pid in $(prefix_processes "$prefix"); do
        kill -9 "$pid" 2>/dev/null || true
    done
}

# A process that ended but was not reaped yet counts as gone.
alive() {
    local stat state
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    state=${stat##*) }
    state=${state%% *}
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# When the process started, in clock ticks since boot: the 20th field after its name.
started() {
    local stat fields
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
    read -r -a fields <<<"${stat##*) }"
    echo "${fields[19]}"
}

# Wine runs the server of a prefix in a folder named after the prefix folder's device and inode.
server_folder() {
    local ids
    ids=$(stat -L -c '%d %i' "$1" 2>/dev/null) || return 1
    # shellcheck disable=SC2086
    printf 'server-%x-%x\n' $ids
}

# Whether the server was started to persist (-p, which the bed gives it), not by a Wine process that
# found none (-p0, which ends with its last client).
persistent() {
    local command
    command=$(tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline") || return 1
    [[ $command == *" -p "* ]]
}

# The pid of the prefix's running persistent server, or nothing.
server_pid() {
    local folder pid
    folder=$(server_folder "$1") || return 0
    for pid in $(pgrep '^wineserver'); do
        if [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" = "$folder" ] &&
            persistent "$pid" && alive "$pid"; then
            echo "$pid"
            return
        fi
    done
}

# A persistent server whose services are up, as every test expects to find it.
serve_prefix() {
    local state=$1 prefix=$2
    export DISPLAY WINEPREFIX=$prefix
    DISPLAY=$(cat "$state/display")
    # A persistent server makes every later process start cheaply. One may already run (a run
    # of the shell by hand, or an earlier bed that was not taken down): that one serves as well.
    # Its output is kept: a crash of the server is told there.
    wineserver -p </dev/null >>"$state/wineserver-$(basename "$prefix").log" 2>&1 || true
    # The first process of a server starts Wine's background services, which keep its output
    # open for as long as the server runs: start them here, so that no test's output is held.
    wine reg query 'HKCU\Control Panel\Desktop' /v LogPixels </dev/null >/dev/null 2>&1
}

# Ends the processes of the prefix that started before its current server, SERVER: they belonged
# to a server that has ended, and those that were still starting then wait for it for good.
end_older_than() {
    local prefix=$1 server=$2 since pid start
    since=$(started "$server")
    for pid in $(prefix_processes "$prefix"); do
        start=$(started "$pid")
        if [ "$pid" != "$server" ] && [ -n "$start" ] && [ "$start" -lt "$since" ]; then
            kill -9 "$pid" 2>/dev/null || true
        fi
    done
}

# Serves the prefix again after its server ended unasked, as prefix-up leaves it. Tests that saw
# the same end take turns, so that the first serves it and the others find it served.
prefix_serve() {
    local state=$1 prefix=$2 server
    exec 9>"$state/serve-$(basename "$prefix").lock"
    flock 9
    server=$(server_pid "$prefix")
    if [ -n "$server" ]; then
        end_older_than "$prefix" "$server"
        return
    fi
    # The server would hold the lock for as long as it runs.
    end_prefix "$prefix" 9>&-
    serve_prefix "$state" "$prefix" 9>&-
}

# The prefix's Windows processes that do not run under the preloader, each as "pid name exe", or
# "none" when the prefix runs no Windows process at all; nothing when all of them do.
unpreloaded() {
    local pid exe any=
    for pid in $(prefix_processes "$1"); do
        exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
        case ${exe##*/} in wineserver*) continue ;; esac
        any=yes
        is_preloaded "$pid" || echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null) $exe"
    done
    [ -n "$any" ] || echo none
}

# Without Wine's preloader a Wine process now and then dies in its own start-up: the brk heap can
# cover the page that every process maps at 0x7ffe0000, and Wine then exits with 1 before the
# server hears of it (about 1 start in 7,900). The tests would meet that as rare, silent failures.
require_preloader() {
    local state=$1 prefix=$2 found
    found=$(unpreloaded "$prefix")
    if [ -n "$found" ]; then
        # Services of a server that ran before the preloader was installed: start them anew.
        end_prefix "$prefix"
        serve_prefix "$state" "$prefix"
        found=$(unpreloaded "$prefix")
    fi
    [ -z "$found" ] && return
    if [ "$found" = none ]; then
        echo "No Windows process runs in $prefix after it was served, so whether Wine's" \
            "preloader is in use cannot be told." >&2
    else
        cat >&2 <<MESSAGE
The Wine processes of $prefix do not run under Wine's preloader:
$found
Install Debian's package wine64-preloader (bash tools/install-packages.sh does). Without it Wine
loses about one process start in 7,900: the new process exits with 1 in Wine's own start-up, with
no output, and its creator's CreateProcessW fails with error 1359, which tests meet as rare
failures that say nothing about the program under test.
MESSAGE
    fi
    end_prefix "$prefix"
    exit 1
}

prefix_up() {
    local state=$1 prefix=$2 dpi=$3 browser=${4:-} http=${5:-} log
    local setup="dpi=$dpi browser=$browser $http"
    rm -f "$state/scratch-before-$(basename "$prefix")"
    export DISPLAY
    DISPLAY=$(cat "$state/display")
    export WINEPREFIX=$prefix
    log="$state/wineboot-$(basename "$prefix").log"
    if [ "$(cat "$prefix/.bed-ready" 2>/dev/null)" != "$setup" ]; then
        end_prefix "$prefix"
        rm -rf "$prefix"
        mkdir -p "$prefix"
        wineboot -i </dev/null >"$log" 2>&1
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
            </dev/null >>"$log" 2>&1
        if [ -n "$browser" ]; then
            wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$browser" /f \
                </dev/null >>"$log" 2>&1
        fi
        if [ "$http" = no-http ]; then
            wine reg delete 'HKCR\http' /f </dev/null >>"$log" 2>&1
        fi
        wineserver -w
        echo "$setup" >"$prefix/.bed-ready"
    fi
    serve_prefix "$state" "$prefix"
    require_preloader "$state" "$prefix"
    # What is there now is not this run's to answer for.
    scratch_folders "$prefix" >"$state/scratch-before-$(basename "$prefix")"
}

# A passing suite leaves no scratch folder behind; a failing test may, and is named here.
prefix_down() {
    local state=$1 prefix=$2 before left
    end_prefix "$prefix"
    before="$state/scratch-before-$(basename "$prefix")"
    [ -f "$before" ] || return 0
    left=$(scratch_folders "$prefix" | LC_ALL=C comm -13 "$before" -)
    if [ -n "$left" ]; then
        echo "scratch folders that this run left behind:" >&2
        echo "$left" >&2
        exit 1
    fi
}

# Wine wants absolute paths.
absolute() { realpath -m "$1"; }

case ${1:-} in
display-up) display_up "$(absolute "$2")" ;;
display-down) display_down "$(absolute "$2")" ;;
prefix-up) prefix_up "$(absolute "$2")" "$(absolute "$3")" "$4" "${5:-}" "${6:-}" ;;
prefix-down) prefix_down "$(absolute "$2")" "$(absolute "$3")" ;;
prefix-serve) prefix_serve "$(absolute "$2")" "$(absolute "$3")" ;;
server-pid) server_pid "$(absolute "$2")" ;;
*)
    echo "usage: $0 display-up|display-down|prefix-up|prefix-down ..." >&2
    exit 2
    ;;
esac
