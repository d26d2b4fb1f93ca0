// OpenH264 as the reference: camera real-time usage, CAVLC baseline, one thread.
#include "bench/h264enc/bench_common.h"

#include <wels/codec_api.h>

namespace bench {

Result RunOpenH264(const Options& o, const std::vector<std::vector<uint8_t>>& frames, std::vector<uint8_t>* stream)
{
    Result r;
    r.name = "openh264";
    ISVCEncoder* enc = nullptr;
    if (WelsCreateSVCEncoder(&enc) != 0 || !enc) {
        r.ok = false;
        return r;
    }
    SEncParamExt param;
    enc->GetDefaultParams(&param);
    param.iUsageType = CAMERA_VIDEO_REAL_TIME;
    param.iPicWidth = o.width;
    param.iPicHeight = o.height;
    param.iTargetBitrate = o.kbps * 1000;
    param.iRCMode = RC_BITRATE_MODE;
    param.fMaxFrameRate = static_cast<float>(o.fps);
    param.iMultipleThreadIdc = 1;
    param.uiIntraPeriod = static_cast<unsigned>(o.idrInterval > 0 ? o.idrInterval : 8);
    param.iEntropyCodingModeFlag = 0;
    param.bEnableFrameSkip = false;
    param.iSpatialLayerNum = 1;
    param.sSpatialLayers[0].iVideoWidth = o.width;
    param.sSpatialLayers[0].iVideoHeight = o.height;
    param.sSpatialLayers[0].fFrameRate = static_cast<float>(o.fps);
    param.sSpatialLayers[0].iSpatialBitrate = o.kbps * 1000;
    param.sSpatialLayers[0].uiProfileIdc = PRO_BASELINE;
    param.sSpatialLayers[0].sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    if (enc->InitializeExt(&param) != 0) {
        WelsDestroySVCEncoder(enc);
        r.ok = false;
        return r;
    }
    int format = videoFormatI420;
    enc->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    const int cw = (o.width + 1) / 2;
    const int ch = (o.height + 1) / 2;
    SSourcePicture pic{};
    pic.iColorFormat = videoFormatI420;
    pic.iPicWidth = o.width;
    pic.iPicHeight = o.height;
    pic.iStride[0] = o.width;
    pic.iStride[1] = pic.iStride[2] = cw;
    Clock::duration busy{};
    for (size_t i = 0; i < frames.size(); ++i) {
        uint8_t* base = const_cast<uint8_t*>(frames[i].data());
        pic.pData[0] = base;
        pic.pData[1] = base + o.width * o.height;
        pic.pData[2] = pic.pData[1] + cw * ch;
        pic.uiTimeStamp = static_cast<long long>(i * 1000 / o.fps);
        SFrameBSInfo info{};
        const auto start = Clock::now();
        const int rc = enc->EncodeFrame(&pic, &info);
        busy += Clock::now() - start;
        if (rc != 0) {
            r.ok = false;
            break;
        }
        for (int l = 0; l < info.iLayerNum; ++l) {
            const SLayerBSInfo& layer = info.sLayerInfo[l];
            size_t size = 0;
            for (int n = 0; n < layer.iNalCount; ++n) {
                size += static_cast<size_t>(layer.pNalLengthInByte[n]);
            }
            stream->insert(stream->end(), layer.pBsBuf, layer.pBsBuf + size);
        }
    }
    enc->Uninitialize();
    WelsDestroySVCEncoder(enc);
    r.seconds = std::chrono::duration<double>(busy).count();
    return r;
}

} // namespace bench
