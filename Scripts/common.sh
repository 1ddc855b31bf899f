# shellcheck shell=bash
# What every script starts with.

set -euo pipefail

# shellcheck disable=SC2034  # for the scripts that include this one
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)

say() { echo "==> $*" >&2; }

die() {
    echo "error: $*" >&2
    exit 1
}

# Runs a command, and shows its output only if it fails.
quietly() {
    local output
    output=$("$@" 2>&1 </dev/null) || die "$* failed:"$'\n'"$output"
}

as_root() {
    if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# Ends what this script started in the background. Long commands run there, because the shell
# doesn't act on a signal while it waits for one in the foreground.
stop_jobs() {
    local job
    for job in $(jobs -p); do
        kill "$job" 2>/dev/null || true
    done
}
