// Parameter-set and slice-header fields as libavcodec's trace_headers filter reads them.
#include "native/codecs/h264enc/h264enc.h"

#include "tests/h264enc/avc_decoder.h"
#include "tests/h264enc/test_pictures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Syntax elements by name, in stream order ("name bits = value" lines of the trace).
using Fields = std::multimap<std::string, long long>;

// Takes the second word of a line as the name and the number after the last " = " as the value: "0
// profile_idc 01000010 = 66" gives profile_idc 66. Lines of another shape are skipped. A multimap
// keeps equal keys in insertion order, so an element that occurs twice keeps its stream order.
Fields Parse(const std::string& trace)
{
    Fields fields;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.rfind(" = ");
        if (eq == std::string::npos) {
            continue;
        }
        std::istringstream words(line.substr(0, eq));
        std::string position, name;
        if (!(words >> position >> name)) {
            continue;
        }
        // std::stoll ignores what follows the digits but throws when no number comes after the
        // equals sign.
        fields.emplace(name, std::stoll(line.substr(eq + 3)));
    }
    return fields;
}

// Returns -999999 for an element that is absent from the trace. No present element is expected to
// have that value, so a test can also assert that a conditional element was not written.
long long First(const Fields& f, const std::string& name)
{
    auto it = f.find(name);
    return it == f.end() ? -999999 : it->second;
}

// The defaults are 11 x 9 macroblocks at 15 frames/s. Zero in bitRate or window means that
// H264EncSetParam is not called for it, which differs from passing the creation value again: the
// HRD checks below depend on that call.
struct EncoderSetup {
    int width = 176, height = 144, frameRate = 15, qp = 28;
    int32_t createBitRate = 1000000; // in the creation block
    int32_t bitRate = 0;             // set through H264ENC_PARAM_BITRATE when non-zero
    int32_t window = 0;              // set through H264ENC_PARAM_RC_WINDOW when non-zero
    bool vui = false;
    bool constrained = false;
};

// The bytes of the first frame (an IDR frame with its parameter sets).
std::vector<uint8_t> FirstFrame(const EncoderSetup& s)
{
    // Fields not assigned below, such as idrInterval and layout, stay zero.
    H264EncParams p{};
    p.width = s.width;
    p.height = s.height;
    p.frameRate = s.frameRate;
    p.initialQp = s.qp;
    p.bitRate = s.createBitRate;
    H264EncContext* enc = H264EncCreate(&p);
    EXPECT_NE(enc, nullptr);
    if (s.window) {
        int32_t w = s.window;
        H264EncSetParam(enc, H264ENC_PARAM_RC_WINDOW, &w);
    }
    if (s.bitRate) {
        int32_t b = s.bitRate;
        H264EncSetParam(enc, H264ENC_PARAM_BITRATE, &b);
    }
    if (s.vui) {
        int32_t on = 1;
        H264EncSetParam(enc, H264ENC_PARAM_VUI, &on);
    }
    if (s.constrained) {
        int32_t on = 1;
        H264EncSetParam(enc, H264ENC_PARAM_CONSTRAINED_INTRA, &on);
    }
    const std::vector<uint8_t> picture = MakePicture(Content::Gradient, s.width, s.height, 0);
    // Two bytes a pixel plus 64 KiB, more than the raw I420 picture takes: 50688 + 65536 = 116224
    // bytes at 176x144.
    std::vector<uint8_t> out(static_cast<size_t>(s.width) * s.height * 2 + (1 << 16));
    H264EncFrame frame{};
    frame.picture = picture.data();
    frame.output = out.data();
    frame.outputCapacity = static_cast<int32_t>(out.size());
    EXPECT_EQ(H264EncEncodeFrame(enc, &frame), 0);
    H264EncDestroy(enc);
    // Cut to the coded length, or the filter and ffprobe would read the unused rest of the buffer
    // as stream.
    out.resize(static_cast<size_t>(frame.outputLength));
    return out;
}

Fields FirstFrameHeaders(const EncoderSetup& s)
{
    const std::vector<uint8_t> stream = FirstFrame(s);
    const std::string trace = TraceHeaders(stream.data(), stream.size());
    // TraceHeaders returns an empty string when libavcodec was built without the filter. ASSERT
    // macros need a void function, so the test goes on and its fields read as -999999.
    EXPECT_FALSE(trace.empty()) << "trace_headers is missing";
    return Parse(trace);
}

