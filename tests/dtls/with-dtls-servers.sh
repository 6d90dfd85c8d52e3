#!/bin/sh
# Runs a command next to two DTLS 1.2 servers of another TLS stack, on loopback.
#
#   with-dtls-servers.sh <work folder> <command...>
#
# Both servers take only the pre-shared-key suite the client offers. The first
# knows the key that the command is told (KV_DTLS_PSK, KV_DTLS_IDENTITY) and
# writes every byte it receives, and nothing else, to KV_DTLS_SERVER_OUTPUT; the
# second (KV_DTLS_OTHER_KEY_PORT) has another key. The command may be a Windows
# program under Wine (KV_WINE_DRIVE then prefixes the path it is given): the
# servers stay Linux processes. Both are stopped, by
# their process ids, when the command ends. Run it inside the private network.
set -eu

[ $# -ge 2 ] || { echo "usage: $0 <work folder> <command...>" >&2; exit 2; }
[ "${KV_PRIVATE_NET:-}" = 1 ] || { echo "$0: run me inside the private network" >&2; exit 2; }
work=$1
shift
mkdir -p "$work"
work=$(cd "$work" && pwd)

psk=6b76487565436c69656e744b65793031
other_psk=00112233445566778899aabbccddeeff
identity=kvhue-test-user
port=47001
other_port=47002

rm -f "$work/server.out" "$work/other.out" "$work/stdin.fifo"
# The servers read what they would send from their standard input: a pipe that
# stays open and silent.
mkfifo "$work/stdin.fifo"
exec 3<>"$work/stdin.fifo"

pids=
stop_servers() {
  for pid in $pids; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $pids; do
    wait "$pid" 2>/dev/null || true
  done
  pids=
}
trap stop_servers EXIT
trap 'exit 143' TERM INT HUP

serve() {  # port key output
  openssl s_server -dtls1_2 -psk "$2" -psk_identity "$identity" -cipher PSK-AES128-GCM-SHA256 -nocert \
    -accept "127.0.0.1:$1" -quiet <&3 >"$3" 2>"$3.err" &
  pids="$pids $!"
}
serve "$port" "$psk" "$work/server.out"
serve "$other_port" "$other_psk" "$work/other.out"

for wanted in "$port" "$other_port"; do
  tries=0
  until ss -Hlun "sport = :$wanted" | grep -q .; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "$0: no server on port $wanted" >&2; cat "$work"/*.err >&2; exit 1; }
    sleep 0.05
  done
done

status=0
KV_DTLS_SERVER_PORT=$port KV_DTLS_OTHER_KEY_PORT=$other_port KV_DTLS_PSK=$psk KV_DTLS_IDENTITY=$identity \
  KV_DTLS_SERVER_OUTPUT="${KV_WINE_DRIVE:-}$work/server.out" "$@" || status=$?
exit "$status"
