#!/usr/bin/env bash
# Runs a test program as an unprivileged account, so that file permissions hold as they
# hold for a user. Run as root, it makes a throwaway account for the run and removes it
# again; run as a user, the plain test run already is unprivileged and this one skips.
# usage: unprivileged.sh PROGRAM [ARGUMENTS...]
set -u
program=$1
shift
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: already unprivileged, the plain run of $(basename "$program") covers it"
  exit 77
fi
account=tvsetup$$
if ! useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
  "$account" 2> /dev/null; then
  echo "SKIPPED: no unprivileged account can be made here (useradd failed)"
  exit 77
fi
work=
trap 'userdel "$account" 2> /dev/null; [ -n "$work" ] && rm -rf "$work"' EXIT
work=$(mktemp -d)
chown "$account" "$work"
if ! runuser -u "$account" -- test -x "$program"; then
  echo "SKIPPED: $program cannot be run by an unprivileged account"
  exit 77
fi
# The tests set their own homes and hives; these only keep the account out of root's.
runuser -u "$account" -- env HOME="$work" TMPDIR="$work" XDG_RUNTIME_DIR="$work" \
  XDG_CONFIG_HOME="$work/config" TOURVIEW_MACHINE_HIVE="$work/machine.ini" \
  TOURVIEW_USER_HIVE="$work/user.ini" "$program" "$@"
