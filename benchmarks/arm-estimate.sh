#!/usr/bin/env bash
# The unison kernels' speed on 64-bit ARM cores, estimated without one: the scalar reference and
# the NEON kernel are compiled for aarch64 as the build compiles them, their loops are cut out of
# the assembly, and llvm-mca runs each loop with the scheduling model of each core. Prints each
# loop's cycles per iteration, the cycles per oscillator-sample, the NEON kernel's speed-up and
# what eight voices at unison 32 and 64 cost at 48 kHz, as a share of one core, for the unison
# step alone and with the rest of a sample's synthesis.
#   benchmarks/arm-estimate.sh
# Needs g++-aarch64-linux-gnu and llvm-14 (scripts/packages-test.txt); builds nothing else.
#
# How a loop's iterations add up to one oscillator-sample (count N, a multiple of 4):
# - scalar: its oscillator loop runs once per oscillator and sample, on the path where the saw
#   is not clipped and the phase does not wrap (the other paths are out of line and rarer);
# - NEON, per pass of 4 samples: the phase step runs once per group of 4 oscillators and sample
#   (N times, for 4N oscillator-samples: 1/4 of an iteration each), the group loop, which
#   transposes a group's phases and works out its 4 oscillators for the 4 samples, runs N/4
#   times (1/16 each). What runs once per pass or per call (the sums' stores, the copies of the
#   bank's arrays) is left out: at 32 oscillators it is under 1 % of the rest.
# The rest of a sample, from the voice's and the framework's code compiled the same way: each
# voice's envelope (its loop on the attack's path, one sample an iteration) and output stage
# (clipper, level and envelope, four samples of both channels an iteration), and the reverb of
# the mix (one stereo sample an iteration). Not counted: the framework's handling of MIDI and
# buffers once a block, the master gain and the tail's watch (a few operations a sample).
#
# llvm-mca runs a block as a loop of straight-line code. It counts a load or store that updates
# its base register ([x1], 16) as one step that waits for the whole instruction, which makes an
# independent loop look serial through its pointer; the cores update the base in the address
# unit. So each such access is rewritten as the access and a separate add first.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

cxx=aarch64-linux-gnu-g++
mca=llvm-mca-14

# As the build compiles the plug-in's sources for aarch64 (Release, see CMakeLists.txt).
flags=(-std=gnu++17 -O3 -fPIC -fvisibility=hidden -march=armv8-a -ffp-contract=off)

# Cores: the name llvm-mca takes, the clock of a board that has it (GHz), and the board.
cores=(
    "cortex-a53 1.2 Raspberry-Pi-3"
    "cortex-a72 1.5 Raspberry-Pi-4"
    "cortex-a76 2.4 Raspberry-Pi-5"
    "cortex-a55 1.8 Rockchip-RK3566"
    "neoverse-n1 3.0 Ampere-Altra"
)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The framework's modules as the plug-in sees them, for the voice and the reverb.
juce=(-I/usr/share/juce/modules -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=0 -DNDEBUG=1)
for module in core events data_structures graphics gui_basics audio_basics audio_processors
do
    juce+=(-DJUCE_MODULE_AVAILABLE_juce_$module=1)
done

"$cxx" "${flags[@]}" -S -o "$scratch/scalar.s" source/dsp/UnisonBankKernels.cpp
"$cxx" "${flags[@]}" -fno-tree-loop-distribute-patterns -S -o "$scratch/neon.s" source/dsp/UnisonBankKernelsNeon.cpp

