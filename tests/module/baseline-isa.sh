#!/usr/bin/env bash
# The module loads and runs on any x86-64 CPU: nothing in it goes beyond the baseline (SSE2)
# instruction set except the AVX2 and AVX-512 unison kernels, which the plug-in calls only where
# the CPU has them. The module's link map (second argument) tells which code is the kernels'.
#
# In the Windows module the kernels must also make no aligned vector move to or from memory:
# the stack there is only 16-byte aligned, and the compiler spills 32- and 64-byte vectors to it.
set -euo pipefail

if [ -d "$1/Contents/x86_64-win" ]; then
    module=$(find "$1/Contents/x86_64-win" -name '*.vst3' | head -n 1)
    objdump=x86_64-w64-mingw32-objdump
    windows=1
else
    module=$(find "$1/Contents" -name '*.so' | head -n 1)
    objdump=objdump
    windows=0
fi

# AVX and later (all VEX/EVEX forms start with v), SSE3, SSSE3, SSE4, POPCNT/LZCNT, BMI, MOVBE.
# TZCNT is not among them: compilers emit it as REP BSF, which older CPUs run as BSF.
beyond='^(v.*|addsubp[sd]|haddp[sd]|hsubp[sd]|lddqu|movddup|movs[hl]dup|fisttp.*'
beyond+='|pabs[bwd]|palignr|phadd(w|d|sw)|phsub(w|d|sw)|pmaddubsw|pmulhrsw|pshufb|psign[bwd]'
beyond+='|blendv?p[sd]|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pblend(vb|w)|pcmpeqq'
beyond+='|pextr[bdq]|phminposuw|pinsr[bdq]|pmax(sb|sd|ud|uw)|pmin(sb|sd|ud|uw)|pmov[sz]x.*|pmul(dq|ld)'
beyond+='|ptest|round[ps][sd]|crc32.*|pcmp[ei]str[im]|pcmpgtq|popcnt|lzcnt'
beyond+='|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|movbe)$'

# Code sections of the map come as " .text... ADDRESS SIZE OBJECT", or with a long section name
# alone on its line and the rest on the next.
"$objdump" -d --no-show-raw-insn "$module" | awk -v beyond="$beyond" -v map="$2" -v windows="$windows" '
    function value (hex,    digits, i, v)
    {
        digits = tolower (hex)
        sub (/^0x/, "", digits)
        v = 0
        for (i = 1; i <= length (digits); ++i)
            v = v * 16 + index ("0123456789abcdef", substr (digits, i, 1)) - 1
        return v
    }

    BEGIN {
        while ((getline line < map) > 0)
        {
            n = split (line, field)

            if (line ~ /^ \.text/ && n == 1) { pending = 1; continue }
            if (line ~ /^ \.text/ && n >= 4) { start = field[2]; size = field[3]; object = field[4] }
            else if (pending && n >= 3)      { start = field[1]; size = field[2]; object = field[3] }
            else                             { pending = 0; continue }

            pending = 0
            if (object ~ /UnisonBankKernelsAvx(2|512)/ && value(size) > 0)
            {
                lows[++ranges] = value(start)
                highs[ranges] = value(start) + value(size)
            }
        }
    }

    NF >= 2 && $1 ~ /^[0-9a-f]+:$/ && $2 ~ beyond {
        address = value(substr($1, 1, length($1) - 1))
        inside = 0
        for (r = 1; r <= ranges; ++r)
            if (address >= lows[r] && address < highs[r])
                inside = 1
        if (inside) ++kernel
        else { ++elsewhere; if (elsewhere <= 20) print "beyond the baseline outside the kernels: " $0 }

        if (inside && windows && $2 ~ /^vmov(ap[sd]|dqa(32|64)?|nt(p[sd]|dq))$/ && $0 ~ /\(/)
        {
            ++aligned
            if (aligned <= 20) print "aligned vector move to or from memory in a kernel: " $0
        }
    }

    END {
        printf "%d code ranges of the wide kernels; %d instructions beyond the baseline in them, %d elsewhere\n", ranges, kernel, elsewhere
        if (windows) printf "%d aligned vector moves to or from memory in them\n", aligned
        exit (ranges == 0 || kernel == 0 || elsewhere > 0 || aligned > 0)
    }'
