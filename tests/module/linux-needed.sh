#!/usr/bin/env bash
# The Linux module (of a VST3 or an LV2 bundle) needs from the system only the C runtime (with its
# dynamic loader, which thread-local storage in a shared module calls), libm, the C++ runtime,
# libgcc and FreeType: libpng, libjpeg and zlib are linked in, so it loads on distributions that
# name those otherwise. Given a program (quarn-render) instead of a bundle: the same, without the
# loader, which a program names as its interpreter; libFLAC and libogg are linked in as well.
# Usage: linux-needed.sh BUNDLE|PROGRAM
set -euo pipefail

if [ -d "$1" ]; then
    binary=$(find "$1" -name '*.so' | head -n 1)
    expected="ld-linux-x86-64.so.2 libc.so.6 libfreetype.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6 "
else
    binary=$1
    expected="libc.so.6 libfreetype.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6 "
fi
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')

# The LV2 module calls nothing in the loader (no __tls_get_addr), so it does not need it.
if [ -f "$1/manifest.ttl" ]; then
    expected=${expected#ld-linux-x86-64.so.2 }
fi

echo "needed: $needed"
[ "$needed" = "$expected" ] || { echo "expected exactly: $expected"; exit 1; }
