#!/usr/bin/env bash
# The Linux module (of a VST3 or an LV2 bundle) needs from the system only the C runtime (with its
# dynamic loader, which thread-local storage in a shared module calls), libm, the C++ runtime,
# libgcc and FreeType: libpng, libjpeg and zlib are linked in, so it loads on distributions that
# name those otherwise.
set -euo pipefail

module=$(find "$1" -name '*.so' | head -n 1)
needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
expected="ld-linux-x86-64.so.2 libc.so.6 libfreetype.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6 "

# The LV2 module calls nothing in the loader (no __tls_get_addr), so it does not need it.
if [ -f "$1/manifest.ttl" ]; then
    expected=${expected#ld-linux-x86-64.so.2 }
fi

echo "needed: $needed"
[ "$needed" = "$expected" ] || { echo "expected exactly: $expected"; exit 1; }
