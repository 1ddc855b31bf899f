# shellcheck shell=bash
# What every script starts with.

set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
readonly root

say() { echo "==> $*" >&2; }

die() {
    echo "error: $*" >&2
    exit 1
}