# loopWith PATTERN FILE [WITHOUT]: the smallest loop (a label to the branch back to it) holding an
# instruction that matches PATTERN (and none that matches WITHOUT), its instructions one a line,
# base updates split off.
loopWith()
{
    awk -v pattern="$1" -v without="${3:-^$}" '
        { lines[NR] = $0 }
        /^\.L[0-9]+:/ { start[substr($1, 1, length($1) - 1)] = NR }
        $1 ~ /^(b\.[a-z]+|b(gt|lt|ge|le|ne|eq|hi|ls|cc|cs|mi|pl)|cbn?z|tbn?z)$/ && ($NF in start) && ! seen[$NF]++ {
            body = ""; found = 0; excluded = 0
            for (i = start[$NF] + 1; i <= NR; ++i)
            {
                if (lines[i] ~ /^[ \t]*\./) continue
                line = lines[i]
                if (line ~ /\], #?-?[0-9]+$/)
                {
                    base = line; sub (/.*\[/, "", base); sub (/\].*/, "", base)
                    step = line; sub (/.*\], #?/, "", step)
                    sub (/, #?-?[0-9]+$/, "", line)
                    body = body "\tadd\t" base ", " base ", " step "\n"
                }
                body = body line "\n"
                if (line ~ pattern) found = 1
                if (line ~ without) excluded = 1
            }
            if (found && ! excluded && (best == "" || length (body) < length (best))) best = body
        }
        END { if (best == "") exit 1; printf "%s", best }' "$2"
}

"$cxx" "${flags[@]}" "${juce[@]}" -fno-trapping-math -w -S -o "$scratch/voice.s" source/dsp/SuperSawVoice.cpp
printf '#include <juce_audio_basics/juce_audio_basics.h>\nvoid reverbBlock (juce::Reverb& r, float* left, float* right, int n) { r.processStereo (left, right, n); }\n' \
    > "$scratch/reverb.cpp"
"$cxx" "${flags[@]}" "${juce[@]}" -w -S -o "$scratch/reverb.s" "$scratch/reverb.cpp"

loopWith '\tfdiv\t' "$scratch/scalar.s" > "$scratch/scalar-oscillator.s"
loopWith '\tfcmgt\t' "$scratch/neon.s" > "$scratch/neon-step.s"
loopWith '\tfmls\t' "$scratch/neon.s" > "$scratch/neon-group.s"

loopWith '\tfcmpe\t' "$scratch/voice.s" '\tfmul\t' > "$scratch/envelope.s"
loopWith '\tfdiv\tv' "$scratch/voice.s" > "$scratch/output-stage.s"
loopWith '\tfmul\t' "$scratch/reverb.s" > "$scratch/reverb-sample.s"

# The group loop must be the whole group: the transposition and all four oscillators' divisions.
[ "$(grep -c $'\ttrn1\t' "$scratch/neon-group.s")" -ge 2 ] && [ "$(grep -c $'\tfmls\t' "$scratch/neon-group.s")" -eq 8 ] \
    || { echo "arm-estimate: the NEON group loop is not where it was expected" >&2; exit 1; }

# cycles CORE BLOCK: cycles per iteration of the block as a loop, in llvm-mca's simulation.
cycles()
{
    "$mca" -mtriple=aarch64 -mcpu="$1" -iterations=1000 "$2" | awk '/^Total Cycles:/ { printf "%.2f", $3 / 1000 }'
}

# The scheduling model behind a core's name, told by the names of its units.
model()
{
    "$mca" -mtriple=aarch64 -mcpu="$1" -iterations=1 "$scratch/neon-step.s" \
        | awk '/^Resources:/ { getline; sub (/.*- /, ""); sub (/Unit.*/, ""); sub (/^Cortex/, ""); print; exit }'
}

echo "Instructions per iteration: scalar oscillator $(wc -l < "$scratch/scalar-oscillator.s"),"\
     "NEON phase step $(wc -l < "$scratch/neon-step.s"), NEON group $(wc -l < "$scratch/neon-group.s"),"\
     "envelope $(wc -l < "$scratch/envelope.s"), output stage $(wc -l < "$scratch/output-stage.s"),"\
     "reverb $(wc -l < "$scratch/reverb-sample.s")"
echo
echo "The unison step (cyc/it: cycles per iteration of the loop; cyc/os: per oscillator-sample):"
printf '%-12s %-5s %7s %7s %7s | %7s %7s %6s | %-17s %-17s\n' core model scalar step group \
       scalar NEON ratio "8 voices x 32" "8 voices x 64"
printf '%-12s %-5s %7s %7s %7s | %7s %7s %6s | %-17s %-17s\n' "" "" cyc/it cyc/it cyc/it \
       cyc/os cyc/os "" "scalar / NEON" "scalar / NEON"

results=()

for entry in "${cores[@]}"
do
    read -r core ghz board <<< "$entry"
    model=$(model "$core")
    scalar=$(cycles "$core" "$scratch/scalar-oscillator.s")
    step=$(cycles "$core" "$scratch/neon-step.s")
    group=$(cycles "$core" "$scratch/neon-group.s")
    envelope=$(cycles "$core" "$scratch/envelope.s")
    output=$(cycles "$core" "$scratch/output-stage.s")
    reverb=$(cycles "$core" "$scratch/reverb-sample.s")

    awk -v core="$core" -v model="$model" -v ghz="$ghz" -v scalar="$scalar" -v step="$step" -v group="$group" 'BEGIN {
        neon = step / 4 + group / 16
        # Share of one core: 8 voices x N oscillators x 48000 samples a second x cycles each.
        for (n = 32; n <= 64; n *= 2)
            share[n] = sprintf ("%5.1f %% / %4.1f %%", 800 * n * 48000 * scalar / (ghz * 1e9), 800 * n * 48000 * neon / (ghz * 1e9))
        printf "%-12s %-5s %7.2f %7.2f %7.2f | %7.2f %7.2f %5.2fx | %-17s %-17s\n",
               core, model, scalar, step, group, scalar, neon, scalar / neon, share[32], share[64]
    }'
    results+=("$core $model $ghz $board $step $group $envelope $output $reverb")
