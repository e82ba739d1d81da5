#!/usr/bin/env bash
# Runs a Windows program under Wine without a display and quietly, in the Wine prefix given as the
# first argument. A missing prefix is created first, under a lock: Wine processes that race to
# create the same prefix fail.
set -euo pipefail

export WINEPREFIX=$1
shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="     # no offer to install Mono or Gecko
unset DISPLAY

if [ ! -f "$WINEPREFIX/.ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    flock "$WINEPREFIX.lock" bash -c '
        [ -f "$WINEPREFIX/.ready" ] && exit 0
        /usr/lib/wine/wine64 wineboot --init > /dev/null 2>&1
        /usr/lib/wine/wineserver -w
        touch "$WINEPREFIX/.ready"'
fi

exec /usr/lib/wine/wine64 "$@"
