// SBR envelope and noise-floor decoding: delta decoding, concealment, time compensation,
// packing and coupled pairs.
#include <gtest/gtest.h>

#include "native/codecs/aacdec/sbr_frame.h"

namespace aacdec {
namespace {

TEST(SbrEnvelope, ResetHistory) {
    SbrPrevFrame prev;
    SbrResetPrevFrame(&prev, 16);
    EXPECT_EQ(16, prev.prevEndBorder);
    EXPECT_EQ(0, prev.prevEnv[0]);
}

}  // namespace
}  // namespace aacdec
