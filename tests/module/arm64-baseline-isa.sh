#!/usr/bin/env bash
# The aarch64 module (of a VST3 or an LV2 bundle) or program runs on every 64-bit ARM core, the
# Cortex-A53 as the A76: nothing in it goes beyond ARMv8.0-A with its Advanced SIMD. Its
# disassembly holds none of the instructions that later versions or optional extensions add: the
# large-system atomics, rounding doubling multiply-accumulate, CRC32, the cryptographic ones,
# half-precision arithmetic, dot products and matrix multiplies, BFloat16, complex numbers,
# JavaScript conversion, pointer authentication beyond its hint forms (which an ARMv8.0 core runs
# as no-ops), release-consistent loads, flag manipulation, rounding to 32 or 64 bits, memory
# tagging, 64-byte loads and stores, SVE.
# Usage: arm64-baseline-isa.sh BUNDLE|BINARY
set -euo pipefail

if [ -d "$1" ]; then
    binary=$(find "$1" -path '*aarch64*' -name '*.so' -o -name 'lib*.so' | head -n 1)
else
    binary=$1
fi

beyond='^(cas(a|al|l)?[bh]?|casp(a|al|l)?|ld(add|clr|eor|set|smax|smin|umax|umin)(a|al|l)?[bh]?'
beyond+='|st(add|clr|eor|set|smax|smin|umax|umin)l?[bh]?|swp(a|al|l)?[bh]?'
beyond+='|sqrdml[as]h|crc32c?[bhwx]'
beyond+='|aes(e|d|mc|imc)|sha1(c|p|m|h|su0|su1)|sha256(h|h2|su0|su1)|sha512(h|h2|su0|su1)|sm3.*|sm4.*|eor3|rax1|xar|bcax'
beyond+='|[su]dot|usdot|sudot|[su]mmla|usmmla|bfcvtn?2?|bfdot|bfmmla|bfmlal[bt]|fcmla|fcadd|fjcvtzs'
beyond+='|pac(ia|ib|da|db|ga|iza|izb|dza|dzb)|aut(ia|ib|da|db|iza|izb|dza|dzb)|xpac[id]|reta[ab]|bla?ra[ab]z?|eret[ab]|ldra[ab]'
beyond+='|ldapr[bh]?|ldapur.*|stlur.*|cfinv|rmif|setf(8|16)|frint(32|64)[xz]|axflag|xaflag'
beyond+='|irg|addg|subg|gmi|subps?|stz?2?g|stgp|ldgm?|stz?gm|sb|wfet|wfit|ld64b|st64bv?0?)$'

aarch64-linux-gnu-objdump -d --no-show-raw-insn "$binary" | awk -F '\t' -v beyond="$beyond" '
    NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ {
        ++instructions
        mnemonic = $2
        sub (/ +$/, "", mnemonic)
        operands = NF >= 3 ? $3 : ""

        # Half-precision arithmetic (ARMv8.2): a floating-point operation on h registers or
        # halfword lanes, but for the conversions to and from single precision, which ARMv8.0 has.
        halves = mnemonic ~ /^f/ && mnemonic !~ /^fcvt/ && operands ~ /(^|[ ,{])(h[0-9]+|v[0-9]+\.[48]h)($|[ ,}\[])/
        sve = operands ~ /(^|[ ,{])(z[0-9]+\.|p[0-9]+\/[zm])/

        if (mnemonic ~ beyond || halves || sve)
        {
            ++found
            if (found <= 20) print "beyond ARMv8.0-A with Advanced SIMD: " $0
        }
    }

    END {
        printf "%d instructions, %d beyond ARMv8.0-A with Advanced SIMD\n", instructions, found
        exit (instructions == 0 || found > 0)
    }'
