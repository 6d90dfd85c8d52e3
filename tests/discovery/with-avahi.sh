#!/usr/bin/env bash
# Runs the command while avahi-daemon on the far host announces a bridge: services
# "_hue._tcp" and "_hap._tcp" on the host "kvbridge.local", whose address record names
# this host's link address (where the test serves the bridge's configuration).
# With KV_MDNS_MORE_BRIDGES=N it announces N more, "kvbridge1.local" and on, on addresses
# of their own that it adds to this host's link (the link's .11, .12 and on), which the
# command finds space-separated in KV_MDNS_MORE_ADDRESSES.
# Needs the private network (its own mount namespace): the avahi folders are replaced by
# empty in-memory ones there only.
set -euo pipefail

[ "${KV_PRIVATE_NET:-}" = 1 ] && [ -n "${KV_PEER_NETNS:-}" ] || { echo "with-avahi: needs scripts/private-net" >&2; exit 2; }
command -v avahi-daemon >/dev/null || { echo "with-avahi: avahi-daemon not installed" >&2; exit 2; }

mkdir -p /etc/avahi /run/avahi-daemon
mount -t tmpfs kv-avahi-etc /etc/avahi
mount -t tmpfs kv-avahi-run /run/avahi-daemon
mkdir /etc/avahi/services

cat > /etc/avahi/avahi-daemon.conf <<CONF
[server]
host-name=kvfarhost
use-ipv4=yes
use-ipv6=no
allow-interfaces=kv1
enable-dbus=no
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
CONF

# announce NAME HOST ADDRESS: the bridge's two services on that host, and the host's address.
announce() {
  echo "$3 $2" >> /etc/avahi/hosts
  for type in _hue._tcp _hap._tcp; do
    cat > "/etc/avahi/services/${type#_}-$2.service" <<SERVICE
<?xml version="1.0" standalone='no'?>
<service-group>
  <name>$1</name>
  <service>
    <type>${type}</type>
    <port>443</port>
    <host-name>$2</host-name>
    <txt-record>bridgeid=001788fffe10aa01</txt-record>
    <txt-record>modelid=BSB002</txt-record>
  </service>
</service-group>
SERVICE
  done
}

: > /etc/avahi/hosts
announce "Hue Bridge - 10AA01" kvbridge.local "$KV_NET_SELF"
more_bridges=${KV_MDNS_MORE_BRIDGES:-0}
more_addresses=()
for i in $(seq "$more_bridges"); do
  address="${KV_NET_SELF%.*}.$((10 + i))"
  ip addr add "$address/$KV_NET_PREFIX_LEN" dev "$KV_NET_IFACE"
  announce "Hue Bridge - more $i" "kvbridge$i.local" "$address"
  more_addresses+=("$address")
done

nsenter --net="$KV_PEER_NETNS" -- avahi-daemon -f /etc/avahi/avahi-daemon.conf \
  --no-drop-root --no-chroot --no-rlimits >/run/avahi-daemon/kv-avahi.log 2>&1 &
avahi=$!
stop_avahi() { kill "$avahi" 2>/dev/null || true; wait "$avahi" 2>/dev/null || true; }
trap stop_avahi EXIT

# Ready once every host name is established (after its services).
for _ in $(seq 100); do
  established=$(grep -c "Static host name \".*\" successfully established" /run/avahi-daemon/kv-avahi.log 2>/dev/null || true)
  [ "${established:-0}" -gt "$more_bridges" ] && break
  kill -0 "$avahi" 2>/dev/null || { cat /run/avahi-daemon/kv-avahi.log >&2; exit 2; }
  sleep 0.1
done
# The address that the announcement names, for the programs run here.
export KV_MDNS_ANNOUNCED_ADDRESS="$KV_NET_SELF"
KV_MDNS_MORE_ADDRESSES="${more_addresses[*]}"
export KV_MDNS_MORE_ADDRESSES
status=0
"$@" || status=$?
exit "$status"
