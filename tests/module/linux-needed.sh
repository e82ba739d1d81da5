#!/usr/bin/env bash
# The Linux module (of a VST3 or an LV2 bundle) needs from the system only the C runtime (with its
# dynamic loader, which thread-local storage in a shared module calls, below), libm, the C++ runtime,
# libgcc and FreeType: libpng, libjpeg and zlib are linked in, so it loads on distributions that
# name those otherwise. Given a program (quarn-render) instead of a bundle: the same, without the
# loader, which a program names as its interpreter; libFLAC and libogg are linked in as well.
# Usage: linux-needed.sh BUNDLE|PROGRAM
set -euo pipefail

if [ -d "$1" ]; then
    binary=$(find "$1" -name '*.so' | head -n 1)
else
    binary=$1
fi
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
expected="libc.so.6 libfreetype.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6 "

# On aarch64 the loader also holds the stack protector's guard (__stack_chk_guard), which every
# binary reads. On x86-64 only the VST3 module calls into it; the LV2 module calls nothing there
# (no __tls_get_addr), and a program names it as its interpreter instead.
case "$(readelf -h "$binary" | sed -n 's/^ *Machine: *//p')" in
    AArch64)
        expected="ld-linux-aarch64.so.1 $expected" ;;
    *)
        if [ -d "$1" ] && [ ! -f "$1/manifest.ttl" ]; then
            expected="ld-linux-x86-64.so.2 $expected"
        fi ;;
esac

echo "needed: $needed"
[ "$needed" = "$expected" ] || { echo "expected exactly: $expected"; exit 1; }
