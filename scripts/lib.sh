# Shared helpers for the scripts in this folder; sourced, never run.

KV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KV_BUILD="$KV_ROOT/build"
# Seconds since the outermost script started, for the progress lines.
export KV_START_EPOCH=${KV_START_EPOCH:-$(date +%s)}
kv_elapsed() { echo $(($(date +%s) - KV_START_EPOCH)); }

kv_say() { printf '[%s %4ds] %s\n' "$(date +%H:%M:%S)" "$(kv_elapsed)" "$*" >&2; }
kv_die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# Runs a command as root: directly when we are root, else through sudo.
kv_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    kv_die "need root for '$*': run as root or install sudo"
  fi
}

# Runs a long command with its output in a log file; on failure shows the end of the log.
kv_logged() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  if ! "$@" >"$log" 2>&1; then
    printf '%s\n' "---- last lines of $log ----" >&2
    tail -n 40 "$log" >&2
    kv_die "failed: $* (full log: $log)"
  fi
}

kv_jobs() { nproc 2>/dev/null || echo 4; }
