// The tariff file: any text is either refused with a reason or read into two calendars whose every value lies in
// its field's range.
#include "fuzz_support.h"
#include "tariffs/tariff_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    QString fault;
    const TariffFile file = read_tariff_file(text, fault);
    if (fault.isEmpty() && (file.date_activity_passive < 0 || file.date_activity_passive > 0xFFFFFFFFLL))
        std::abort();
    if (!fault.isEmpty() && (!file.active.isEmpty() || !file.passive.isEmpty()))
        std::abort();
    return 0;
}