TEST(Headers, SequenceAndPictureParameterSets)
{
    const Fields f = FirstFrameHeaders(EncoderSetup{});
    // Profile 66 is Baseline; with constraint_set1_flag set it is the Constrained Baseline that
    // the level test below reads from ffprobe.
    EXPECT_EQ(First(f, "profile_idc"), 66);
    EXPECT_EQ(First(f, "constraint_set0_flag"), 0);
    EXPECT_EQ(First(f, "constraint_set1_flag"), 1);
    // 176 x 144 at 15 frames/s would fit level 1, but 1 Mbit/s needs level 2.
    EXPECT_EQ(First(f, "level_idc"), 20);
    // frame_num takes 4 + 4 = 8 bits, so it wraps at 256.
    EXPECT_EQ(First(f, "log2_max_frame_num_minus4"), 4);
    // Type 2 derives the output order from the decoding order, so slices carry no order count and
    // pictures cannot be reordered.
    EXPECT_EQ(First(f, "pic_order_cnt_type"), 2);
    EXPECT_EQ(First(f, "max_num_ref_frames"), 1);
    // Sizes count macroblocks less one: 176 / 16 - 1 = 10 and 144 / 16 - 1 = 8.
    EXPECT_EQ(First(f, "pic_width_in_mbs_minus1"), 10);
    EXPECT_EQ(First(f, "pic_height_in_map_units_minus1"), 8);
    EXPECT_EQ(First(f, "frame_cropping_flag"), 0);
    EXPECT_EQ(First(f, "vui_parameters_present_flag"), 0);
    // 26 + 6 = 32 is the base for slice_qp_delta, so the delta of -7 expected below gives a slice
    // QP of 25.
    EXPECT_EQ(First(f, "pic_init_qp_minus26"), 6);
    EXPECT_EQ(First(f, "pic_init_qs_minus26"), 6);
    EXPECT_EQ(First(f, "chroma_qp_index_offset"), 1);
    EXPECT_EQ(First(f, "deblocking_filter_control_present_flag"), 0);
    EXPECT_EQ(First(f, "constrained_intra_pred_flag"), 0);
    EXPECT_EQ(First(f, "slice_type"), 2);
    EXPECT_EQ(First(f, "idr_pic_id"), 0);
    // The rate control starts at half the initial QP's q2: three QPs below it.
    EXPECT_EQ(First(f, "slice_qp_delta"), 28 - 3 - 32);

    EncoderSetup constrained;
    constrained.constrained = true;
    EXPECT_EQ(First(FirstFrameHeaders(constrained), "constrained_intra_pred_flag"), 1);
}

// The coded size is rounded up to whole macroblocks and the surplus is cropped at the right and
// bottom, in units of two luma samples for 4:2:0. 320x180 is coded as 320x192, so the bottom
// offset is 12 / 2 = 6; 170x130 is coded as 176x144, which gives 6 / 2 = 3 and 14 / 2 = 7. 320x240
// fits exactly, so its offsets are absent.
TEST(Headers, CroppingOfSizesNotMultipleOf16)
{
    struct Case {
        int width, height;
        long long widthMbsMinus1, heightMbsMinus1, cropping, right, bottom;
    };
    const Case cases[] = {
        {320, 240, 19, 14, 0, -999999, -999999},
        {320, 180, 19, 11, 1, 0, 6},
        {170, 130, 10, 8, 1, 3, 7},
    };
    for (const Case& c : cases) {
        EncoderSetup s;
        s.width = c.width;
        s.height = c.height;
        const Fields f = FirstFrameHeaders(s);
        EXPECT_EQ(First(f, "pic_width_in_mbs_minus1"), c.widthMbsMinus1) << c.width;
        EXPECT_EQ(First(f, "pic_height_in_map_units_minus1"), c.heightMbsMinus1);
        EXPECT_EQ(First(f, "frame_cropping_flag"), c.cropping);
        EXPECT_EQ(First(f, "frame_crop_right_offset"), c.right);
        EXPECT_EQ(First(f, "frame_crop_bottom_offset"), c.bottom);
        // The offsets are in the stream only when the flag is set; the picture starts at the top
        // left, so these two are zero.
        if (c.cropping) {
            EXPECT_EQ(First(f, "frame_crop_left_offset"), 0);
            EXPECT_EQ(First(f, "frame_crop_top_offset"), 0);
        }
    }
}

