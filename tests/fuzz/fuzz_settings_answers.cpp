// The settings tab's decoders of the meter's vendor answers (time correction, billing moment, display lists, event
// filter, login attempts, push period and list, push destination): each takes any bytes, and what it accepts is
// encoded again by its own command where there is one.
#include "fuzz_support.h"
#include "settings/settings_codec.h"

using namespace settings_codec;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzChunks input(data, size);
    QByteArray answer;
    while (input.next(answer)) {
        time_correction_from_answer(answer);
        uint32_t seconds = 0;
        if (billing_moment_from_answer(answer, seconds))
            billing_moment_command(seconds);
        QList<QVariant> codes;
        display_auto_from_answer(answer, codes);
        display_manual_from_answer(answer);
        uint16_t filter = 0;
        if (event_filter_from_answer(answer, filter))
            event_filter_command(filter);
        uint8_t attempts = 0;
        uint32_t ban = 0;
        login_attempts_from_answer(answer, attempts, ban);
        uint16_t period = 0;
        if (period_send_profile_from_answer(answer, period))
            period_send_profile_command(period);
        uint32_t mask = 0;
        is_list_send_data_answer(answer);
        if (list_send_data_from_answer(answer, mask))
            list_send_data_command(mask);
        QString address;
        QString port;
        const QString text = QString::fromUtf8(answer);
        if (push_destination_from_text(text, address, port))
            push_destination_value(address, port);
        last_event_duration_text(seconds);
        total_duration_text(ban);
    }
    return 0;
}
