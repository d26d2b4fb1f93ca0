// HE-AAC v1 and v2 sample files against libavcodec's "aac_fixed" and "aac" and faad2 (with
// SBR): output rate, length and channel count, band energies above the SBR crossover, and for
// parametric stereo the left/right level difference and the inter-channel correlation per band.
// The stereo v1 stream runs the low-power (real QMF) path, the references the complex one: its
// aliasing costs about 0.6 dB in the band just above the crossover, within the tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

#include "native/codecs/aacdec/aacdec_cpu.h"
#include "native/codecs/platform/mplatform.h"
#include "tests/aacdec/our_decoder.h"
#include "tests/aacdec/reference_codecs.h"

namespace aactest {
namespace {

// Welch spectra of a stereo (or mono) signal: per FFT bin the mean |L|^2, |R|^2 and L R*.
struct Spectra {
    std::vector<double> left, right;
    std::vector<std::complex<double>> cross;
};

void Fft(std::vector<std::complex<double>>& a)
{
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -2 * M_PI / double(len);
        std::complex<double> w(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u(1);
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
                u *= w;
            }
        }
    }
}

Spectra Welch(const Pcm& pcm, int channels, size_t skip)
{
    const size_t n = 2048;
    Spectra s;
    s.left.assign(n / 2, 0);
    s.right.assign(n / 2, 0);
    s.cross.assign(n / 2, 0);
    size_t frames = pcm.size() / channels;
    for (size_t start = skip; start + n <= frames; start += n / 2) {
        std::vector<std::complex<double>> l(n), r(n);
        for (size_t i = 0; i < n; ++i) {
            double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
            l[i] = w * pcm[(start + i) * channels];
            r[i] = w * pcm[(start + i) * channels + (channels - 1)];
        }
        Fft(l);
        Fft(r);
        for (size_t k = 0; k < n / 2; ++k) {
            s.left[k] += std::norm(l[k]);
            s.right[k] += std::norm(r[k]);
            s.cross[k] += l[k] * std::conj(r[k]);
        }
    }
    return s;
}

struct BandFigures {
    double leftDb, rightDb, levelDiffDb, correlation;
};

// Bands of equal width from lowHz up to highHz.
std::vector<BandFigures> Bands(const Spectra& s, int rate, double lowHz, double highHz, double widthHz)
{
    std::vector<BandFigures> out;
    double binHz = double(rate) / 2048.0;
    for (double f = lowHz; f + widthHz <= highHz + 1; f += widthHz) {
        size_t a = size_t(f / binHz), b = size_t((f + widthHz) / binHz);
        double el = 1e-9, er = 1e-9;
        std::complex<double> c = 0;
        for (size_t k = a; k < b && k < s.left.size(); ++k) {
            el += s.left[k];
            er += s.right[k];
            c += s.cross[k];
        }
        out.push_back(
            {10 * std::log10(el), 10 * std::log10(er), 10 * std::log10(el / er), c.real() / std::sqrt(el * er)});
    }
    return out;
}

struct Decoded {
    Pcm pcm; // stereo
    std::vector<size_t> frameSizes;
};

// The stream's packets and its description as the player gets it (SBR and PS probed).
AACDecStreamInfo DescribeFixture(const char* file, Demuxed* d)
{
    EXPECT_TRUE(Demux(FixturePath(file), d));
    Bytes bytes = ReadFile(FixturePath(file));
    MStream* stream = MStreamOpenMem(bytes.data(), int32_t(bytes.size()));
    AACDecStreamInfo info{};
    EXPECT_EQ(0, AACDecGetStreamInfo(1, stream, &info, 0, 2)) << file;
    MStreamClose(stream);
    return info;
}

