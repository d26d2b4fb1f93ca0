// Replays the fuzz corpus, and a bounded number of seeded mutations of it, through the fuzz
// entry; run under the sanitizer build this is the quick form of the fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tests/aacdec/reference_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace aactest {
namespace {

std::vector<Bytes> Corpus()
{
    std::vector<Bytes> inputs;
    const char* source = std::getenv("LUVO_SOURCE_DIR");
    std::filesystem::path dir = std::filesystem::path(source != nullptr ? source : ".") / "tests/aacdec/corpus";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        inputs.push_back(ReadFile(f.string()));
    }
    return inputs;
}

TEST(FuzzReplay, CorpusAndSeededMutationsRunClean)
{
    std::vector<Bytes> corpus = Corpus();
    ASSERT_GE(corpus.size(), 4u);
    std::mt19937 rng(2024);
    for (const Bytes& input : corpus) {
        LLVMFuzzerTestOneInput(input.data(), input.size());
        if (input.size() < 3) {
            continue; // the mutations below rewrite the first three bytes
        }
        for (int i = 0; i < 150; ++i) {
            Bytes m = input;
            switch (rng() % 4) {
            case 0: // flip bits
                for (int k = 0; k < 8; ++k) {
                    m[rng() % m.size()] ^= uint8_t(1u << (rng() % 8));
                }
                break;
            case 1: // cut short
                m.resize(1 + rng() % m.size());
                break;
            case 2: // random bytes over a stretch
                for (size_t k = rng() % m.size(), n = 0; k < m.size() && n < 16; ++k, ++n) {
                    m[k] = uint8_t(rng());
                }
                break;
            default: // another way to read it
                m[0] = uint8_t(rng());
                m[1] = uint8_t(rng());
                m[2] = uint8_t(rng());
                break;
            }
            LLVMFuzzerTestOneInput(m.data(), m.size());
        }
    }
}

} // namespace
} // namespace aactest
