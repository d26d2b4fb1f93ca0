// AMF0 command and metadata bodies from a peer.
#include "src/librtmp/rtmp_amf_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (auto values = AmfDecodeBody(data, size)) {
        for (const AmfValue& value : *values) {
            value.Child("code");
        }
    }
    return 0;
}
