# shellcheck shell=bash
# What with-wine and run-test-program share: a Wine prefix with a server that they start and watch
# themselves, and the processes that carry a mark in their environment. Inside with-wine,
# WINE_TEMPLATE names the prefix to unpack, WINESERVER the server, and `wine` the loader.

# began <process>: when a process began, in the kernel's ticks since boot. With its id this names
# one process, where the id alone may by then name another.
began() {
    stat_of "$1" || return 1
    echo "${fields[19]}"
}

# stat_of <process or thread folder>: sets `fields` to the fields of its stat that follow its name,
# which may hold spaces and brackets. Reads without starting a process, which could take an id
# that a caller waits on.
stat_of() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    read -ra fields <<<"${stat##*) }"
}

# alive <process> <began>: whether the process that began then still runs.
alive() {
    local fields
    stat_of "$1" && [[ $2 && ${fields[19]} == "$2" && ${fields[0]} != [ZX] ]]
}

# processes_with <variable=value>: the processes that carry it in their environment. Threads are
# read too: after a crash a process may linger as a dead first thread, whose environment can't be
# read, while its others still run. The search itself doesn't carry the variable, so it isn't found.
processes_with() {
    local files file
    files=$(env -u "${1%%=*}" grep -lsxzF -- "$1" /proc/[0-9]*/task/[0-9]*/environ) || true
    for file in $files; do
        file=${file#/proc/}
        echo "${file%%/*}"
    done | sort -nu
}

# end_processes_with <variable=value>: ends those processes, and returns once they are gone, or
# after 5 s.
end_processes_with() {
    local processes tries
    for ((tries = 50; tries > 0; tries--)); do
        mapfile -t processes < <(processes_with "$1")
        ((${#processes[@]} > 0)) || return 0
        kill -KILL "${processes[@]}" 2>/dev/null || true
        sleep 0.1
    done
}

# command_line <process>: what it runs, read through a thread that still runs.
command_line() {
    local task line
    for task in /proc/"$1"/task/*; do
        line=$(tr '\0' ' ' <"$task/cmdline" 2>/dev/null) || continue
        [[ ! $line ]] || {
            echo "${line% }"
            return
        }
    done
    echo "process $1, whose command line can't be read"
}

# make_prefix <folder>: unpacks the template into <folder>/prefix, whose server keeps its socket in
# <folder>/wine-server. Debian's Wine reads the name of that folder from the prefix's file
# `wineserver`, and a Wine process that finds no such file makes a folder and writes the file
# itself: two processes that start at once then each make one, and each may start a server of its
# own. Written before any of them starts, the name is the same for all.
make_prefix() {
    name_server_folder "$1"
    tar -C "$WINEPREFIX" -xf "$WINE_TEMPLATE"
}

# name_server_folder <folder>: sets WINEPREFIX to <folder>/prefix, which it makes, and names the
# folder of its server.
name_server_folder() {
    export WINEPREFIX=$1/prefix TMPDIR=$1
    mkdir "$WINEPREFIX"
    mkdir -m 700 "$1/wine-server"
    printf wine-server >"$WINEPREFIX/wineserver"
    chmod 400 "$WINEPREFIX/wineserver"
}

# start_server: starts the prefix's server and its services, with which a program starts in a
# fraction of the time. Sets `server` and `server_began`. The server takes its socket before anything
# else of the prefix starts, so every Wine process of the prefix finds it there; none could start a
# server of its own while this one runs, since a server of the prefix holds its lock. Fails, having
# said why, when the server ends as it starts or its services don't start within WINE_START_LIMIT
# seconds, and then ends what the attempt started.
start_server() {
    local start_limit=${WINE_START_LIMIT:-120} why
    "$WINESERVER" --foreground --persistent </dev/null &
    server=$!
    server_began=$(began "$server") || server_began=
    local deadline=$((SECONDS + start_limit))
    until listening; do
        if ! alive "$server" "$server_began"; then
            exit_status "$server"
            why="ended with status $status as it started"
            break
        elif ((SECONDS > deadline)); then
            why="didn't listen within $start_limit s"
            break
        fi
        sleep 0.01
    done
    if [[ ! ${why:-} ]]; then
        timeout --signal=KILL "$start_limit" wine wineboot </dev/null && alive "$server" "$server_began" &&
            return
        why="didn't see its services start"
    fi
    say "Wine's server $why"
    end_processes_with "WINEPREFIX=$WINEPREFIX" 2>/dev/null
    return 1
}

# prefix_with_server <folder>: make_prefix and start_server, in a fresh prefix each time, up to three
# times: a server that fails as it starts has run nothing of the caller's.
prefix_with_server() {
    local tries
    for tries in 1 2 3; do
        make_prefix "$1"
        start_server && return
        rm -rf "$WINEPREFIX" "$1/wine-server"
    done
    return 1
}

# Whether the prefix's server has made its socket.
listening() {
    local socket
    for socket in "$TMPDIR"/wine-server/server-*/socket; do
        [[ -e $socket ]] && return
    done
    return 1
}

# exit_status <process>: sets `status` to the status with which a process that this shell started
# has ended, waiting for it if need be. Bash's notice of one that a signal ended adds nothing to
# what the caller says.
exit_status() {
    status=0
    wait "$1" 2>/dev/null || status=$?
}
