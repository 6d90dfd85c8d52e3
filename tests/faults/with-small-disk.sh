#!/usr/bin/env bash
# Runs the command with the bridge file's folder on a small in-memory file system of its own, which a
# test can fill up to make writes there fail. Needs the private network's mount namespace.
set -euo pipefail

[ "${KV_PRIVATE_NET:-}" = 1 ] || { echo "with-small-disk: needs scripts/private-net" >&2; exit 2; }
if [ "${KV_TEST_UNDER_WINE:-0}" = 1 ]; then
  [ -n "${KV_WINEPREFIX:-}" ] || { echo "with-small-disk: KV_WINEPREFIX is not set" >&2; exit 2; }
  folder="$KV_WINEPREFIX/drive_c/ProgramData/Kovan/Hue"
else
  [ -n "${KVHUE_COMMON_APPDATA:-}" ] || { echo "with-small-disk: KVHUE_COMMON_APPDATA is not set" >&2; exit 2; }
  folder="$KVHUE_COMMON_APPDATA/Kovan/Hue"
fi
mkdir -p "$folder"
mount -t tmpfs -o size=512k,mode=755 kvfaults-disk "$folder"
exec "$@"
