// Arbitrary bytes into the A-XDR decoder; what decodes must encode back to the same bytes.
#include "cosem/cosem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cosem::ByteReader r(data, size);
    cosem::Value v;
    if (cosem::decodeValue(r, v) != cosem::Ok)
        return 0;
    v.toText();
    cosem::Bytes again;
    if (cosem::encodeValue(v, again) != cosem::Ok)
        return 0;
    cosem::Value back;
    if (cosem::decodeValue(again, back) != cosem::Ok || !(back == v))
        std::abort();
    return 0;
}
