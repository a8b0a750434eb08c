/*
 * Decodes one DLMS value by recursive descent. pdu_data_reader starts a Reader at offset 0; read
 * branches on the tag byte and calls itself for the elements of an array or structure. Each call
 * returns the bytes used with the value, and the parent advances by that count to find the next
 * element. A decoded value is a map with one entry, keyed by the type name. A cut or malformed
 * value claims the rest of the input, so the containers around it find nothing more to read.
 */
#include "dlms/exchange_pdu_pack_unpack.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>

namespace {

Q_LOGGING_CATEGORY(lcDlmsPdu, "kestor.dlms")

// Arrays and structures nested deeper than this are not read (guards the stack against hostile input).
constexpr int max_depth = 16;

class Reader
{
public:
    Reader(const QByteArray &data) : d(reinterpret_cast<const uint8_t *>(data.constData())), size(data.size()), raw(data)
    {
    }

    std::pair<int, QVariant> read(int start, int depth) const;

private:
    // Compares n with the bytes left instead of adding it to pos, so the test cannot overflow.
    bool has(int pos, int n) const { return n >= 0 && pos >= 0 && pos <= size && n <= size - pos; }
    // A-XDR length: one byte below 0x80, or 0x81 / 0x82 followed by one / two bytes. -1 when malformed or cut.
    int read_length(int &pos) const;
    std::pair<int, QVariant> broken(int start) const { return {size - start, QVariant()}; }
    static QVariant typed(const char *key, const QVariant &value)
    {
        DlmsTypedValue map;
        map.insert(QString::fromLatin1(key), value);
        return QVariant(map);
    }

    const uint8_t *d;
    int size;
    // Both this reference and d point into the caller's array, which must outlive the Reader.
    const QByteArray &raw;
};

int Reader::read_length(int &pos) const
{
    if (!has(pos, 1))
        return -1;
    const uint8_t first = d[pos++];
    if (first < 0x80)
        return first;
    if (first == 0x81) {
        if (!has(pos, 1))
            return -1;
        return d[pos++];
    }
    if (first == 0x82) {
        if (!has(pos, 2))
            return -1;
        // The length is big-endian: 82 01 00 gives 256.
        const int n = (d[pos] << 8) | d[pos + 1];
        pos += 2;
        return n;
    }
    return -1;
}

std::pair<int, QVariant> Reader::read(int start, int depth) const
{
    if (start >= size)
        return {0, QVariant()};
    const uint8_t tag = d[start];
    int pos = start + 1;

    auto fixed = [&](int n) { return has(pos, n); };
    // Does no bounds check of its own: each caller tests fixed(n) first. At most four bytes fit
    // the result.
    auto be = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | d[pos + i];
        return v;
    };

