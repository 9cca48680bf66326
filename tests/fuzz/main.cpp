// Drives a fuzz entry where libFuzzer is not linked in:
//   fuzz_NAME [--first F] [--rounds N] [--random N] SEED...
// runs the entry on each seed file and on N repeatable mutations of it, and on N repeatable inputs of
// random bytes: those of rounds F to F + N - 1, so that the rounds of one long run can be split between
// processes.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// libFuzzer never hands an entry a null pointer, not even for an empty input.
void Run(const std::vector<uint8_t>& input)
{
    static const uint8_t empty = 0;
    LLVMFuzzerTestOneInput(input.empty() ? &empty : input.data(), input.size());
}

std::vector<uint8_t> Mutated(std::vector<uint8_t> bytes, unsigned round)
{
    std::mt19937 random(round);
    if (random() % 8 == 0)
        bytes.resize(random() % (bytes.size() + 1));
    for (unsigned changes = 1 + random() % 16; changes > 0 && !bytes.empty(); --changes) {
        const uint8_t values[] = {0x00, 0xFF, static_cast<uint8_t>(random())};
        bytes[random() % bytes.size()] = values[random() % std::size(values)];
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned first = 0;
    unsigned rounds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--first" && i + 1 < argc) {
            first = std::stoul(argv[++i]);
            continue;
        }
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc) {
            rounds = std::stoul(argv[++i]);
            continue;
        }
        if (std::string(argv[i]) == "--random" && i + 1 < argc) {
            const unsigned count = std::stoul(argv[++i]);
            for (unsigned round = first; round < first + count; ++round) {
                std::mt19937 random(round);
                std::vector<uint8_t> input(random() % 4096);
                for (uint8_t& byte : input)
                    byte = static_cast<uint8_t>(random());
                Run(input);
            }
            continue;
        }
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::cerr << "cannot read " << argv[i] << '\n';
            return 1;
        }
        const std::vector<uint8_t> seed(std::istreambuf_iterator<char>(file), {});
        Run(seed);
        for (unsigned round = first; round < first + rounds; ++round) {
            Run(Mutated(seed, round));
        }
    }
}
