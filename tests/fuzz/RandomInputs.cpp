/*  Runs a libFuzzer target on inputs of random bytes, where no libFuzzer is built (the aarch64
    build, under qemu): no coverage guides them, but the target's own checks, which abort, and any
    crash still fail the run. The seed makes a run repeatable.
    Usage: PROGRAM INPUTS SEED
*/

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s INPUTS SEED\n", argv[0]);
        return 2;
    }

    const auto inputs = std::strtol (argv[1], nullptr, 10);
    std::mt19937 random ((std::uint32_t) std::strtoul (argv[2], nullptr, 10));

    // Mostly short inputs, as a fuzzer's are, and now and then a long one.
    std::uniform_int_distribution<int> shortSize (0, 256), longSize (0, 8192), anyByte (0, 255);
    std::vector<std::uint8_t> input;

    for (long i = 0; i < inputs; ++i)
    {
        input.resize ((size_t) (i % 8 == 7 ? longSize (random) : shortSize (random)));

        for (auto& byte : input)
            byte = (std::uint8_t) anyByte (random);

        LLVMFuzzerTestOneInput (input.data(), input.size());
    }

    std::printf ("%ld random inputs run\n", inputs);
    return 0;
}