done

echo
echo "A whole sample with the NEON kernel (cycles per sample; a voice's envelope and output stage,"
echo "the reverb once for the mix), as a share of one core at the clock of a board with that core:"
printf '%-12s %-5s %8s %8s %8s | %-26s %7s %7s\n' core model envelope output reverb board "8 x 32" "8 x 64"

for entry in "${results[@]}"
do
    read -r core model ghz board step group envelope output reverb <<< "$entry"
    awk -v core="$core" -v model="$model" -v ghz="$ghz" -v board="$board" -v step="$step" -v group="$group" \
        -v envelope="$envelope" -v output="$output" -v reverb="$reverb" 'BEGIN {
        neon = step / 4 + group / 16
        for (n = 32; n <= 64; n *= 2)
            share[n] = 100 * 48000 * (8 * (n * neon + envelope + output / 4) + reverb) / (ghz * 1e9)
        printf "%-12s %-5s %8.2f %8.2f %8.2f | %-26s %6.1f %% %6.1f %%\n", core, model, envelope, output / 4, reverb,
               board " (" ghz " GHz)", share[32], share[64]
    }'
done

# The table lookup, the design question of a kernel without a gather: the group loop again with
# each way of reading the four entries in place of the kernel's.
lookUp()
{
    local index='const auto index = vandq_u32 (vreinterpretq_u32_s32 (vcvtq_s32_f32 (position)), vdupq_n_u32 (511));'
    case $1 in
        chain) echo "$index"'
            auto entries = vld1q_dup_f32 (table + vgetq_lane_u32 (index, 0));
            entries = vld1q_lane_f32 (table + vgetq_lane_u32 (index, 1), entries, 1);
            entries = vld1q_lane_f32 (table + vgetq_lane_u32 (index, 2), entries, 2);
            return vld1q_lane_f32 (table + vgetq_lane_u32 (index, 3), entries, 3);' ;;
        stored) echo "$index"'
            alignas (16) std::uint32_t i[4];
            vst1q_u32 (i, index);
            return float32x4_t { table[i[0]], table[i[1]], table[i[2]], table[i[3]] };' ;;
        pairs) echo "$index"'
            const auto pairs = vreinterpretq_u64_u32 (index);
            const auto low = vgetq_lane_u64 (pairs, 0), high = vgetq_lane_u64 (pairs, 1);
            return float32x4_t { table[(std::uint32_t) low], table[low >> 32], table[(std::uint32_t) high], table[high >> 32] };' ;;
        none) echo 'return vreinterpretq_f32_s32 (vcvtq_s32_f32 (position));' ;;
    esac
}

ways=(halves chain stored pairs none)

for way in "${ways[@]:1}"
do
    # The kernel's source with the body of lookUpTruncated replaced.
    awk -v body="$(lookUp "$way")" '
        /static Vector lookUpTruncated/ { print; getline; print; print body; skipping = 1; next }
        skipping && /^        }$/ { skipping = 0 }
        ! skipping' source/dsp/UnisonBankKernelsNeon.cpp > "$scratch/neon-$way.cpp"
    "$cxx" "${flags[@]}" -fno-tree-loop-distribute-patterns -Isource -include cstdint -S -o "$scratch/neon-$way.s" "$scratch/neon-$way.cpp"
    loopWith '\tfmls\t' "$scratch/neon-$way.s" > "$scratch/group-$way.s"
done

cp "$scratch/neon-group.s" "$scratch/group-halves.s"

echo
echo "The table lookup: cycles per iteration of the NEON group loop (4 oscillators x 4 samples, so"
echo "4 lookups of 4 entries) with each way: halves (the kernel's: two pairs of lane loads, joined),"
echo "chain (four lane loads into one register), stored (the indices stored and read back), pairs"
echo "(two 64-bit moves of two indices each) and none (no lookup: what the rest of the loop costs):"
printf '%-12s' core
printf ' %8s' "${ways[@]}"
echo

for entry in "${cores[@]}"
do
    read -r core _ <<< "$entry"
    printf '%-12s' "$core"

    for way in "${ways[@]}"
    do
        printf ' %8s' "$(cycles "$core" "$scratch/group-$way.s")"
    done

    echo
done

echo
echo "model: the scheduling model llvm-mca takes for the core (llvm-mca 14 has its own for the"
echo "Cortex-A53, A55 and A57 only; it takes the A57's for the A72, A76 and Neoverse N1)."
