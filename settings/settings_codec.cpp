/*
 * Converts settings to command bytes and parses the meter's answers back into values. Commands
 * start from a fixed hex head and append their arguments; decoders skip the leading bytes and read
 * from fixed offsets or from the end. Byte order differs between commands, so the choice of
 * append_le or append_be is part of each format and must match its decoder. Nothing is kept
 * between calls. The last functions build and split the push destination and format durations as
 * text.
 */
#include "settings/settings_codec.h"

#include "core/common_types.h"
#include "dlms/DLMS_obis_pack.h"
#include "dlms/uspd_helper.h"

#include <QTextCodec>
#include <QTime>

namespace settings_codec {

namespace {

// Writes the low `bytes` bytes, lowest first, and drops anything above them: 0x1234 with 2 gives
// 34 12.
void append_le(QByteArray &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Same as append_le but highest byte first: 0x1234 with 2 gives 12 34.
void append_be(QByteArray &out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

uint8_t at(const QByteArray &b, int i)
{
    // The cast matters where char is signed: 0xFF would otherwise widen to -1 and fill the upper
    // bits of the values assembled below. The index must already be checked by the caller.
    return uint8_t(b.at(i));
}

QString code_text(const OBIS &o)
{
    return get_string_OBIS_from_OBIS(o);
}

// The compact form of a code when it has the wanted length.
bool compact(const OBIS &code, int wanted, uint8_t (&out)[6])
{
    return TervoAdd_OBIS(out, sizeof out, &code) == wanted;
}

} // namespace

QByteArray time_correction_command(int32_t ms_per_day)
{
    QByteArray out = QByteArray::fromHex("EF0C");
    // A negative correction travels as two's complement: -1000 is 0xFFFFFC18 and is sent as EF 0C
    // 18 FC FF FF.
    append_le(out, uint32_t(ms_per_day), 4);
    return out;
}

int32_t time_correction_from_answer(const QByteArray &answer)
{
    if (answer.size() < 6)
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(at(answer, 2 + i)) << (8 * i);
    return int32_t(v);
}

QByteArray billing_moment_command(uint32_t seconds)
{
    // The head is the calculate_day_and_hour request ED8F0004 followed by 06; 3600 seconds then
    // add 00 00 0E 10.
    QByteArray out = QByteArray::fromHex("ED8F000406");
    append_be(out, seconds, 4);
    return out;
}

bool billing_moment_from_answer(const QByteArray &answer, uint32_t &seconds)
{
    // An answer of 4 or 5 bytes passes but has nothing at offset 5, so it yields 0. The upper
    // limit is 13 bytes, that is 8 value bytes, of which the low 32 bits are returned.
    if (answer.size() <= 3 || answer.size() - 5 > 8)
        return false;
    uint64_t v = 0;
    for (int i = 5; i < answer.size(); ++i)
        v = (v << 8) | at(answer, i);
    seconds = uint32_t(v);
    return true;
}

QByteArray pulse_outputs_command(uint8_t output1, uint8_t output2, uint16_t number1, uint16_t number2)
{
    QByteArray out = QByteArray::fromHex("EF17");
    out.append(char(output1));
    out.append(char(output2));
    append_le(out, number1, 2);
    append_le(out, number2, 2);
    return out;
}

QByteArray display_auto_command(const std::vector<OBIS> &codes)
{
    QByteArray out = QByteArray::fromHex("EF1B");
    int n = 0;
    for (const OBIS &code : codes) {
        uint8_t form[6];
        if (!compact(code, 2, form))
            continue;
        // The two bytes go out in swapped order; display_auto_from_answer() swaps them back.
        out.append(char(form[1]));
        out.append(char(form[0]));
        ++n;
    }
    // Counts the codes that were encoded, not those passed in. An empty result means there is no
    // command to send.
    return n >= 2 ? out : QByteArray();
}

QByteArray display_manual_command(const std::vector<std::vector<OBIS>> &groups)
{
    QByteArray out = QByteArray::fromHex("EF1C");
    unsigned total = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        // The consumed-power group (the seventh) carries the 4-byte form, the others the 2-byte form.
        const int wanted = g == 6 ? 4 : 2;
        // The count byte precedes the codes but is known only after the loop, so the codes gather
        // here first.
        QByteArray group;
        int count = 0;
        for (const OBIS &code : groups[g]) {
            uint8_t form[6];
            if (!compact(code, wanted, form))
                continue;
            group.append(reinterpret_cast<const char *>(form), wanted);
            ++count;
        }
        // A group without usable codes writes nothing, not even a zero count, since
        // display_manual_from_answer() takes a zero count as the end of the list.
        if (count == 0)
            continue;
        out.append(char(count));
        out.append(group);
        total += unsigned(count);
    }
    return (total & 0xFF) > 1 ? out : QByteArray();
}

bool display_auto_from_answer(const QByteArray &answer, QList<QVariant> &codes)
{
    codes.clear();
    if (answer.size() % 2 != 0)
        return false;
    for (int pos = 2; pos + 1 < answer.size(); pos += 2) {
        // Swapped into the order TervoGet_OBIS() is given here: the second byte of the pair comes
        // first.
        const uint8_t form[2] = {at(answer, pos + 1), at(answer, pos)};
        if (form[0] == 0 && form[1] == 0)
            break;
        // A pair whose second byte lacks the top bit ends the list. As with the other stops in
        // this loop, the codes read so far are kept and the result is still true.
        if ((form[0] & 0x80) == 0)
            break;
        OBIS code;
        if (TervoGet_OBIS(form, 2, &code) != 2)
            break;
        codes.append(code_text(code));
    }
    return true;
}

QList<QVariant> display_manual_from_answer(const QByteArray &answer)
{
    QList<QVariant> codes;
    const auto *data = reinterpret_cast<const uint8_t *>(answer.constData());
    int pos = 2;
    int left_in_group = 0;
    while (answer.size() - pos >= 2) {
        // At a group boundary the next byte is a count, and a marker is added ahead of the group.
        // Counts 2 and 1 with codes A, B and C give marker, A, B, marker, C.
        if (left_in_group == 0) {
            const int count = data[pos++];
            if (count == 0)
                break;
            left_in_group = count;
            codes.append(QStringLiteral("0.0.0.0.0.0"));
            continue;
        }
        const int left = answer.size() - pos;
        // Six zero bytes where a code is due end the list, and must be caught before they are
        // parsed as a code. fromRawData() compares in place without copying.
        if (left >= 6 && QByteArray::fromRawData(answer.constData() + pos, 6) == QByteArray(6, '\0'))
            break;
        OBIS code;
        const int used = TervoGet_OBIS(data + pos, size_t(left), &code);
        if (used == 0)
            break;
        codes.append(code_text(code));
        // Steps by the length the parser consumed, so short and long forms are read without
        // knowing which group this is.
        pos += used;
        --left_in_group;
    }
    // The marker ahead of the first group separates nothing, so it is dropped.
    if (!codes.isEmpty())
        codes.removeFirst();
    return codes;
}

QByteArray event_filter_command(uint16_t filter)
{
    QByteArray out = QByteArray::fromHex("EF12");
    append_le(out, filter, 2);
    return out;
}

bool event_filter_from_answer(const QByteArray &answer, uint16_t &filter)
{
    if (answer.size() < 4)
        return false;
    // Low byte first: 05 04 after the head gives 0x0405.
    filter = uint16_t(at(answer, 2) | (at(answer, 3) << 8));
    return true;
}

QByteArray login_attempts_command(uint8_t attempts, uint32_t ban_seconds)
{
    QByteArray out = QByteArray::fromHex("EF53");
    out.append(char(attempts));
    // Unlike the event filter, the time goes high byte first: 5 attempts and 300 seconds give EF
    // 53 05 00 00 01 2C.
    append_be(out, ban_seconds, 4);
    return out;
}

void login_attempts_from_answer(const QByteArray &answer, uint8_t &attempts, uint32_t &ban_seconds)
{
    // Keeps at() within bounds. The caller can't tell a short answer from one that really holds
    // zeros.
    const auto byte = [&answer](int i) { return i < answer.size() ? at(answer, i) : uint8_t(0); };
    attempts = byte(2);
    ban_seconds = (uint32_t(byte(3)) << 24) | (uint32_t(byte(4)) << 16) | (uint32_t(byte(5)) << 8) | byte(6);
}

QByteArray rs485_translation_command(bool relay, uint8_t answer_delay_ms)
{
    QByteArray out = QByteArray::fromHex("EF50");
    out.append(char(relay ? 1 : 0));
    out.append(char(answer_delay_ms));
    return out;
}

QByteArray period_send_profile_command(uint16_t seconds)
{
    // The period_send_profile_instance request followed by 12, the type the decoder expects for
    // two bytes; 900 seconds add 03 84.
    QByteArray out = QByteArray::fromHex("ED480008090212");
    append_be(out, seconds, 2);
    return out;
}

bool period_send_profile_from_answer(const QByteArray &answer, uint16_t &seconds)
{
    if (answer.size() < 8)
        return false;
    const int n = answer.size();
    switch (at(answer, 6)) {
    case 0x11:
        seconds = at(answer, n - 1);
        return true;
    case 0x12:
        // With 8 bytes, n - 2 would be index 6, and the type byte itself would be read as the high
        // half of the value.
        if (n < 9)
            return false;
        seconds = uint16_t((at(answer, n - 2) << 8) | at(answer, n - 1));
        return true;
    default:
        return false;
    }
}

QByteArray list_send_data_command(uint32_t mask)
{
    QByteArray out = QByteArray::fromHex("ED406050100206");
    append_be(out, mask, 4);
    return out;
}

bool is_list_send_data_answer(const QByteArray &answer)
{
    if (answer.size() < 2)
        return false;
    OBIS code;
    // The code starts after the first byte, so the size test above guarantees at least one byte to
    // parse.
    if (TervoGet_OBIS(reinterpret_cast<const uint8_t *>(answer.constData()) + 1, size_t(answer.size() - 1), &code) ==
        0)
        return false;
    const OBIS wanted{0, 0, 96, 80, 16, 255};
    return cmp_OBIS_obj(&code, &wanted);
}

// Doesn't check which object the answer is about; is_list_send_data_answer() does that.
bool list_send_data_from_answer(const QByteArray &answer, uint32_t &mask)
{
    if (answer.size() < 7)
        return false;
    if (at(answer, 6) != 0x11) {
        mask = 0;
        return true;
    }
    if (answer.size() < 8)
        return false;
    mask = at(answer, 7);
    return true;
}

QVariant push_destination_value(const QString &address, const QString &port)
{
    const QString text = address + QLatin1Char(':') + port;
    QTextCodec *codec = QTextCodec::codecForLocale();
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLocal8Bit();
    DlmsTypedValue zero1{{QStringLiteral("unsigned"), 0}};
    // The octet-string is given as hex text of the encoded bytes: "a:80" becomes "613a3830".
    DlmsTypedValue destination{{QStringLiteral("octet-string"), QString::fromLatin1(bytes.toHex())}};
    DlmsTypedValue zero2{{QStringLiteral("unsigned"), 0}};
    DlmsTypedValue structure{{QStringLiteral("structure"), QVariantList{zero1, destination, zero2}}};
    return USPD_Helper::pack_value_to_gurux(structure);
}

bool push_destination_from_text(const QString &text, QString &address, QString &port)
{
    // Later colons stay in the port text: "host:80:1" gives "host" and "80:1". Without a colon
    // both outputs keep their old values.
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    address = text.left(colon);
    port = text.mid(colon + 1);
    return true;
}

QString last_event_duration_text(uint32_t seconds)
{
    // The remainder keeps the argument within one day and within int. From 86400 seconds on, t is
    // not used and total_duration_text() formats the full value.
    const QTime t = QTime(0, 0).addSecs(int(seconds % 86400));
    if (seconds < 60)
        return t.toString(QStringLiteral("ss сек"));
    if (seconds < 3600)
        return t.toString(QStringLiteral("m мин, ss сек"));
    if (seconds < 86400)
        return t.toString(QStringLiteral("h ч, mm мин"));
    return total_duration_text(seconds);
}

QString total_duration_text(uint32_t seconds)
{
    // Numbers here have no leading zero outside the minutes-and-seconds form: 5 seconds give "5
    // сек", where last_event_duration_text() gives "05 сек".
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" сек");
    if (seconds < 3600)
        return QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("m мин, ss сек"));
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral(" ч, ") + QString::number((seconds / 60) % 60) +
               QStringLiteral(" мин");
    // Shows whole days and the hours left over; the rest is dropped, so 90061 seconds give "1 дн,
    // 1 ч".
    return QString::number(seconds / 86400) + QStringLiteral(" дн, ") + QString::number((seconds / 3600) % 24) +
           QStringLiteral(" ч");
}

} // namespace settings_codec
