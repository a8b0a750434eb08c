// Feeds arbitrary bytes, split at arbitrary points, to the HDLC stream receiver and to the client's frame reader.
#include "cosem/cosem.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the chunk size of the split.
    const size_t chunk = size_t(data[0] % 17) + 1;
    cosem::HdlcReceiver rx;
    for (size_t pos = 1; pos < size; pos += chunk) {
        rx.feed(data + pos, std::min(chunk, size - pos));
        cosem::HdlcFrame f;
        int guard = 0;
        while (rx.next(f) != cosem::FrameIncomplete && ++guard < 100000) {
        }
    }
    cosem::Client client;
    cosem::Reply reply;
    size_t pos = 1;
    while (pos < size) {
        size_t used = 0;
        const int rc = client.getData(data + pos, size - pos, reply, &used);
        if (rc == cosem::FrameIncomplete || used == 0)
            break;
        pos += used;
        if (reply.isComplete())
            reply.clear();
    }
    return 0;
}
