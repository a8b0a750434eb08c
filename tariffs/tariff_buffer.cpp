/*
 * Converts a tariff calendar between nested maps and a byte string of sections, each a header byte
 * followed by 16-bit items or a 4-byte value. tariff_json_pack writes the day profiles, weeks,
 * seasons, special days and activation value in that order, has DLMS_tariff_test_buf check the
 * result, and only then puts the command byte in front. The order matters, because the check
 * accepts a reference only to an id it has already met. tariff_json_unpack skips the first byte
 * and rebuilds the maps without running that check.
 */
#include "tariffs/tariff_buffer.h"

#include <QList>

#include <algorithm>
#include <bitset>
#include <utility>
#include <vector>

using namespace tariff_plan;

namespace {

// Set on an item when another item of the same section follows; the readers stop at the first item
// without it.
constexpr uint16_t more_items = 0x8000;

// Entries of an inner map ordered by the numeric value of their keys.
std::vector<std::pair<int, QVariant>> numeric_order(const QMap<QString, QVariant> &map)
{
    // The map itself orders its keys as text, which puts "10" before "2". A key that is no number
    // counts as 0.
    std::vector<std::pair<int, QVariant>> out;
    out.reserve(size_t(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.emplace_back(it.key().toInt(), it.value());
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

void append_item(QByteArray &out, uint16_t item)
{
    unsigned char high = 0;
    unsigned char low = 0;
    TARIFF_block_to_u8(&item, &high, &low);
    out.append(char(high));
    out.append(char(low));
}

// Appends the items, bit 15 set on every one but the last.
void append_items(QByteArray &out, const std::vector<uint16_t> &items)
{
    // Items 0x0000 and 0x11A4 become the bytes 80 00 11 A4. An empty list appends nothing.
    for (size_t i = 0; i < items.size(); ++i)
        append_item(out, uint16_t(items[i] | (i + 1 < items.size() ? more_items : 0)));
}

uint16_t date_item(int date_code, int id)
{
    // Month in bits 11 to 14, day in bits 6 to 10, id in bits 0 to 5; bit 15 stays free for
    // more_items. Date code 1231 with id 5 gives 0x67C5.
    return uint16_t((((date_code / 100) & 0xF) << 11) | (((date_code % 100) & 0x1F) << 6) | (id & 0x3F));
}

std::vector<uint16_t> week_items(const QList<QVariant> &given)
{
    QList<QVariant> days = given;
    while (days.size() < 7)
        days.append(QVariant(0)); // a weekday not given uses day profile 0
    bool used[7] = {};
    QMap<int, int> sets; // weekday set -> day id, ascending by the set's value
    // Weekdays with the same day profile are merged into one item. Five days of profile 1 followed
    // by two of profile 2 give the sets 0x1F and 0x60, hence items 0x1F01 and 0x6002.
    for (int p = 0; p < 7; ++p) {
        // An entry with empty text is left out of the sets, and the weekday check of
        // DLMS_tariff_test_buf then answers 51 for a week with some days left out.
        if (used[p] || days.at(p).toString().isEmpty())
            continue;
        const int day = days.at(p).toInt();
        int set = 1 << p;
        for (int q = p + 1; q < 7; ++q) {
            if (!used[q] && !days.at(q).toString().isEmpty() && days.at(q).toInt() == day) {
                set |= 1 << q;
                used[q] = true;
            }
        }
        sets.insert(set, day);
    }
    std::vector<uint16_t> items;
    for (auto it = sets.cbegin(); it != sets.cend(); ++it)
        items.push_back(uint16_t(((it.key() & 0x7F) << 8) | (it.value() & 0x3F)));
    return items;
}

// Walks through a byte array from front to back. The reading methods do no bounds check: ask
// more() before byte(), item_left() before item() and left() before a longer value.
class BufferReader
{
public:
    explicit BufferReader(QByteArray b)
        : bytes(std::move(b)), data(reinterpret_cast<const unsigned char *>(bytes.constData())), size(bytes.size())
    {
    }
    bool more() const { return pos < size; }
    bool item_left() const { return pos + 1 < size; }
    unsigned char byte() { return data[pos++]; }
    uint16_t item()
    {
        uint16_t v = 0;
        TARIFF_block_from_u8(&v, data[pos], data[pos + 1]);
        pos += 2;
        return v;
    }
    int left() const { return size - pos; }

private:
    // Declared before data and size, which are initialised from it, and kept as a member so that
    // the pointer stays valid.
    QByteArray bytes;
    const unsigned char *data;
    int size;
    int pos = 0;
};

} // namespace

void TARIFF_block_to_u8(const void *item, unsigned char *high, unsigned char *low)
{
    // With any pointer null, nothing is written and the outputs keep their former values.
    if (!item || !high || !low)
        return;
    // The item must point to a uint16_t. Shifting makes the result independent of the machine's
    // byte order: 0x1234 always gives high 0x12 and low 0x34.
    const uint16_t v = *static_cast<const uint16_t *>(item);
    *high = static_cast<unsigned char>(v >> 8);
    *low = static_cast<unsigned char>(v & 0xFF);
}

void TARIFF_block_from_u8(void *item, unsigned char high, unsigned char low)
{
    if (!item)
        return;
    *static_cast<uint16_t *>(item) = static_cast<uint16_t>((high << 8) | low);
}

QByteArray tariff_json_pack(const QMap<QString, QVariant> &calendar, TariffTypes type, uint8_t *code)
{
    QByteArray buffer;
    for (const auto &day : numeric_order(calendar.value(days_key).toMap())) {
        buffer.append(char(0x80 + (day.first & 0x3F)));
        std::vector<uint16_t> items;
        // The key takes the low 11 bits and the value the four above: key 420 with value 2 gives
        // 0x11A4. The check later refuses keys above 1439 and values above 3.
        for (const auto &point : numeric_order(day.second.toMap()))
            items.push_back(uint16_t(((point.second.toInt() & 0xF) << 11) | (point.first & 0x7FF)));
        append_items(buffer, items);
    }
    for (const auto &week : numeric_order(calendar.value(weeks_key).toMap())) {
        buffer.append(char(0xC0 + (week.first & 0x3F)));
        append_items(buffer, week_items(week.second.toList()));
    }
    buffer.append(char(0x50));
    {
        std::vector<uint16_t> items;
        for (const auto &season : numeric_order(calendar.value(seasons_key).toMap()))
            items.push_back(date_item(season.first, season.second.toInt()));
        append_items(buffer, items);
    }
    const auto special = numeric_order(calendar.value(special_days_key).toMap());
    if (!special.empty()) {
        buffer.append(char(0x60));
        std::vector<uint16_t> items;
        for (const auto &day : special)
            items.push_back(date_item(day.first, day.second.toInt()));
        append_items(buffer, items);
    }
    const uint32_t activate = calendar.value(activate_key).toUInt();
    // Zero stands for no activation value and writes no section. The four bytes go out lowest
    // first, unlike the items, which have the high byte first.
    if (activate != 0) {
        buffer.append(char(0x70));
        for (int i = 0; i < 4; ++i)
            buffer.append(char((activate >> (8 * i)) & 0xFF));
    }

    // The check has to run before the command byte is added, as it takes the first byte for a
    // section header. The length is capped so that the conversion to unsigned short can't wrap
    // round.
    const uint8_t result = DLMS_tariff_test_buf(reinterpret_cast<const unsigned char *>(buffer.constData()),
                                                static_cast<unsigned short>(qMin(buffer.size(), 0xFFFF)));
    if (code)
        *code = result;
    // A refused calendar yields an empty array; the reason is available only through code, which
    // may be null.
    if (result != 0)
        return QByteArray();
    buffer.prepend(char(type == TARIFF_PASSIVE ? tariff_buffer::passive_command : tariff_buffer::active_command));
    return buffer;
}

QMap<QString, QVariant> tariff_json_unpack(const QByteArray &answer)
{
    QMap<QString, QVariant> days, weeks, seasons, special;
    uint32_t activate = 0;
    // Drops the leading command byte. An empty answer leaves nothing to read and gives an empty
    // map.
    BufferReader in(answer.mid(1));
    // Reads the items of one section: each is handed to `take`; the last one has bit 15 clear.
    auto items = [&in](auto take) {
        while (in.item_left()) {
            const uint16_t item = in.item();
            take(item);
            if (!(item & more_items))
                break;
        }
    };
    // Reverses date_item: 0x67C5 gives "1231". The key has no leading zero, so 5 March is "305".
    auto date_key = [](uint16_t item) { return QString::number(((item >> 11) & 0xF) * 100 + ((item >> 6) & 0x1F)); };

    while (in.more()) {
        const unsigned char header = in.byte();
        if (header >= 0x80 && header <= 0xBF) {
            QMap<QString, QVariant> day;
            items([&day](uint16_t item) { day.insert(QString::number(item & 0x7FF), int((item >> 11) & 0xF)); });
            days.insert(QString::number(header & 0x3F), day);
        } else if (header >= 0xC0) {
            // A weekday that no item covers stays -1 in the list; if two items cover it, the later
            // one wins.
            int weekday[7] = {-1, -1, -1, -1, -1, -1, -1};
            items([&weekday](uint16_t item) {
                for (int d = 0; d < 7; ++d)
                    if (item & (1 << (8 + d)))
                        weekday[d] = item & 0x3F;
            });
            QList<QVariant> list;
            for (int d : weekday)
                list.append(d);
            weeks.insert(QString::number(header & 0x3F), list);
        } else if (header >= 0x50 && header <= 0x5F) {
            items([&](uint16_t item) { seasons.insert(date_key(item), int(item & 0x3F)); });
        } else if (header >= 0x60 && header <= 0x6F) {
            items([&](uint16_t item) { special.insert(date_key(item), int(item & 0x3F)); });
        } else if (header >= 0x70 && header <= 0x7F) {
            // Leaves the section loop, so the sections read before are still returned.
            if (in.left() < 4)
                break; // a value cut short is not read
            activate = 0;
            for (int i = 0; i < 4; ++i)
                activate |= uint32_t(in.byte()) << (8 * i);
        } else {
            // A header below 0x50 discards everything read so far, not just its own section.
            return {};
        }
    }

    QMap<QString, QVariant> out;
    if (!days.isEmpty())
        out.insert(days_key, days);
    if (!weeks.isEmpty())
        out.insert(weeks_key, weeks);
    if (!seasons.isEmpty())
        out.insert(seasons_key, seasons);
    if (!special.isEmpty())
        out.insert(special_days_key, special);
    if (activate != 0)
        out.insert(activate_key, activate);
    return out;
}

uint8_t DLMS_tariff_test_buf(const unsigned char *buffer, unsigned short length)
{
    if (!buffer)
        return length > 1 ? 1 : 0;
    std::bitset<64> day_ids;
    std::bitset<64> week_ids;
    int pos = 0;
    // The limit guarantees that both bytes of an item lie inside the buffer. A length of 0 or 1
    // runs no loop and returns 0.
    const int end = int(length) - 1; // a header or an item must start before the last byte
    auto item = [&]() {
        uint16_t v = 0;
        TARIFF_block_from_u8(&v, buffer[pos], buffer[pos + 1]);
        pos += 2;
        return v;
    };
    // Checks the date items of a season or special-days section: day 0, month 0 or above 12, unknown id.
    auto dates = [&](const std::bitset<64> &known, uint8_t day_zero) -> uint8_t {
        while (pos < end) {
            // The code depends on the section: seasons answer 146, 147 or 148, special days 162,
            // 163 or 164.
            const uint16_t v = item();
            const int month = (v >> 11) & 0xF;
            if (((v >> 6) & 0x1F) == 0)
                return day_zero;
            if (month == 0 || month > 12)
                return uint8_t(day_zero + 1);
            if (!known.test(v & 0x3F))
                return uint8_t(day_zero + 2);
            if (!(v & more_items))
                break;
        }
        return 0;
    };

    while (pos < end) {
        const unsigned char header = buffer[pos++];
        if (header < 0x40)
            return 1;
        if (header < 0x50)
            return 193;
        if (header >= 0x80 && header <= 0xBF) {
            day_ids.set(header & 0x3F);
            while (pos < end) {
                const uint16_t v = item();
                if ((v & 0x7FF) > 1439)
                    return 33;
                if (((v >> 11) & 0xF) > 3)
                    return 34;
                if (!(v & more_items))
                    break;
            }
        } else if (header >= 0xC0) {
            week_ids.set(header & 0x3F);
            // Holds the weekdays still to be covered. 0x1F and then 0x60 bring 0x7F to 0x60 and to
            // 0; a weekday left out, or named by two items, leaves its bit set and ends in 51.
            unsigned check = 0x7F;
            while (pos < end) {
                const uint16_t v = item();
                // Bits 6 and 7 must be clear, so the id is below 64 and fits the bitset.
                if ((v & 0xFF) > 0x3F)
                    return 49;
                check ^= (v >> 8) & 0x7F;
                // Day profiles must therefore come before the weeks that use them.
                if (!day_ids.test(v & 0x3F))
                    return 50;
                if (!(v & more_items))
                    break;
            }
            if (check != 0)
                return 51;
        } else if (header < 0x60) {
            // Only headers 0x50 to 0x7F get this far, so the upper limits alone tell the remaining
            // sections apart.
            if (header != 0x50)
                return 145;
            // A season refers to a week, while a special day below refers directly to a day
            // profile.
            if (const uint8_t fault = dates(week_ids, 146))
                return fault;
        } else if (header < 0x70) {
            if (header != 0x60)
                return 161;
            if (const uint8_t fault = dates(day_ids, 162))
                return fault;
        } else {
            if (header != 0x70)
                return 177;
            // The value is skipped without being looked at; a position past the end simply stops
            // the loop.
            pos += 4;
        }
    }
    return 0;
}
