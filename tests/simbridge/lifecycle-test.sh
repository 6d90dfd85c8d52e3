#!/usr/bin/env bash
# The simulated bridge's process life: it is ready fast, passes its command's exit code on, and ends
# by itself when told to, when its parent goes or when its command ends. Run inside the private network.
set -u
sim=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
alive() { kill -0 "$1" 2>/dev/null; }
gone_within() {  # gone_within <pid> <tenths of a second>
  for _ in $(seq "$2"); do alive "$1" || return 0; sleep 0.1; done
  ! alive "$1"
}

# Ready within a second: the ready line names the endpoint, which answers at once.
start=$(date +%s%N)
"$sim" --control 127.0.0.1:0 > "$work/out" 2>&1 &
farm=$!
for _ in $(seq 20); do grep -q "control 127.0.0.1:" "$work/out" && break; sleep 0.05; done
ready_ms=$(( ($(date +%s%N) - start) / 1000000 ))
endpoint=$(sed -n 's/^kvhue-bridge-sim: control \([0-9.:]*\).*/\1/p' "$work/out")
check "ready line within 1 s (${ready_ms} ms)" test -n "$endpoint" -a "$ready_ms" -lt 1000
check "answers a ping" "$sim" --ctl "$endpoint" '{"cmd":"ping"}'
kill -TERM "$farm"
check "ends on SIGTERM" gone_within "$farm" 20

# --run passes the command's exit code on and exports the endpoint.
"$sim" --run -- sh -c 'test -n "$KVHUE_SIMBRIDGE" && exit 7' 2>/dev/null
check "--run exits with the command's code" test $? -eq 7

# --background and --stop.
"$sim" --background --pid-file "$work/pid" --control 127.0.0.1:0 > "$work/bg" 2>&1
pid=$(cat "$work/pid")
endpoint=$(sed -n 's/^kvhue-bridge-sim: control \([0-9.:]*\).*/\1/p' "$work/bg")
check "background farm answers" "$sim" --ctl "$endpoint" '{"cmd":"ping"}'
"$sim" --stop --pid-file "$work/pid"
check "--stop ends it" gone_within "$pid" 30

# The parent's end and "shutdown" end a farm.
sleep 1 &
parent=$!
"$sim" --control 127.0.0.1:0 --parent-pid "$parent" > /dev/null 2>&1 &
farm=$!
wait "$parent"
check "ends with its parent" gone_within "$farm" 20
"$sim" --control 127.0.0.1:0 > "$work/out2" 2>&1 &
farm=$!
for _ in $(seq 20); do grep -q "control 127.0.0.1:" "$work/out2" && break; sleep 0.05; done
endpoint=$(sed -n 's/^kvhue-bridge-sim: control \([0-9.:]*\).*/\1/p' "$work/out2")
"$sim" --ctl "$endpoint" '{"cmd":"shutdown"}' > /dev/null
check "ends on shutdown" gone_within "$farm" 20

echo "$((8 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
