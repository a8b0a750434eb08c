// The decoders of the modules' and the NB-Fi radio's answers: the external module's settings texts of every
// kind, its EF 46/47/48/56 answers and cellular state, the Ethernet parameters, the NB-Fi module's answers and
// the radio state. Each takes any bytes or text.
#include "fuzz_support.h"
#include "modules/external_module_codec.h"
#include "modules/nbfi_module_commands.h"
#include "modules/nbfi_radio_commands.h"

// Runs each chunk of the input through three groups of decoders: once as text, then twice as raw
// bytes. The two bytes after the chunk form the firmware version, which only the text group
// receives. No result decides whether a later decoder runs, so one refusal does not hide the
// others from the same chunk.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

namespace {

void module_texts(const QString &text, const Version_Communication_Soft &v)
{
    using namespace module_codec;
    dotted_from_reversed_hex(text);
    reversed_hex_ip(text);
    // A text without ';' still gives a list of one item, so the search also runs on unsplit input.
    item_value(text.split(QLatin1Char(';')), QStringLiteral("IP"));
    parse_2g_params(text);
    parse_2g_nbfi_params(text);
    parse_2g_nbfi_iot_params(text);
    parse_4g_2g_params(text);
    parse_4g_2g_nbfi_params(text, v);
    parse_2g_iot_params(text);
    parse_kestor_4g2g_params(text);
    parse_ethernet_params(text);
    parse_port(text);
    parse_heartbeat_interval(text);
    parse_server_ip(text);
    parse_cellular_state(text);
}

void module_answers(const QByteArray &answer)
{
    using namespace module_codec;
    // The outputs start from set values because a decoder may refuse the answer; text is shared,
    // so the EF 47 call starts with whatever the EF 46 call left in it.
    uint8_t flags = 0;
    uint8_t rate = 0;
    uint32_t frequency = 0;
    uint8_t kind = 0;
    uint8_t state = 0;
    QString text;
    ef48_flags_from_answer(answer, flags);
    ef56_from_answer(answer, rate, frequency);
    ef46_from_answer(answer, kind, text);
    ef47_from_answer(answer, state, text);
}

void nbfi_answers(const QByteArray &answer)
{
    using namespace nbfi_module;
    ModuleInfo info;
    module_info_from_answer(answer, info);
    password_from_answer(answer);
    uint16_t address = 0;
    address_from_answer(answer, address);
    Rs485 rs485;
    rs485_from_answer(answer, rs485);
    WorkModes mode{};
    work_mode_from_answer(answer, mode);
    bool sync = false;
    ReadProfileGenericType read_type{};
    flags_from_answer(answer, sync, read_type);
    uint8_t retries = 0;
    retries_from_answer(answer, retries);
    nbfi_radio::RadioState radio;
    nbfi_radio::radio_state_from_answer(answer, radio);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzChunks input(data, size);
    QByteArray chunk;
    while (input.next(chunk)) {
        // Braces fix the order of the two reads: major first (0 to 11), then minor (0 to 9). Bytes
        // 07 06 give 7.6, and an exhausted input gives 0.0.
        const Version_Communication_Soft v{int16_t(input.choice() % 12), int16_t(input.choice() % 10)};
        // Latin-1 has a character for every byte value, so bytes that are invalid as UTF-8 are not
        // replaced before the parsers see them.
        module_texts(QString::fromLatin1(chunk), v);
        module_answers(chunk);
        nbfi_answers(chunk);
    }
    return 0;
}
