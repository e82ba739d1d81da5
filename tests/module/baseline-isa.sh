#!/usr/bin/env bash
# The module loads and runs on any x86-64 CPU: nothing in it goes beyond the baseline (SSE2)
# instruction set except the AVX2 unison kernel, which the plug-in calls only where the CPU
# has AVX2. The module's link map (second argument) tells which code is the kernel's.
set -euo pipefail

if [ -d "$1/Contents/x86_64-win" ]; then
    module=$(find "$1/Contents/x86_64-win" -name '*.vst3' | head -n 1)
    objdump=x86_64-w64-mingw32-objdump
else
    module=$(find "$1/Contents" -name '*.so' | head -n 1)
    objdump=objdump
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
"$objdump" -d --no-show-raw-insn "$module" | awk -v beyond="$beyond" -v map="$2" '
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
            if (object ~ /UnisonBankKernelsAvx2/ && value(size) > 0)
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
        else { ++elsewhere; if (elsewhere <= 20) print "beyond the baseline outside the kernel: " $0 }
    }

    END {
        printf "%d code ranges of the AVX2 kernel; %d instructions beyond the baseline in it, %d elsewhere\n", ranges, kernel, elsewhere
        exit (ranges == 0 || kernel == 0 || elsewhere > 0)
    }'
