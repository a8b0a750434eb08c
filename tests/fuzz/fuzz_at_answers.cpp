// The AT links' receive side on arbitrary reads: the capped answer buffer, the scanner's answer splitting and the
// NB-Fi v5 modem's numbered answers.
#include "connection/at_answer.h"
#include "connection/meter_scanner_connector.h"
#include "connection/nbfiv5_serial_connector.h"
#include "core/common_functions.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzChunks input(data, size);
    const int limit = 16 + input.choice();
    QByteArray buffer;
    at_answer::CapState overflow;
    QByteArray read;
    static const QByteArray commands[] = {"AT+SEND=EF01", "AT+SEND_STATUS.", "AT+SR_MODE=2", QByteArray()};
    while (input.next(read)) {
        at_answer::append_capped(buffer, read, overflow, limit);
        if (buffer.size() > limit)
            std::abort();
        // The scanner takes every whole answer off the front of its buffer.
        QByteArray rest = buffer;
        for (;;) {
            const int end = MeterScanner_Connector::answer_end(rest);
            if (end < 0)
                break;
            if (end > rest.size())
                std::abort();
            MeterScanner_Connector::without_ok(rest.left(end));
            rest.remove(0, end);
        }
        for (const QByteArray &command : commands)
            status_send_packet_to_str(
                StatusPacketAT_Command(NBFiv5_Serial_Connector::number_after_echo(buffer, command)));
        NBFiv5_Serial_Connector::answer_number(buffer, int(input.choice()) - 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}