Decoded DecodeFixture(const char* file, AACDecStreamInfo* infoOut, bool coreRate = false)
{
    Decoded out;
    Demuxed d;
    AACDecStreamInfo info = DescribeFixture(file, &d);
    if (coreRate) {
        info.sbrFlags = AACDEC_SBR_CORE_RATE | (info.sbrFlags & AACDEC_PS);
        info.sampleRate /= 2;
    }
    *infoOut = info;
    AACDecOutputSpec spec{2, info.sampleRate};
    OurStream ours = DecodeOurs(d.packets, info, &spec);
    EXPECT_TRUE(ours.opened);
    for (size_t i = 0; i < ours.frames.size(); ++i) {
        EXPECT_EQ(AACDEC_OK, ours.codes[i]) << file << " packet " << i;
        EXPECT_EQ(int(d.packets[i].size()), ours.consumed[i]) << file << " packet " << i;
        out.frameSizes.push_back(ours.frames[i].size());
    }
    out.pcm = Concat(ours.frames);
    return out;
}

struct FixtureCase {
    const char* file;
    int rate;
    bool parametric;
    double lowHz;  // bottom of the compared range
    double highHz; // top of the compared range (the SBR stop band)
};

class HeAacFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(HeAacFixture, MatchesReferencesAboveTheCrossover)
{
    const FixtureCase& c = GetParam();
    AACDecStreamInfo info{};
    Decoded ours = DecodeFixture(c.file, &info);
    EXPECT_EQ(uint32_t(c.rate), info.sampleRate);
    // A mono core with parametric stereo is described as one channel with AACDEC_PS.
    int describedChannels = info.channels == 1 && (info.sbrFlags & AACDEC_PS) ? 2 : info.channels;
    EXPECT_EQ(2, describedChannels);
    for (size_t i = 0; i < ours.frameSizes.size(); ++i) {
        ASSERT_EQ(size_t(2048 * 2), ours.frameSizes[i]) << c.file << " packet " << i;
    }

    Demuxed d;
    ASSERT_TRUE(Demux(FixturePath(c.file), &d));
    struct Reference {
        const char* name;
        Pcm pcm;
        bool rightUsable;
    };
    std::vector<Reference> refs;
    for (const char* name : {"aac_fixed", "aac"}) {
        int channels = 0;
        Pcm pcm = Concat(DecodeWithLibav(name, d.packets, d.extradata, &channels));
        ASSERT_EQ(2, channels) << name;
        EXPECT_EQ(pcm.size(), ours.pcm.size()) << name;
        // The installed aac_fixed makes the parametric-stereo right channel about 42 dB too
        // quiet; only its left channel is a usable reference for v2.
        bool rightUsable = !(c.parametric && std::strcmp(name, "aac_fixed") == 0);
        refs.push_back({name, std::move(pcm), rightUsable});
    }
    int faadChannels = 0, faadRate = 0;
    Pcm faad = Concat(DecodeWithFaad(d.packets, {}, &faadChannels, true, &faadRate));
    ASSERT_EQ(2, faadChannels);
    ASSERT_EQ(c.rate, faadRate);
    refs.push_back({"faad2", std::move(faad), true});

    // Bands of 1 kHz up to the top of the regenerated range: for v1 from half the core
    // bandwidth (below its crossover at 9.6 kHz), for parametric stereo, which acts on every
    // band, from 0.
    const double lowHz = c.lowHz;
    std::vector<BandFigures> a = Bands(Welch(ours.pcm, 2, 4096), c.rate, lowHz, c.highHz, 1000);
    for (const Reference& ref : refs) {
        std::vector<BandFigures> b = Bands(Welch(ref.pcm, 2, 4096), c.rate, lowHz, c.highHz, 1000);
        ASSERT_EQ(a.size(), b.size());
        double worst = 0, worstDiff = 0, worstCorr = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::fabs(a[i].leftDb - b[i].leftDb));
            if (ref.rightUsable) {
                worst = std::max(worst, std::fabs(a[i].rightDb - b[i].rightDb));
                worstDiff = std::max(worstDiff, std::fabs(a[i].levelDiffDb - b[i].levelDiffDb));
                worstCorr = std::max(worstCorr, std::fabs(a[i].correlation - b[i].correlation));
            }
        }
        printf("%s vs %s: worst band energy %.2f dB, left/right difference %.2f dB, "
               "correlation %.3f\n",
               c.file, ref.name, worst, worstDiff, worstCorr);
        EXPECT_LT(worst, 1.5) << c.file << " vs " << ref.name;
        EXPECT_LT(worstDiff, 1.5) << c.file << " vs " << ref.name;
        if (c.parametric) {
            EXPECT_LT(worstCorr, 0.1) << c.file << " vs " << ref.name;
        }
    }
}

