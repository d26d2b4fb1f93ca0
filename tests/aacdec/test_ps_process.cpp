// Parametric stereo processing: hybrid filters, mixing tables, delay lines.
#include <gtest/gtest.h>

#include "native/codecs/aacdec/ps_internal.h"

namespace aacdec {
namespace {
}  // namespace
}  // namespace aacdec
