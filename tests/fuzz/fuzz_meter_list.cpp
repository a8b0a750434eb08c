// The meter-list file parser and the meter-number reader: every number kept reads back as a 32-bit number.
#include "connection/meter_list_file.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const MeterListFile parsed = parse_meter_list(bytes);
    for (const QString &number : parsed.numbers) {
        if (!meter_number_from_text(number, nullptr))
            std::abort();
    }
    for (const QString &line : parsed.rejected) {
        if (quoted_line(line).size() > kMaxQuotedLineChars + 1)
            std::abort();
    }
    return 0;
}