// SBR at the core rate (the 32-band synthesis, with parametric stereo for v2): the stream comes
// out at the core rate with 1024 samples per frame, and its spectrum up to 10 kHz, including
// the regenerated bands above the crossover, matches the full-rate decoding.
TEST(HeAacCoreRate, MatchesTheFullRateDecodingBelowTheCoreNyquist)
{
    struct Case {
        const char* file;
        uint32_t rate;
    };
    for (const Case& c : {Case{"heaac_v1_44k_stereo.aac", 44100}, Case{"heaac_v2_48k_stereo.aac", 48000}}) {
        AACDecStreamInfo full{}, core{};
        Decoded a = DecodeFixture(c.file, &full);
        Decoded b = DecodeFixture(c.file, &core, true);
        EXPECT_EQ(c.rate / 2, core.sampleRate);
        for (size_t i = 0; i < b.frameSizes.size(); ++i) {
            ASSERT_EQ(size_t(1024 * 2), b.frameSizes[i]) << c.file << " " << i;
        }
        std::vector<BandFigures> x = Bands(Welch(a.pcm, 2, 4096), int(c.rate), 2000, 10000, 1000);
        std::vector<BandFigures> y = Bands(Welch(b.pcm, 2, 2048), int(c.rate / 2), 2000, 10000, 1000);
        ASSERT_EQ(x.size(), y.size());
        for (size_t i = 0; i < x.size(); ++i) {
            // Welch sums over twice as many bins per band at the full rate: 3 dB apart when
            // equal. The v1 6-7 kHz band of the left channel is a notch 10 dB below its
            // neighbours, where the two resolutions leak differently (1.4 dB); every other band
            // agrees within 0.5 dB.
            EXPECT_NEAR(x[i].leftDb - 3.01, y[i].leftDb, 1.5) << c.file << " " << i;
            EXPECT_NEAR(x[i].rightDb - 3.01, y[i].rightDb, 1.5) << c.file << " " << i;
        }
    }
}

// A decoder reset returns the SBR instance (banks, saved slots, exponents, histories, PS delay
// lines and mixing) to its created state: decoding the stream again after a reset gives the
// first decoding sample for sample.
TEST(HeAacReset, DecodingAgainAfterAResetRepeatsTheFirstDecoding)
{
    for (const char* file : {"heaac_v1_44k_stereo.aac", "heaac_v2_48k_stereo.aac"}) {
        Demuxed d;
        AACDecStreamInfo info = DescribeFixture(file, &d);
        AACDecHandle h = AACDecOpen(&info, nullptr);
        ASSERT_NE(nullptr, h);
        std::vector<uint8_t> out(1 << 16);
        Pcm pass[2];
        for (Pcm& pcm : pass) {
            for (const Bytes& p : d.packets) {
                AACDecInput in{p.data(), int32_t(p.size()), 0};
                AACDecOutput o{out.data(), int32_t(out.size()), 0};
                int32_t frames = 0;
                ASSERT_EQ(AACDEC_OK, AACDecDecode(h, &in, &o, &frames)) << file;
                const int16_t* samples = reinterpret_cast<const int16_t*>(out.data());
                pcm.insert(pcm.end(), samples, samples + o.written / 2);
            }
            ASSERT_EQ(0, AACDecReset(h));
        }
        AACDecClose(h);
        ASSERT_FALSE(pass[0].empty()) << file;
        EXPECT_TRUE(pass[0] == pass[1]) << file;
    }
}

