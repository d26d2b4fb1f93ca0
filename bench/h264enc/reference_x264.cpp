// x264 as the reference: baseline profile, ultrafast preset, zerolatency tune, one thread, slices of at
// most the 512 bytes our encoder's slices hold by default (so both sides pay the same slice structure:
// a slice shorter than a row of macroblocks leaves the next ones without their upper neighbours).
#include "bench/h264enc/bench_common.h"
#include "native/codecs/h264enc/h264enc.h"

extern "C" {
#include <x264.h>
}

namespace bench {

Result RunX264(const Options& o, const std::vector<std::vector<uint8_t>>& frames, std::vector<uint8_t>* stream)
{
    Result r;
    r.name = "x264";
    x264_param_t param;
    x264_param_default_preset(&param, "ultrafast", "zerolatency");
    param.i_threads = 1;
    param.i_width = o.width;
    param.i_height = o.height;
    param.i_csp = X264_CSP_I420;
    param.i_fps_num = o.fps;
    param.i_fps_den = 1;
    param.i_keyint_max = o.idrInterval > 0 ? o.idrInterval : 8;
    param.i_keyint_min = 1;
    param.rc.i_rc_method = X264_RC_ABR;
    param.rc.i_bitrate = o.kbps;
    param.b_annexb = 1;
    param.b_repeat_headers = 1;
    param.i_log_level = X264_LOG_ERROR;
    param.i_slice_max_size = H264ENC_DEFAULT_MAX_SLICE;
    x264_param_apply_profile(&param, "baseline");
    x264_t* enc = x264_encoder_open(&param);
    if (!enc) {
        r.ok = false;
        return r;
    }
    x264_picture_t in, out;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    const int cw = (o.width + 1) / 2;
    const int ch = (o.height + 1) / 2;
    Clock::duration busy{};
    for (size_t i = 0; i <= frames.size(); ++i) {
        x264_nal_t* nals = nullptr;
        int nalCount = 0;
        int bytes;
        const auto start = Clock::now();
        if (i < frames.size()) {
            uint8_t* base = const_cast<uint8_t*>(frames[i].data());
            in.img.plane[0] = base;
            in.img.plane[1] = base + o.width * o.height;
            in.img.plane[2] = in.img.plane[1] + cw * ch;
            in.img.i_stride[0] = o.width;
            in.img.i_stride[1] = in.img.i_stride[2] = cw;
            in.i_pts = static_cast<int64_t>(i);
            bytes = x264_encoder_encode(enc, &nals, &nalCount, &in, &out);
        } else {
            bytes = 0;
            while (x264_encoder_delayed_frames(enc) > 0) {
                bytes = x264_encoder_encode(enc, &nals, &nalCount, nullptr, &out);
                if (bytes > 0) {
                    stream->insert(stream->end(), nals[0].p_payload, nals[0].p_payload + bytes);
                }
            }
            bytes = 0;
        }
        busy += Clock::now() - start;
        if (bytes > 0) {
            stream->insert(stream->end(), nals[0].p_payload, nals[0].p_payload + bytes);
        }
    }
    x264_encoder_close(enc);
    r.seconds = std::chrono::duration<double>(busy).count();
    return r;
}

} // namespace bench
