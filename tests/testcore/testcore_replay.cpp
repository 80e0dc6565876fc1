// Second process of the determinism tests: runs a game with the scripted
// input and prints the state hash.
//   testcore_replay <module file> <rom file> <path as given to the core> <frames>
#include "core_harness.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: testcore_replay <module> <rom> <path> <frames>\n");
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    const std::vector<uint8_t> rom((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CoreHarness core(argv[1]);
    if (!core.isOpen() || !core.load(rom, argv[3]))
        return 1;
    const long frames = std::strtol(argv[4], nullptr, 10);
    for (long frame = 0; frame < frames; ++frame) {
        scriptInput(core, uint64_t(frame));
        core.run(1);
    }
    std::printf("%016" PRIx64 "\n", core.stateHash());
    return 0;
}