// Waveform agreement of two decodings of one stream: the whole-signal lag that lines them up
// best (cross-correlation of the channel sums), then the SNR over the aligned overlap, full
// band and below lowHz. A band that comes out earlier or later than the rest of the spectrum
// shows as a low SNR in that band, which band energies cannot see.
struct Waveform {
    long lag = 0;                             // ours[i + lag] lines up with reference[i]
    double fullDb = 0, lowDb = 0, highDb = 0; // whole band, below lowHz, from highHz up
};

using Complexes = std::vector<std::complex<double>>;

size_t PowerOfTwoAtLeast(size_t n)
{
    size_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

Complexes Spectrum(const std::vector<double>& x, size_t n)
{
    Complexes a(n);
    for (size_t i = 0; i < x.size() && i < n; ++i) {
        a[i] = x[i];
    }
    Fft(a);
    return a;
}

Waveform CompareWaveforms(const Pcm& ours, const Pcm& ref, int channels, int rate, double lowHz, double highHz)
{
    const size_t frames = std::min(ours.size(), ref.size()) / size_t(channels);
    const long maxLag = 4096;
    auto sum = [&](const Pcm& p) {
        std::vector<double> s(frames);
        for (size_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                s[i] += p[i * size_t(channels) + size_t(c)];
            }
        }
        return s;
    };
    const size_t n = PowerOfTwoAtLeast(2 * frames);
    Complexes a = Spectrum(sum(ours), n), b = Spectrum(sum(ref), n);
    for (size_t k = 0; k < n; ++k) { // inverse transform of A B* by conjugation
        a[k] = std::conj(a[k] * std::conj(b[k]));
    }
    Fft(a);
    Waveform w;
    double best = -1;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double v = a[size_t((lag + long(n)) % long(n))].real();
        if (v > best) {
            best = v;
            w.lag = lag;
        }
    }

    // The aligned overlap, past the first frames (decoder start-up).
    const size_t skip = 4096;
    const size_t first = skip + size_t(std::max(0L, -w.lag));
    const size_t last = std::min(frames, size_t(long(frames) - std::max(0L, w.lag)));
    double signal = 0, error = 0, lowSignal = 0, lowError = 0, highSignal = 0, highError = 0;
    const size_t m = PowerOfTwoAtLeast(last - first);
    const size_t lowBins = size_t(lowHz * double(m) / rate);
    const size_t highBin = size_t(highHz * double(m) / rate);
    for (int c = 0; c < channels; ++c) {
        std::vector<double> r, d;
        for (size_t i = first; i < last; ++i) {
            double x = ref[i * size_t(channels) + size_t(c)];
            double y = ours[size_t(long(i) + w.lag) * size_t(channels) + size_t(c)];
            r.push_back(x);
            d.push_back(y - x);
            signal += x * x;
            error += (y - x) * (y - x);
        }
        Complexes rs = Spectrum(r, m), ds = Spectrum(d, m);
        for (size_t k = 1; k < lowBins; ++k) {
            lowSignal += std::norm(rs[k]);
            lowError += std::norm(ds[k]);
        }
        for (size_t k = highBin; k < m / 2; ++k) {
            highSignal += std::norm(rs[k]);
            highError += std::norm(ds[k]);
        }
    }
    w.fullDb = 10 * std::log10(signal / std::max(error, 1e-9));
    w.lowDb = 10 * std::log10(lowSignal / std::max(lowError, 1e-9));
    w.highDb = 10 * std::log10(highSignal / std::max(highError, 1e-9));
    return w;
}

