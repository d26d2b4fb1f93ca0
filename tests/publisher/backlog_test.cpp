// The encode thread's answer to a socket that falls behind: pictures and sound dropped at their
// limits, and events 3, 4 and 5 raised on the counts that call for them.
#include "native/src/publisher/cthreadcodec.h"
#include "native/src/publisher/cthreadrtmp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A sender whose socket backlog the test sets; it is always connected.
class ThrottledSender : public CThreadRtmp {
public:
    using CThreadRtmp::CThreadRtmp;
    uint64_t Backlog() const override { return backlog; }
    void* Connection() const override { return const_cast<ThrottledSender*>(this); }
    uint64_t backlog = 0;
};

std::vector<int32_t> g_events;

int32_t Record(int32_t code, void*, int32_t, void*, void*)
{
    g_events.push_back(code);
    return 0;
}

} // namespace

TEST(EncodeBacklog, DropsAndEventsFollowTheSocketBacklog)
{
    MEngineHandle handle{};
    handle.callback = Record;
    ThrottledSender sender(&handle);
    CThreadCodec codec(&handle, nullptr);
    const MAudioFormat audio{kMCodecAAC, 0, 2, 16, 0, 44100, 40000, 0};
    MVideoFormat video{kMCodecH264, 0, 320, 240, 10, 200000, 0};
    codec.SetAudioFormat(&audio);
    codec.SetVideoFormat(&video);
    ASSERT_EQ(codec.Prepare(), kMEngineOk);
    codec.Bind(nullptr, &sender);
    std::vector<uint8_t> picture(320 * 240 * 3 / 2, 100);
    std::vector<uint8_t> pcm(4096, 0);

    struct Step {
        const char* what;
        bool sound; // else a picture
        uint64_t backlog;
        int repeat;
        std::vector<int32_t> events; // every event so far
    };
    const Step steps[] = {
        {"pictures at the limit go out", false, 60, 3, {}},
        {"eleven pictures over it are dropped quietly", false, 61, 11, {}},
        {"the twelfth raises 3", false, 61, 1, {3}},
        {"eleven more dropped", false, 100, 11, {3}},
        {"the next one sent raises 5", false, 0, 1, {3, 5}},
        {"sound at its limit is still coded", true, 500, 2, {3, 5}},
        {"eleven sound buffers dropped", true, 501, 11, {3, 5}},
        {"the next dropped picture raises 4 instead of counting", false, 61, 1, {3, 5, 4}},
        {"a picture sent again after that raises nothing", false, 0, 1, {3, 5, 4}},
        {"sound dropped again, then a picture sent raises 5", true, 501, 11, {3, 5, 4}},
        {"", false, 0, 1, {3, 5, 4, 5}},
    };
    g_events.clear();
    for (const Step& step : steps) {
        sender.backlog = step.backlog;
        for (int i = 0; i < step.repeat; ++i) {
            if (step.sound) {
                codec.OnPcm(pcm.data(), static_cast<int32_t>(pcm.size()));
            } else {
                EXPECT_EQ(codec.EncodeI420(picture.data()), kMEngineOk) << step.what;
            }
        }
        EXPECT_EQ(g_events, step.events) << step.what;
    }
}
