// Replays the FLV fuzz corpus, and a bounded number of seeded mutations of it, through the fuzz
// entry; under the sanitizer builds this is the quick form of the fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(FlvFuzzReplay, CorpusAndSeededMutationsRunClean)
{
    const char* source = std::getenv("LUVO_SOURCE_DIR");
    const std::filesystem::path dir = std::filesystem::path(source ? source : ".") / "tests/player/corpus/flvtags";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 3u);
    std::mt19937 rng(27);
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(input.data(), input.size());
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> mutated = input;
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits && !mutated.empty(); ++e) {
                mutated[rng() % mutated.size()] = static_cast<uint8_t>(rng());
            }
            if (rng() % 3 == 0) {
                mutated.resize(rng() % (mutated.size() + 1)); // cut anywhere
            }
            LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
        }
    }
}

} // namespace
