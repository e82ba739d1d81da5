#!/usr/bin/env bash
# The module loads and runs on any x86-64 CPU: nothing in it goes beyond the baseline (SSE2)
# instruction set except the AVX2 unison kernel, which the plug-in calls only where the CPU
# has AVX2.
set -euo pipefail

if [ -d "$1/Contents/x86_64-win" ]; then
    module=$(find "$1/Contents/x86_64-win" -name '*.vst3' | head -n 1)
    objdump=x86_64-w64-mingw32-objdump
else
    module=$(find "$1/Contents" -name '*.so' | head -n 1)
    objdump=objdump
fi

# AVX and later (all VEX/EVEX forms start with v), SSE3, SSSE3, SSE4, POPCNT/LZCNT, BMI, MOVBE.
beyond='^(v.*|addsubp[sd]|haddp[sd]|hsubp[sd]|lddqu|movddup|movs[hl]dup|fisttp.*'
beyond+='|pabs[bwd]|palignr|phadd(w|d|sw)|phsub(w|d|sw)|pmaddubsw|pmulhrsw|pshufb|psign[bwd]'
beyond+='|blendv?p[sd]|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pblend(vb|w)|pcmpeqq'
beyond+='|pextr[bdq]|phminposuw|pinsr[bdq]|pmax(sb|sd|ud|uw)|pmin(sb|sd|ud|uw)|pmov[sz]x.*|pmul(dq|ld)'
beyond+='|ptest|round[ps][sd]|crc32.*|pcmp[ei]str[im]|pcmpgtq|popcnt|lzcnt|tzcnt'
beyond+='|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|movbe)$'

functions=$("$objdump" -d --no-show-raw-insn -C "$module" \
    | awk -v beyond="$beyond" '/^[0-9a-f]+ <.*>:$/ { name = $0; sub (/^[0-9a-f]+ /, "", name); next }
                               NF >= 2 && $2 ~ beyond { print name }' \
    | sort -u)

echo "functions beyond the baseline:"
echo "$functions"

unexpected=$(echo "$functions" | grep -v -e '^$' -e '^<void renderUnisonVector<(anonymous namespace)::Avx2>' -e '^<renderUnisonAvx2' || true)
[ -z "$unexpected" ] || { echo "unexpected:"; echo "$unexpected"; exit 1; }
echo "$functions" | grep -q 'Avx2' || { echo "the AVX2 kernel is missing"; exit 1; }
