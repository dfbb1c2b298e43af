#!/bin/sh
# Runs inside the network and mount namespace that `unshare -m -n` made: a
# veth pair with a private address and no route out, a private /run with a
# system bus and avahi-daemon, then the namespace cases of the test binary.
set -eu
binary="$1"
work="$2"
mount --make-rprivate /
mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon
ip link set lo up
ip link add eth0 type veth peer name eth1
ip addr add 192.168.77.2/24 dev eth0
ip link set eth0 up
ip link set eth1 up
cat > "$work/avahi.conf" <<CONF
[server]
host-name=avahi-host
use-ipv4=yes
use-ipv6=yes
allow-interfaces=eth0
enable-dbus=yes
[publish]
publish-addresses=yes
publish-workstation=no
[reflector]
[rlimits]
CONF
bus_pid=$(dbus-daemon --system --fork --nopidfile --print-pid)
avahi-daemon --no-drop-root --no-rlimits --no-chroot -D -f "$work/avahi.conf"
tries=0
until avahi-daemon --check 2>/dev/null && avahi-browse -at >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ "$tries" -lt 50 ] || { echo "avahi-daemon did not start"; exit 3; }
  sleep 0.1
done
# The cases start once the daemon has finished probing its host name: its
# server state is then "running" (2).
tries=0
until dbus-send --system --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState 2>/dev/null |
  grep -q 'int32 2'; do
  tries=$((tries + 1))
  [ "$tries" -lt 100 ] || { echo "avahi-daemon did not finish probing"; exit 3; }
  sleep 0.1
done
status=0
ORBALEN_MDNS_NAMESPACE=1 "$binary" --gtest_filter='MdnsInNamespace.*' || status=$?
avahi-daemon --kill 2>/dev/null || true
kill "$bus_pid" 2>/dev/null || true
exit $status