// Both HE-AAC streams against libavcodec's "aac" and faad2 (the two agree with each other to
// 66-97 dB on these files), after lining up the whole signal. Parametric stereo splits the
// lowest QMF bands with a 13-tap hybrid filter; those bands must come out at the same time as
// the rest of the spectrum (had they come six slots late: 6.5 dB full band, 35 dB below
// 1 kHz). The stereo v1 stream runs the low-power path (real QMF), whose regenerated band is
// made of real-valued subband signals and does not follow the references' waveform (about
// 0-6 dB from 10 to 16 kHz, where the same data through the complex path gives 24-38 dB).
// That band is more than 45 dB below this file's 0-2 kHz band, so the full-band figure stays
// high; the core band matches closely. The v2 stream's regenerated band (from 9 kHz, its
// crossover) runs the complex path and must follow the references there too: with SBR frames
// that end on their payload's last bit taken for broken and concealed, it fell to 5-21 dB.
TEST(HeAacWaveform, LinesUpWithTheReferencesAcrossTheSpectrum)
{
    struct Case {
        const char* file;
        double minFullDb; // whole band
        double minLowDb;  // below 1 kHz
        double highHz;    // start of the regenerated band checked, 0 for none
        double minHighDb;
    };
    for (const Case& c :
         {Case{"heaac_v1_44k_stereo.aac", 40, 70, 0, 0}, Case{"heaac_v2_48k_stereo.aac", 40, 45, 9000, 35}}) {
        AACDecStreamInfo info{};
        Decoded ours = DecodeFixture(c.file, &info);
        Demuxed d;
        ASSERT_TRUE(Demux(FixturePath(c.file), &d));
        int channels = 0, rate = 0;
        Pcm aac = Concat(DecodeWithLibav("aac", d.packets, d.extradata, &channels));
        ASSERT_EQ(2, channels);
        Pcm faad = Concat(DecodeWithFaad(d.packets, {}, &channels, true, &rate));
        ASSERT_EQ(2, channels);
        ASSERT_EQ(int(info.sampleRate), rate);
        for (const auto& [name, ref] : {std::pair<const char*, const Pcm&>{"aac", aac}, {"faad2", faad}}) {
            Waveform w = CompareWaveforms(ours.pcm, ref, 2, rate, 1000, c.highHz);
            printf("%s vs %s: lag %ld, SNR full band %.1f dB, below 1 kHz %.1f dB, from %.0f Hz %.1f dB\n", c.file,
                   name, w.lag, w.fullDb, w.lowDb, c.highHz, w.highDb);
            EXPECT_GT(w.fullDb, c.minFullDb) << c.file << " vs " << name;
            EXPECT_GT(w.lowDb, c.minLowDb) << c.file << " vs " << name;
            if (c.highHz > 0) {
                EXPECT_GT(w.highDb, c.minHighDb) << c.file << " vs " << name;
            }
        }
    }
}

// The synthesis, decorrelation and long-window kernels have a baseline and a wide (AVX2) build;
// both decode the streams (real and complex synthesis, parametric stereo, plain and 5.1 AAC-LC
// cores) to the same samples. Without AVX2 both runs take the baseline build.
TEST(HeAacKernels, WideAndBaselineBuildsDecodeAlike)
{
    for (const char* file : {"heaac_v1_44k_stereo.aac", "heaac_v2_48k_stereo.aac", "aaclc_44k_stereo_adif_twin.aac",
                             "aaclc_48k_5.1.aac"}) {
        AACDecStreamInfo info{};
        aacdec::AACDecMaskWideKernels(true);
        Decoded baseline = DecodeFixture(file, &info);
        aacdec::AACDecMaskWideKernels(false);
        Decoded wide = DecodeFixture(file, &info);
        ASSERT_FALSE(baseline.pcm.empty()) << file;
        EXPECT_TRUE(baseline.pcm == wide.pcm) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Media, HeAacFixture,
                         ::testing::Values(FixtureCase{"heaac_v1_44k_stereo.aac", 44100, false, 11025, 16000},
                                           FixtureCase{"heaac_v2_48k_stereo.aac", 48000, true, 0, 16000}),
                         [](const auto& info) { return info.param.parametric ? "v2" : "v1"; });

} // namespace
} // namespace aactest
