// Decoded PCM against libavcodec's "aac_fixed" and faad2 on streams made here by libavcodec's
// AAC encoder and vo-aacenc, and on the LC sample files; bytes consumed per frame against the
// packet sizes libavformat (ffprobe) reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <neaacdec.h>

#include "native/codecs/platform/mplatform.h"
#include "tests/aacdec/our_decoder.h"
#include "tests/aacdec/reference_codecs.h"

namespace aactest {
namespace {

// Concatenates the frames of packets where both sides produced output.
void Align(const std::vector<Pcm>& ours, const std::vector<Pcm>& ref, Pcm* a, Pcm* b)
{
    // Pairs frames by index up to the shorter list. A frame that either side left empty is dropped
    // from both, so a and b stay sample for sample in step: if ref[0] is empty, both start with
    // frame 1.
    for (size_t i = 0; i < ours.size() && i < ref.size(); ++i) {
        if (ours[i].empty() || ref[i].empty()) {
            continue;
        }
        a->insert(a->end(), ours[i].begin(), ours[i].end());
        b->insert(b->end(), ref[i].begin(), ref[i].end());
    }
}

// Keeps the even-indexed samples of interleaved stereo, so {5, 5, 9, 9} becomes {5, 9}. An empty
// frame yields an empty frame rather than being removed, because Align pairs frames by index.
std::vector<Pcm> LeftChannel(const std::vector<Pcm>& stereo)
{
    std::vector<Pcm> mono;
    for (const Pcm& frame : stereo) {
        Pcm m;
        for (size_t i = 0; i + 1 < frame.size(); i += 2) {
            m.push_back(frame[i]);
        }
        mono.push_back(std::move(m));
    }
    return mono;
}

// The 5.1 down-mix this decoder delivers, computed from a reference decoder's six channels
// (libavcodec order: FL FR FC LFE BL BR).
std::vector<Pcm> Downmix51(const std::vector<Pcm>& frames)
{
    // Q31 multiply rounded to nearest: adding half of 2^31 before the shift turns 1000 times k1
    // (707.1) into 707. The 64-bit operands leave room for the product.
    auto q31 = [](int64_t x, int64_t k) { return (x * k + (int64_t(1) << 30)) >> 31; };
    auto sat = [](int64_t v) { return int16_t(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); };
    // As Q31 factors k1 is about 0.7071 and k2 about 0.4142, which is 1 / (1 + 2 * 0.7071). Front,
    // centre and surround all at full scale therefore add up to about full scale again, and sat
    // only has to catch the edge.
    const int64_t k1 = 0x5A82799A;
    const int64_t k2 = 0x3504F334;
    std::vector<Pcm> out;
    for (const Pcm& f : frames) {
        Pcm s;
        // Takes one sample from each of the six channels per step and drops an incomplete group at
        // the end. f[i + 3], the LFE, does not enter the mix.
        for (size_t i = 0; i + 5 < f.size(); i += 6) {
            // Centre and surround are each rounded before the sum is scaled and rounded once more.
            // Merging these steps could change the last bit, which matters against a tolerance of
            // 2.
            int64_t centre = q31(f[i + 2], k1);
            s.push_back(sat(q31(f[i] + centre + q31(f[i + 4], k1), k2)));
            s.push_back(sat(q31(f[i + 1] + centre + q31(f[i + 5], k1), k2)));
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Largest per-frame energy difference in dB over frames with some signal (noise substitution
// draws its own random values, so only energies can agree).
double WorstFrameEnergyDb(const Pcm& a, const Pcm& b, size_t frameSamples)
{
    // Both signals are interleaved PCM, so frameSamples counts the values of all channels: 2048
    // for a stereo frame. A partial frame at the end is not judged.
    double worst = 0;
    for (size_t start = 0; start + frameSamples <= a.size() && start + frameSamples <= b.size();
         start += frameSamples) {
        double ea = 0;
        double eb = 0;
        for (size_t i = start; i < start + frameSamples; ++i) {
            ea += double(a[i]) * a[i];
            eb += double(b[i]) * b[i];
        }
        // Only the reference's energy decides whether a frame counts. The threshold is 1e6 per
        // 1024 values, an RMS of about 31, so near-silent frames cannot produce large ratios. If a
        // is silent where b is not, log10(0) makes the result infinite and the caller's bound
        // fails.
        if (eb > 1e6 * (frameSamples / 1024.0)) {
            worst = std::max(worst, std::fabs(10 * std::log10(ea / eb)));
        }
    }
    return worst;
}

// The rows of kEncodedCases fill these fields by position, so a new field belongs at the end with
// a default, as the last one has.
struct EncodedCase {
    const char* name;
    int rate;
    int channels;
    int bitrate;
    bool pns;
    bool intensity;
    bool midSide;
    bool tns;
    // libavcodec flips the sign of intensity bands under ms_mask_present 2; the standard (and
    // faad2, and this decoder) flip it only for bands with ms_used under ms_mask_present 1.
    bool libavFlipsIntensity = false;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name for the
// parameter instead of its raw bytes.
void PrintTo(const EncodedCase& c, std::ostream* os)
{
    *os << c.name;
}

class LibavEncodedStream : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(LibavEncodedStream, MatchesReferenceDecoders)
{
    const EncodedCase& c = GetParam();
    EncodeOptions options;
    options.sampleRate = c.rate;
    options.channels = c.channels;
    options.bitrate = c.bitrate;
    options.pns = c.pns;
    options.intensity = c.intensity;
    options.midSide = c.midSide;
    options.tns = c.tns;
    Bytes asc;
    // The length works out to 48 frames of 1024 samples at any rate, about 1.11 s at 44100 Hz and
    // 6.14 s at 8000 Hz. The encoder also fills asc, which the stream probe and the reference
    // decoders below need to read raw blocks.
    std::vector<Bytes> raw = EncodeWithLibav(MakeSignal(c.rate, c.channels, 48 * 1024.0 / c.rate), options, &asc);
    ASSERT_GT(raw.size(), 20u);

    // Raw data blocks described by the AudioSpecificConfig, as a container carries them.
    AACDecConfigSource source{asc.data(), int32_t(asc.size()), 0, raw[0].data(), int32_t(raw[0].size())};
    AACDecStreamInfo info{};
    ASSERT_EQ(0, AACDecGetStreamInfo(0, &source, &info, 0, 1));
    EXPECT_EQ(0, info.sbrFlags);
    EXPECT_EQ(uint32_t(c.rate), info.sampleRate);
    OurStream ours = DecodeOurs(raw, info);
    // Freed only after DecodeOurs has used info, but before the assertion, since a failing ASSERT
    // returns from the test at once.
    MMemFree(nullptr, info.configDescriptor); // the description's parts belong to the caller
    ASSERT_TRUE(ours.opened);

    // The same blocks in ADTS frames: every call consumes exactly one frame.
    std::vector<Bytes> adts;
    // The header is built from the case's own rate and channel count, and PlainInfo repeats them,
    // so this path does not use the AudioSpecificConfig.
    for (const Bytes& block : raw) {
        adts.push_back(AddAdtsHeader(block, c.rate, c.channels));
    }
    OurStream oursAdts = DecodeOurs(adts, PlainInfo(AACDEC_HEADER_ADTS, c.rate, c.channels));
    for (size_t i = 0; i < adts.size(); ++i) {
        ASSERT_EQ(int(adts[i].size()), oursAdts.consumed[i]) << "frame " << i;
        ASSERT_EQ(AACDEC_OK, oursAdts.codes[i]) << "frame " << i;
        // Exact equality, not a tolerance: the same decoder gets the same blocks, so the framing
        // must not change a single sample.
        ASSERT_EQ(ours.frames[i], oursAdts.frames[i]) << "frame " << i;
    }

    int channels = 0;
    Pcm a, b;
    // Each DecodeWith call overwrites channels, so the count has to be checked before the next one
    // runs.
    Align(ours.frames, DecodeWithLibav("aac_fixed", raw, asc, &channels), &a, &b);
    ASSERT_EQ(c.channels, channels);
    // More than 40 of the roughly 48 frames must have been compared, 81920 values for stereo.
    // Otherwise a decoder that delivers little or nothing could pass on an empty comparison.
    ASSERT_GT(a.size(), size_t(40 * 1024 * c.channels));
    Agreement libav = Compare(a, b);
    double libavEnergy = WorstFrameEnergyDb(a, b, 1024 * c.channels);
    Pcm ga, gb;
    Align(ours.frames, DecodeWithLibav("aac", raw, asc, &channels), &ga, &gb);
    Agreement libavFloat = Compare(ga, gb);
    std::printf("  %-14s aac (float): max %d, SNR %.1f dB\n", c.name, libavFloat.maxDiff, libavFloat.snrDb);

    Pcm fa, fb;
    std::vector<Pcm> faadFrames = DecodeWithFaad(raw, asc, &channels);
    // channels now holds faad2's count. Without the reduction each faad2 frame would be twice as
    // long as ours and Align would pair unrelated samples.
    if (channels == 2 && c.channels == 1) {
        faadFrames = LeftChannel(faadFrames); // faad2 hands mono out as two equal channels
    }
    Align(ours.frames, faadFrames, &fa, &fb);
    Agreement faad = Compare(fa, fb);
    double faadEnergy = WorstFrameEnergyDb(fa, fb, 1024 * c.channels);
    std::printf("  %-14s aac_fixed: max %d, SNR %.1f dB | faad2: max %d, SNR %.1f dB (%zu samples)\n", c.name,
                libav.maxDiff, libav.snrDb, faad.maxDiff, faad.snrDb, fa.size());
    // With noise substitution the samples differ by design, so only energies are bounded; 0.5 dB
    // is a ratio of about 1.12.
    if (c.pns) {
        EXPECT_LT(libavEnergy, 0.5);
        EXPECT_LT(faadEnergy, 0.5);
    } else {
        // Where libavcodec's intensity sign differs, both of its decoders are left out of the
        // verdict and faad2 alone judges the samples.
        if (!c.libavFlipsIntensity) {
            EXPECT_LE(libav.maxDiff, 2);
            EXPECT_GT(libav.snrDb, 70.0);
            EXPECT_LE(libavFloat.maxDiff, 2);
        }
        EXPECT_LE(faad.maxDiff, 2);
        EXPECT_GT(faad.snrDb, 70.0);
    }
}

// The rows cover twelve sampling rates from 8000 to 96000 Hz. Only stereo44_pns takes the energy
// branch, and only stereo16_is_ms combines intensity with mid/side and sets the sign-flip flag.
const EncodedCase kEncodedCases[] = {
    {"stereo44_tns", 44100, 2, 128000, false, false, true, true},
    {"stereo44_is", 44100, 2, 48000, false, true, false, true},
    {"stereo48_ms", 48000, 2, 96000, false, false, true, false},
    {"stereo44_pns", 44100, 2, 64000, true, false, true, true},
    {"mono48", 48000, 1, 64000, false, false, false, true},
    {"mono8", 8000, 1, 16000, false, false, false, true},
    {"stereo11", 11025, 2, 32000, false, false, true, true},
    {"mono12", 12000, 1, 24000, false, false, false, true},
    {"stereo16_is_ms", 16000, 2, 48000, false, true, true, true, true},
    {"mono22", 22050, 1, 40000, false, false, false, true},
    {"stereo24", 24000, 2, 64000, false, false, true, true},
    {"stereo32", 32000, 2, 96000, false, false, true, true},
    {"mono64", 64000, 1, 128000, false, false, false, true},
    {"stereo88", 88200, 2, 256000, false, false, true, true},
    {"mono96", 96000, 1, 160000, false, false, false, true},
};

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Encoder, LibavEncodedStream, ::testing::ValuesIn(kEncodedCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct VoCase {
    const char* name;
    int rate;
    int channels;
    int bitrate;
};

void PrintTo(const VoCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoEncodedStream : public ::testing::TestWithParam<VoCase> {};

TEST_P(VoEncodedStream, MatchesReferenceDecoders)
{
    const VoCase& c = GetParam();
    std::vector<Bytes> raw =
        EncodeWithVoAacenc(MakeSignal(c.rate, c.channels, 48 * 1024.0 / c.rate, 7), c.rate, c.channels, c.bitrate);
    ASSERT_GT(raw.size(), 40u);
    std::vector<Bytes> adts;
    for (const Bytes& block : raw) {
        adts.push_back(AddAdtsHeader(block, c.rate, c.channels));
    }
    OurStream ours = DecodeOurs(adts, PlainInfo(AACDEC_HEADER_ADTS, c.rate, c.channels));
    ASSERT_TRUE(ours.opened);
    // Checked before any PCM is compared: a wrong byte count or error code is reported at its own
    // frame instead of as a vague sample mismatch later.
    for (size_t i = 0; i < adts.size(); ++i) {
        ASSERT_EQ(int(adts[i].size()), ours.consumed[i]) << "frame " << i;
        ASSERT_EQ(AACDEC_OK, ours.codes[i]) << "frame " << i;
    }
    int channels = 0;
    Pcm a, b;
    // The empty configuration is enough here because each ADTS header carries the rate and channel
    // layout itself.
    Align(ours.frames, DecodeWithLibav("aac_fixed", adts, {}, &channels), &a, &b);
    Agreement libav = Compare(a, b);
    std::vector<Pcm> faadFrames = DecodeWithFaad(adts, {}, &channels);
    if (channels == 2 && c.channels == 1) {
        faadFrames = LeftChannel(faadFrames);
    }
    Pcm fa, fb;
    Align(ours.frames, faadFrames, &fa, &fb);
    Agreement faad = Compare(fa, fb);
    std::printf("  %-14s aac_fixed: max %d, SNR %.1f dB | faad2: max %d, SNR %.1f dB (%zu samples)\n", c.name,
                libav.maxDiff, libav.snrDb, faad.maxDiff, faad.snrDb, fa.size());
    ASSERT_GT(a.size(), size_t(40 * 1024 * c.channels));
    EXPECT_LE(libav.maxDiff, 2);
    EXPECT_GT(libav.snrDb, 70.0);
    EXPECT_LE(faad.maxDiff, 2);
    EXPECT_GT(faad.snrDb, 70.0);
}

const VoCase kVoCases[] = {
    {"stereo44", 44100, 2, 128000}, {"mono22", 22050, 1, 32000},   {"stereo48", 48000, 2, 96000},
    {"mono16", 16000, 1, 24000},    {"stereo32", 32000, 2, 64000},
};

INSTANTIATE_TEST_SUITE_P(VoAacenc, VoEncodedStream, ::testing::ValuesIn(kVoCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace aactest

namespace aactest {
namespace {

struct FixtureCase {
    const char* file;
    bool noiseSubstitution; // the encoder used PNS: only frame energies can agree
};

void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.file;
}

class LcFixture : public ::testing::TestWithParam<FixtureCase> {};

// Packets as libavformat (and so ffprobe) cuts them: every ADTS packet is consumed exactly, and
// each decoded packet agrees with aac_fixed.
TEST_P(LcFixture, PacketsAndPcmMatchLibav)
{
    const FixtureCase& c = GetParam();
    Demuxed d;
    ASSERT_TRUE(Demux(FixturePath(c.file), &d));
    ASSERT_FALSE(d.packets.empty());
    // Without extradata there is no AudioSpecificConfig, so the packets are taken to carry ADTS
    // headers. This choice selects the probe below and whether a short last packet is tolerated.
    bool adts = d.extradata.empty();
    AACDecStreamInfo info{};
    if (adts) {
        Bytes file = ReadFile(FixturePath(c.file));
        MStream* stream = MStreamOpenMem(file.data(), int32_t(file.size()));
        // The first argument goes with the type of the second: 1 with an MStream here, 0 with an
        // AACDecConfigSource in the other branch.
        ASSERT_EQ(0, AACDecGetStreamInfo(1, stream, &info, 0, 1));
        MStreamClose(stream);
        ASSERT_EQ(AACDEC_HEADER_ADTS, info.headerKind);
    } else {
        AACDecConfigSource source{d.extradata.data(), int32_t(d.extradata.size()), 0, d.packets[0].data(),
                                  int32_t(d.packets[0].size())};
        ASSERT_EQ(0, AACDecGetStreamInfo(0, &source, &info, 0, 1));
    }
    EXPECT_EQ(0, info.sbrFlags);
    EXPECT_EQ(uint32_t(d.sampleRate), info.sampleRate);
    OurStream ours = DecodeOurs(d.packets, info);
    MMemFree(nullptr, info.configDescriptor);
    ASSERT_TRUE(ours.opened);
    for (size_t i = 0; i < d.packets.size(); ++i) {
        if (adts && ours.codes[i] == AACDEC_NEED_INPUT) {
            // Only a frame cut off by the end of the file may be short.
            EXPECT_EQ(i + 1, d.packets.size());
            EXPECT_EQ(0, ours.consumed[i]);
            continue;
        }
        ASSERT_EQ(AACDEC_OK, ours.codes[i]) << "packet " << i;
        ASSERT_EQ(int(d.packets[i].size()), ours.consumed[i]) << "packet " << i;
    }
    int channels = 0;
    std::vector<Pcm> reference = DecodeWithLibav("aac_fixed", d.packets, d.extradata, &channels);
    // Has to happen before Align: a six-channel frame of 6144 values becomes 2048, the length of a
    // stereo frame.
    if (channels == 6) {
        reference = Downmix51(reference); // what this decoder delivers for 5.1
    }
    Pcm a, b;
    Align(ours.frames, reference, &a, &b);
    ASSERT_GT(a.size(), 10u * 1024);
    Agreement agreement = Compare(a, b);
    std::printf("  %-36s aac_fixed: max %d, SNR %.1f dB (%zu samples)\n", c.file, agreement.maxDiff, agreement.snrDb,
                a.size());
    // Some files are quiet, so their SNR says little; the bound is on the difference itself.
    if (c.noiseSubstitution) {
        // 2048 values are one stereo frame or two mono frames; the energy threshold scales with
        // that length.
        EXPECT_LT(WorstFrameEnergyDb(a, b, 2048), 0.5);
    } else {
        EXPECT_LE(agreement.maxDiff, 2);
    }
}

const FixtureCase kFixtures[] = {
    {"aaclc_8k_mono_mpeg2.aac", false},       {"aaclc_16k_mono.aac", false}, {"aaclc_44k_mono_sine.aac", true},
    {"aaclc_44k_stereo_adif_twin.aac", true}, {"aaclc_48k_5.1.aac", false},  {"h264high_aaclc_44k_mono.flv", false},
};

INSTANTIATE_TEST_SUITE_P(Media, LcFixture, ::testing::ValuesIn(kFixtures), [](const auto& info) {
    std::string name = info.param.file;
    // "aaclc_48k_5.1.aac" becomes "aaclc_48k_5_1_aac", as googletest rejects dots in names. The
    // cast keeps isalnum defined for negative char values. File names must still differ after the
    // replacement.
    for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
});

// ADIF has no packets: the whole file is probed and decoded, and judged against faad2.
TEST(LcFixtureAdif, DecodesLikeFaad)
{
    Bytes file = ReadFile(FixturePath("aaclc_44k_stereo.adif"));
    ASSERT_FALSE(file.empty());
    MStream* stream = MStreamOpenMem(file.data(), int32_t(file.size()));
    AACDecStreamInfo info{};
    ASSERT_EQ(0, AACDecGetStreamInfo(1, stream, &info, 0, 1));
    MStreamClose(stream);
    EXPECT_EQ(AACDEC_HEADER_ADIF, info.headerKind);
    EXPECT_EQ(44100u, info.sampleRate);
    EXPECT_EQ(2, info.channels);
    EXPECT_EQ(88, info.bitrate);
    ASSERT_NE(nullptr, info.programConfig);
    AACDecHandle h = AACDecOpen(&info, nullptr);
    ASSERT_NE(nullptr, h);
    // One frame per call: the output holds exactly one stereo frame.
    std::vector<Pcm> ours;
    // 1024 samples times 2 channels times 2 bytes.
    std::vector<uint8_t> out(4096);
    size_t pos = size_t(info.headerOffset);
    int32_t frames = 0;
    while (pos < file.size()) {
        // Each call is offered the whole rest of the file, and in.consumed tells where the next
        // block starts.
        AACDecInput in{file.data() + pos, int32_t(file.size() - pos), 0};
        AACDecOutput o{out.data(), int32_t(out.size()), 0};
        AACDecDecode(h, &in, &o, &frames);
        const int16_t* s = reinterpret_cast<const int16_t*>(out.data());
        // o.written counts bytes, hence the halving. A call that writes nothing still adds an
        // empty frame, which Align skips but the frame count below includes.
        ours.emplace_back(s, s + o.written / 2);
        pos += size_t(in.consumed);
        // Without progress the same bytes would be offered again forever.
        if (in.consumed == 0) {
            break;
        }
    }
    AACDecClose(h);
    // The program config was handed to AACDecOpen through info, so it is released only once the
    // decoder is closed.
    MMemFree(nullptr, info.programConfig);

    // faad2 reads ADIF from the file's start and gives one frame per call.
    std::vector<Pcm> faad;
    NeAACDecHandle decoder = NeAACDecOpen();
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(decoder);
    // Set before NeAACDecInit and decoding, so that the cast of the output to int16_t holds.
    config->outputFormat = FAAD_FMT_16BIT;
    NeAACDecSetConfiguration(decoder, config);
    unsigned long rate = 0;
    unsigned char channels = 0;
    long skip = NeAACDecInit(decoder, file.data(), file.size(), &rate, &channels);
    // Both decoders must skip the same number of header bytes, or their frames would not start at
    // the same block.
    ASSERT_EQ(info.headerOffset, skip);
    for (size_t p = size_t(skip); p < file.size();) {
        NeAACDecFrameInfo fi;
        auto* s = static_cast<int16_t*>(NeAACDecDecode(decoder, &fi, file.data() + p, file.size() - p));
        if (fi.error != 0 || fi.bytesconsumed == 0) {
            break;
        }
        // The samples lie in a buffer owned by faad2 that a later call reuses, so they are copied
        // here. fi.samples counts all channels together. A call without output adds an empty
        // frame, which keeps the indices paired with ours.
        faad.emplace_back(s != nullptr ? s : nullptr, s != nullptr ? s + fi.samples : nullptr);
        p += fi.bytesconsumed;
    }
    NeAACDecClose(decoder);
    EXPECT_EQ(faad.size(), ours.size());
    Pcm a, b;
    Align(ours, faad, &a, &b);
    // More than 300 stereo frames must have been paired before the energy figure means anything.
    EXPECT_GT(a.size(), 300u * 2048);
    Agreement agreement = Compare(a, b);
    double energy = WorstFrameEnergyDb(a, b, 2048);
    std::printf("  aaclc_44k_stereo.adif faad2: max %d, SNR %.1f dB, frame energy within %.2f dB\n", agreement.maxDiff,
                agreement.snrDb, energy);
    EXPECT_LT(energy, 0.5); // the stream uses noise substitution
}

} // namespace
} // namespace aactest
