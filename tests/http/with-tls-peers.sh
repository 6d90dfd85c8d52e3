#!/usr/bin/env bash
# Runs a command beside three TLS servers of another stack (openssl s_server),
# with certificates made here for this run:
#   root A           a self-signed root
#   leaf             CN = a bridge id, issued by root A (not self-signed)
#   other leaf       the same CN, also issued by root A, with a key of its own
#   root B           an unrelated self-signed root
#   intermediate     a CA issued by root A
#   chain leaf       the same CN, issued by the intermediate
#   sibling leaf     the same CN, also issued by the intermediate, with a key of its own
# Servers (loopback), each answering every GET with 200 unless said otherwise:
#   KV_TLS_WWW_PORT         leaf + root A as its chain
#   KV_TLS_ECHO_PORT        leaf only; answers nothing, prints what it receives to KV_TLS_ECHO_LOG
#   KV_TLS_OTHER_PORT       other leaf only
#   KV_TLS_CHAIN_PORT       chain leaf + intermediate
#   KV_TLS_SIBLING_PORT     sibling leaf + intermediate
#   KV_TLS_LONG_CHAIN_PORT  chain leaf + intermediate + root A
# KV_TLS_DIR holds root-a.pem, root-b.pem, leaf.pem, other-leaf.pem, intermediate.pem,
# chain-leaf.pem and sibling-leaf.pem; KV_TLS_NAME is the leaves' CN. Paths are given as the
# test program sees them (KV_WINE_DRIVE in front).
#
# The command also sees a system trust store that holds root A besides the usual
# roots: in a mount namespace of its own, the system's bundle file is replaced
# by a copy with root A added (Wine's root store reads the same file). Nothing
# changes outside; KV_TLS_SYSTEM_TRUSTS_ROOT_A=1 says that it worked. Wine reads
# that store once per Wine server, so a Windows program gets a Wine prefix, and
# with it a Wine server, of its own (KV_WINEPREFIX with "-tls" added).
#
#   with-tls-peers.sh <command...>
set -euo pipefail

die() { printf 'with-tls-peers: %s\n' "$*" >&2; exit 125; }
[ $# -gt 0 ] || die "usage: with-tls-peers.sh <command...>"
command -v openssl >/dev/null || die "openssl is needed (Debian package openssl)"

# Mounts made below stay in a mount namespace of this script and its command.
if [ "${KV_TLS_PEERS_OWN_MOUNTS:-}" != 1 ]; then
  export KV_TLS_PEERS_OWN_MOUNTS=1
  exec unshare --mount --propagation private -- "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kv-tls-peers.XXXXXX")
pids=()
cleanup() {
  umount /etc/ssl/certs/ca-certificates.crt 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

readonly name=001788fffe4a5b6c
cd "$work"
quiet() { "$@" >>"$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; die "failed: $*"; }; }
make_root() {  # <file stem> <common name>
  quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
    -keyout "$1.key" -out "$1.pem" -days 30 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}
make_issued() {  # <file stem> <common name> <issuer stem> <extensions>
  quiet openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
    -keyout "$1.key" -out "$1.csr" -subj "/CN=$2"
  printf '%s\n' "$4" >"$1.ext"
  quiet openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial \
    -out "$1.pem" -days 30 -extfile "$1.ext"
}
make_leaf() {  # <file stem> <issuer stem>
  make_issued "$1" "$name" "$2" $'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth'
}
make_intermediate() {  # <file stem> <common name> <issuer stem>
  make_issued "$1" "$2" "$3" $'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign'
}
make_root root-a "Test Root A"
make_root root-b "Test Root B"
make_leaf leaf root-a
make_leaf other-leaf root-a
make_intermediate intermediate "Test Intermediate" root-a
make_leaf chain-leaf intermediate
make_leaf sibling-leaf intermediate
cat intermediate.pem root-a.pem >intermediate-and-root-a.pem

# Starts one server on a free port; prints the port. The server's output goes to
# <stem>.out; its standard input is a pipe held open, so that echo mode keeps running.
start_server() {  # <stem> <s_server options...>
  local stem=$1 port pid
  shift
  mkfifo "$stem.in"
  for _ in $(seq 40); do
    port=$((20000 + RANDOM % 30000))
    # Opened read-write, the pipe never reports its end to the server.
    openssl s_server -accept "127.0.0.1:$port" "$@" <>"$stem.in" >"$stem.out" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      grep -q '^ACCEPT' "$stem.out" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.02
    done
    if grep -q '^ACCEPT' "$stem.out" 2>/dev/null; then
      pids+=("$pid")
      printf '%s\n' "$port" >"$stem.port"
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  die "could not start the $stem server"
}
start_server www -cert leaf.pem -key leaf.key -cert_chain root-a.pem -www
start_server echo -cert leaf.pem -key leaf.key
start_server other -cert other-leaf.pem -key other-leaf.key -www
start_server chain -cert chain-leaf.pem -key chain-leaf.key -cert_chain intermediate.pem -www
start_server sibling -cert sibling-leaf.pem -key sibling-leaf.key -cert_chain intermediate.pem -www
start_server long-chain -cert chain-leaf.pem -key chain-leaf.key -cert_chain intermediate-and-root-a.pem -www

readonly bundle=/etc/ssl/certs/ca-certificates.crt
if [ -f "$bundle" ]; then
  cat "$bundle" root-a.pem >system-roots.pem
  mount --bind system-roots.pem "$bundle" || die "cannot replace $bundle in a private mount namespace"
  export KV_TLS_SYSTEM_TRUSTS_ROOT_A=1
fi

if [ -n "${KV_WINEPREFIX:-}" ]; then
  export KV_WINEPREFIX="$KV_WINEPREFIX-tls"
fi

export KV_TLS_DIR="${KV_WINE_DRIVE:-}$work"
export KV_TLS_ECHO_LOG="${KV_WINE_DRIVE:-}$work/echo.out"
export KV_TLS_NAME=$name
KV_TLS_WWW_PORT=$(cat www.port) KV_TLS_ECHO_PORT=$(cat echo.port) KV_TLS_OTHER_PORT=$(cat other.port)
KV_TLS_CHAIN_PORT=$(cat chain.port) KV_TLS_SIBLING_PORT=$(cat sibling.port)
KV_TLS_LONG_CHAIN_PORT=$(cat long-chain.port)
export KV_TLS_WWW_PORT KV_TLS_ECHO_PORT KV_TLS_OTHER_PORT KV_TLS_CHAIN_PORT KV_TLS_SIBLING_PORT KV_TLS_LONG_CHAIN_PORT

cd - >/dev/null
status=0
"$@" || status=$?
exit "$status"