TEST(Headers, VuiTimingAndHrd)
{
    EncoderSetup timing;
    timing.vui = true;
    Fields f = FirstFrameHeaders(timing);
    EXPECT_EQ(First(f, "vui_parameters_present_flag"), 1);
    EXPECT_EQ(First(f, "aspect_ratio_info_present_flag"), 0);
    EXPECT_EQ(First(f, "timing_info_present_flag"), 1);
    // 1000000 / 15 rounded to the nearest integer.
    EXPECT_EQ(First(f, "num_units_in_tick"), 66667);
    EXPECT_EQ(First(f, "time_scale"), 1000000);
    EXPECT_EQ(First(f, "fixed_frame_rate_flag"), 0);
    // The bit rate given at creation alone brings no HRD parameters.
    EXPECT_EQ(First(f, "nal_hrd_parameters_present_flag"), 0);
    EXPECT_EQ(First(f, "bitstream_restriction_flag"), 0);

    // A bit-rate change adds both HRD sets; the buffer is (rate >> 8) * (window >> 2) bits.
    struct Case {
        int32_t window;
        long long buffer;
    };
    // Window 0 leaves the parameter unset, and the expected size then follows from a window of
    // 800: 3906 * 200 = 781200 bits. A window of 2000 gives 3906 * 500 = 1953000.
    for (const Case& c : {Case{0, (1000000 >> 8) * (800 >> 2)}, Case{2000, (1000000 >> 8) * (2000 >> 2)}}) {
        EncoderSetup hrd;
        hrd.vui = true;
        // This equals the creation rate; the call itself brings the HRD sets, not a different
        // value.
        hrd.bitRate = 1000000;
        hrd.window = c.window;
        f = FirstFrameHeaders(hrd);
        EXPECT_EQ(First(f, "nal_hrd_parameters_present_flag"), 1);
        EXPECT_EQ(First(f, "vcl_hrd_parameters_present_flag"), 1);
        EXPECT_EQ(First(f, "low_delay_hrd_flag"), 0);
        std::vector<long long> bitRates, cpbSizes, cbr;
        // The NAL and VCL sets use the same element names, so each name occurs twice, with the NAL
        // value first as in the stream.
        for (auto [it, end] = f.equal_range("bit_rate_value_minus1[0]"); it != end; ++it) {
            bitRates.push_back(it->second);
        }
        for (auto [it, end] = f.equal_range("cpb_size_value_minus1[0]"); it != end; ++it) {
            cpbSizes.push_back(it->second);
        }
        for (auto [it, end] = f.equal_range("cbr_flag[0]"); it != end; ++it) {
            cbr.push_back(it->second);
        }
        // The field counts units of 64 bit/s less one: 1000032 >> 6 = 15625, so 15624 is stored
        // and stands for exactly 1000000 bit/s.
        const long long rate = ((1000000 + 32) >> 6) - 1;
        EXPECT_EQ(bitRates, (std::vector<long long>{rate, rate}));
        // Buffer sizes count units of 16 bits less one, and the NAL buffer is 1.2 times the VCL
        // one. For 781200 bits, 781208 * 1.2 is cut to 937449, which gives 58590 - 1 = 58589; the
        // VCL value is 48825 - 1 = 48824.
        const long long nal = (static_cast<unsigned>((c.buffer + 8) * 1.2) >> 4) - 1;
        const long long vcl = ((c.buffer + 8) >> 4) - 1;
        EXPECT_EQ(cpbSizes, (std::vector<long long>{nal, vcl})) << c.window;
        EXPECT_EQ(cbr, (std::vector<long long>{1, 1}));
        // The minus1 fields give lengths of 16, 16 and 1 bits, while time_offset_length is stored
        // as it is, 15 bits.
        EXPECT_EQ(First(f, "initial_cpb_removal_delay_length_minus1"), 15);
        EXPECT_EQ(First(f, "cpb_removal_delay_length_minus1"), 15);
        EXPECT_EQ(First(f, "dpb_output_delay_length_minus1"), 0);
        EXPECT_EQ(First(f, "time_offset_length"), 15);
    }
}

// What ffprobe reports for a one-frame stream: "profile,level".
std::string ProbeProfileAndLevel(int width, int height, int frameRate, int32_t bitRate)
{
    EncoderSetup setup;
    setup.width = width;
    setup.height = height;
    setup.frameRate = frameRate;
    setup.createBitRate = bitRate;
    const std::vector<uint8_t> stream = FirstFrame(setup);

    // The process id keeps test processes that run side by side from overwriting each other's
    // file; calls within one process reuse the path in turn.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("h264enc-level-" + std::to_string(::getpid()) + ".264");
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // ffprobe opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    // csv=p=0 leaves out the section name, so the reply is only "Constrained Baseline,10" and a
    // line end.
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries stream=profile,level -of csv=p=0 '" + path.string() + "'";
    std::string reply;
    // Only standard output is read, so without ffprobe the reply stays empty and the comparison in
    // the test fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            reply += line;
        }
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) {
        reply.pop_back();
    }
    return reply;
}

// The declared level is the lowest whose frame size, macroblock rate and bit rate all hold the
// stream; a decoder that trusts a too-low level may refuse the stream or size its buffers short.
TEST(Headers, LevelFitsSizeFrameRateAndBitRate)
{
    struct Case {
        int width, height, frameRate;
        int32_t bitRate;
        const char* expected;
    };
    // ffprobe gives the level times ten, so 31 is level 3.1. The last case lies exactly on that
    // level's macroblock rate: 80 * 45 * 30 = 108000 a second.
    const Case cases[] = {
        {176, 144, 15, 64000, "Constrained Baseline,10"},   // level 1 holds all three
        {176, 144, 30, 128000, "Constrained Baseline,11"},  // 2970 macroblocks/s
        {320, 240, 10, 200000, "Constrained Baseline,12"},  // the publisher's settings: bit rate above 1.1's
        {320, 240, 15, 500000, "Constrained Baseline,13"},  // bit rate above 1.2's
        {640, 480, 15, 500000, "Constrained Baseline,22"},  // 1200 macroblocks a frame
        {640, 480, 30, 1000000, "Constrained Baseline,30"}, // 36000 macroblocks/s
        {1280, 720, 30, 2000000, "Constrained Baseline,31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProbeProfileAndLevel(c.width, c.height, c.frameRate, c.bitRate), c.expected)
            << c.width << "x" << c.height << " at " << c.frameRate << " frames/s, " << c.bitRate << " bit/s";
    }
}

} // namespace
