// The publisher settings of a camera on the stage, the same for the host's own camera stage and a
// co-host's view: 288 x 352 capture, 320 x 240 video at 10 f/s and 200 kbit/s, stereo AAC at
// 44.1 kHz and 40 kbit/s, the default camera and microphone. `url` must outlive the configuring.
#pragma once

#include "native/src/engine/mengine.h"

inline MPublisherConfig cameraStagePublisherConfig(const char* url)
{
    MPublisherConfig config{};
    config.captureWidth = 288;
    config.captureHeight = 352;
    config.encodeWidth = 320;
    config.encodeHeight = 240;
    config.frameRate = 10;
    config.videoBitRate = 200000;
    config.audioInputParam = -1;
    config.cameraParam = -1;
    config.sampleRate = 44100;
    config.channels = 2;
    config.audioBitRate = 40000;
    config.url = url;
    return config;
}
