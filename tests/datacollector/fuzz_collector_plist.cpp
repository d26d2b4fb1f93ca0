// The collector's own property-list files (the record file and the page table), as a damaged or
// tampered file on disk would give them.
#include "Luvo/CommonTools/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto records = recordsOfPropertyList(bytes)) {
        propertyListOfRecords(*records);
    }
    dictionaryOfPropertyList(bytes);
    return 0;
}