    switch (tag) {
    case 0:
        return {1, typed("null-data", QVariant())};
    case 1:
    case 2: {
        // The outermost value has depth 0, so sixteen nested containers are read and the
        // seventeenth is refused.
        if (depth >= max_depth) {
            qCWarning(lcDlmsPdu) << "A-XDR data nested too deeply";
            return broken(start);
        }
        const int count = read_length(pos);
        if (count < 0)
            return broken(start);
        QList<QVariant> items;
        // A count may claim far more than was sent. An element that is present takes at least one
        // byte, so the bytes left bound the reservation: 65535 claimed with 3 bytes left reserves
        // room for 4.
        items.reserve(qMin(count, size - pos + 1));
        for (int i = 0; i < count; ++i) {
            const auto element = read(pos, depth + 1); // past the end: invalid, occupying nothing
            items.append(element.second);
            pos += element.first;
        }
        // The size includes the tag and the count: 02 02 11 05 11 07 ends at pos 6 and returns 6
        // with two unsigned elements.
        return {pos - start, typed(tag == 1 ? "array" : "structure", items)};
    }
    case 3:
        if (!fixed(1))
            return broken(start);
        return {2, typed("boolean", d[pos] != 0)};
    case 4: {
        const int bits = read_length(pos);
        if (bits < 0)
            return broken(start);
        // Bits are padded to whole bytes, so 10 bits take 2. The first bit is the top one: A0 with
        // 3 bits reads as 101.
        const int bytes = (bits + 7) / 8;
        if (!fixed(bytes))
            return broken(start);
        QString text;
        text.reserve(bits);
        for (int i = 0; i < bits; ++i)
            text.append((d[pos + i / 8] & (0x80 >> (i % 8))) ? QLatin1Char('1') : QLatin1Char('0'));
        pos += bytes;
        return {pos - start, typed("bit-string", text)};
    }
    case 5:
        if (!fixed(4))
            return broken(start);
        return {5, typed("double-long", static_cast<int>(static_cast<int32_t>(be(4))))};
    case 6:
        if (!fixed(4))
            return broken(start);
        return {5, typed("double-long-unsigned", static_cast<uint>(be(4)))};
    case 9: {
        const int length = read_length(pos);
        if (length < 0 || !fixed(length))
            return broken(start);
        const QByteArray hex = raw.mid(pos, length).toHex().toUpper();
        pos += length;
        return {pos - start, typed("octet-string", hex)};
    }
    case 15:
        if (!fixed(1))
            return broken(start);
        return {2, typed("integer", static_cast<int>(static_cast<int8_t>(d[pos])))};
    case 16:
        if (!fixed(2))
            return broken(start);
        // The narrow cast restores the sign: FF FE becomes -2, where be(2) alone would give 65534.
        return {3, typed("long", static_cast<int>(static_cast<int16_t>(be(2))))};
    case 17:
        if (!fixed(1))
            return broken(start);
        return {2, typed("unsigned", static_cast<int>(d[pos]))};
    case 18:
        if (!fixed(2))
            return broken(start);
        return {3, typed("long-unsigned", static_cast<int>(be(2)))};
    case 22:
        if (!fixed(1))
            return broken(start);
        return {2, typed("enum", static_cast<int>(d[pos]))};
    case 25:
        if (!fixed(12))
            return broken(start);
        return {13, typed("date-time", raw.mid(pos, 12).toHex().toUpper())};
    case 10:
    case 12:
    case 13:
    case 19:
        qCDebug(lcDlmsPdu) << "unknown" << tag;
        return {1, QVariant()};
    case 20:
        qCDebug(lcDlmsPdu) << "unknown" << tag;
        qCDebug(lcDlmsPdu) << "RECIEVED DLMS_PDU_DATA_TYPE_INT64!!!! UNKNOWN TYPE DATA!!!";
        return {1, QVariant()};
    case 21:
        qCDebug(lcDlmsPdu) << "unknown" << tag;
        qCDebug(lcDlmsPdu) << "RECIEVED DLMS_PDU_DATA_TYPE_UINT64!!!! UNKNOWN TYPE DATA!!!";
        return {1, QVariant()};
    case 23:
        qCDebug(lcDlmsPdu) << "RECIEVED DLMS_PDU_DATA_TYPE_FLOAT32!!!! UNKNOWN TYPE DATA!!!";
        return {1, QVariant()};
    case 24:
        qCDebug(lcDlmsPdu) << "RECIEVED DLMS_PDU_DATA_TYPE_FLOAT64!!!! UNKNOWN TYPE DATA!!!";
        return {1, QVariant()};
    case 26:
        qCDebug(lcDlmsPdu) << "RECIEVED DLMS_PDU_DATA_TYPE_DATE!!!! UNKNOWN TYPE DATA!!!";
        return {1, QVariant()};
    case 27:
        qCDebug(lcDlmsPdu) << "RECIEVED DLMS_PDU_DATA_TYPE_TIME!!!! UNKNOWN TYPE DATA!!!";
        return {1, QVariant()};
    default:
        qCDebug(lcDlmsPdu) << "unknown !!!!! " << tag << raw.mid(start).toHex().toUpper();
        return {1, QVariant()};
    }
}

} // namespace

std::pair<int, QVariant> pdu_data_reader(const QByteArray &data)
{
    if (data.isEmpty())
        return {0, QVariant()};
    return Reader(data).read(0, 0);
}
