// Enhanced metafile structure: header and record checks in process.

#include "fuzz/CheckMetafileStructure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckMetafileStructure(ReadEmfStructure, data, size);
    return 0;
}
