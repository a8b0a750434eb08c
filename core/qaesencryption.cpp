/*
 * Enciphers and deciphers byte arrays with AES, computing the substitution tables at first use.
 * encode() and decode() both check key and IV, expand the key once into round keys and then walk
 * the data in 16-byte blocks, where the mode decides how a local chain block links one block to
 * the next. The members are set in the constructor and only read afterwards, so no chaining state
 * carries over from one call to the next. encode() adds the padding itself; after decode() the
 * caller takes it off with removePadding().
 */
#include "core/qaesencryption.h"

#include <cstring>

namespace {

// Doubles x in GF(2^8). When the top bit is shifted out, 0x1B brings the result back into the
// field: 0x57 gives 0xAE, and 0xAE gives 0x5C ^ 0x1B = 0x47.
uint8_t xtime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00)); }

// Multiplies by shift and add: for each set bit of b the matching doubling of a is xored in. With
// b = 14 (binary 1110) that is 2a ^ 4a ^ 8a; with b = 0 the loop does not run and the result is 0.
uint8_t gf_mul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

// The S-box and its inverse: multiplicative inverse in GF(2^8) followed by the affine transformation.
struct SBoxes
{
    uint8_t sbox[256];
    uint8_t rsbox[256];

    SBoxes()
    {
        for (int i = 0; i < 256; ++i) {
            uint8_t inv = 0;
            // Zero has no inverse and keeps inv = 0, which makes sbox[0] = 0x63.
            if (i != 0) {
                for (int j = 1; j < 256; ++j) {
                    if (gf_mul(static_cast<uint8_t>(i), static_cast<uint8_t>(j)) == 1) {
                        inv = static_cast<uint8_t>(j);
                        break;
                    }
                }
            }
            uint8_t s = inv;
            uint8_t x = inv;
            // The four rotations by one bit are xored onto the inverse. For i = 1: 0x01 ^ 0x02 ^
            // 0x04 ^ 0x08 ^ 0x10 = 0x1F, and with 0x63 the entry becomes 0x7C.
            for (int k = 0; k < 4; ++k) {
                x = static_cast<uint8_t>((x << 1) | (x >> 7));
                s ^= x;
            }
            s ^= 0x63;
            sbox[i] = s;
            rsbox[s] = static_cast<uint8_t>(i);
        }
    }
};

// The search for the inverses runs once, at the first call; later calls get the same tables.
const SBoxes &boxes()
{
    static const SBoxes b;
    return b;
}

// expand_key() reads this at i / m_nk, which starts at 1, so entry 0 is not used. The highest
// index is 10, reached with a 128-bit key at word 40.
const uint8_t rcon[11] = {0x8D, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};

} // namespace

// Sets the key size in words and bytes and the number of rounds, which is m_nk + 6 in each case.
// The other methods rely on these three agreeing.
QAESEncryption::QAESEncryption(Aes level, Mode mode, Padding padding, QObject *parent)
    : QObject(parent), m_level(level), m_mode(mode), m_padding(padding)
{
    switch (level) {
    case AES_192:
        m_nk = 6;
        m_keyLen = 24;
        m_nr = 12;
        break;
    case AES_256:
        m_nk = 8;
        m_keyLen = 32;
        m_nr = 14;
        break;
    default: // any other value acts as AES-128
        m_level = AES_128;
        m_nk = 4;
        m_keyLen = 16;
        m_nr = 10;
        break;
    }
}

// Has to pass before expand_key() and the copying of the IV, which read m_keyLen and 16 bytes
// without looking at the size. In ECB the IV is ignored, whatever its length.
bool QAESEncryption::arguments_ok(const QByteArray &key, const QByteArray &iv) const
{
    if (key.size() != m_keyLen)
        return false;
    if (m_mode != ECB && iv.size() != m_blockLen)
        return false;
    return true;
}

// Derives one 16-byte round key for the start and one for each round, laid out one after another:
// 44 words or 176 bytes for a 128-bit key, 240 bytes for a 256-bit key. The first words are the
// key itself, and each later word is the word m_nk places back xored with the possibly transformed
// previous one.
QByteArray QAESEncryption::expand_key(const QByteArray &key) const
{
    const SBoxes &b = boxes();
    const int words = m_nb * (m_nr + 1);
    QByteArray w(words * 4, '\0');
    auto *out = reinterpret_cast<uint8_t *>(w.data());
    std::memcpy(out, key.constData(), static_cast<size_t>(m_keyLen));
    for (int i = m_nk; i < words; ++i) {
        uint8_t temp[4];
        std::memcpy(temp, out + (i - 1) * 4, 4);
        if (i % m_nk == 0) {
            // temp[0] is overwritten first but is still needed for temp[3], as the word is rotated
            // by one byte.
            const uint8_t t0 = temp[0];
            temp[0] = static_cast<uint8_t>(b.sbox[temp[1]] ^ rcon[i / m_nk]);
            temp[1] = b.sbox[temp[2]];
            temp[2] = b.sbox[temp[3]];
            temp[3] = b.sbox[t0];
        } else if (m_nk > 6 && i % m_nk == 4) {
            // Keys of 8 words get an extra substitution halfway between two rotated words, at i =
            // 12, 20 and so on.
            for (uint8_t &t : temp)
                t = b.sbox[t];
        }
        for (int k = 0; k < 4; ++k)
            out[i * 4 + k] = static_cast<uint8_t>(out[(i - m_nk) * 4 + k] ^ temp[k]);
    }
    return w;
}

// Enciphers one block in place. The 16 bytes are a 4 by 4 table stored column by column, so row r
// of column c is s[r + 4 * c].
void QAESEncryption::cipher_block(const QByteArray &round_keys, Block &s) const
{
    const SBoxes &b = boxes();
    const auto *rk = reinterpret_cast<const uint8_t *>(round_keys.constData());
    auto add_round_key = [&](int round) {
        for (int i = 0; i < 16; ++i)
            s[i] ^= rk[round * 16 + i];
    };
    auto sub_shift = [&]() {
        // Substitutes the bytes and moves row r left by r columns, e.g. t[1] comes from s[5]. The
        // copy is needed because s is still being read while the result is filled.
        Block t;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                t[r + 4 * c] = b.sbox[s[r + 4 * ((c + r) % 4)]];
        s = t;
    };
    add_round_key(0);
    for (int round = 1; round < m_nr; ++round) {
        sub_shift();
        for (int c = 0; c < 4; ++c) {
            uint8_t *col = &s[4 * c];
            const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
            // With the xor of the whole column, one doubling per byte is enough: a0 ^ all ^
            // xtime(a0 ^ a1) equals 2*a0 ^ 3*a1 ^ a2 ^ a3.
            const uint8_t all = a0 ^ a1 ^ a2 ^ a3;
            col[0] = static_cast<uint8_t>(a0 ^ all ^ xtime(a0 ^ a1));
            col[1] = static_cast<uint8_t>(a1 ^ all ^ xtime(a1 ^ a2));
            col[2] = static_cast<uint8_t>(a2 ^ all ^ xtime(a2 ^ a3));
            col[3] = static_cast<uint8_t>(a3 ^ all ^ xtime(a3 ^ a0));
        }
        add_round_key(round);
    }
    // The last round leaves out the column mixing; inv_cipher_block() relies on that.
    sub_shift();
    add_round_key(m_nr);
}

// Undoes cipher_block() step by step with the round keys in reverse order. ECB and CBC need it for
// deciphering; CFB and OFB run cipher_block() in both directions.
void QAESEncryption::inv_cipher_block(const QByteArray &round_keys, Block &s) const
{
    const SBoxes &b = boxes();
    const auto *rk = reinterpret_cast<const uint8_t *>(round_keys.constData());
    auto add_round_key = [&](int round) {
        for (int i = 0; i < 16; ++i)
            s[i] ^= rk[round * 16 + i];
    };
    auto inv_shift_sub = [&]() {
        Block t;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                t[r + 4 * ((c + r) % 4)] = b.rsbox[s[r + 4 * c]];
        s = t;
    };
    add_round_key(m_nr);
    for (int round = m_nr - 1; round > 0; --round) {
        inv_shift_sub();
        // The round key comes off before the columns are unmixed, since enciphering mixed first
        // and added the key afterwards.
        add_round_key(round);
        for (int c = 0; c < 4; ++c) {
            uint8_t *col = &s[4 * c];
            const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
            col[0] = gf_mul(a0, 14) ^ gf_mul(a1, 11) ^ gf_mul(a2, 13) ^ gf_mul(a3, 9);
            col[1] = gf_mul(a0, 9) ^ gf_mul(a1, 14) ^ gf_mul(a2, 11) ^ gf_mul(a3, 13);
            col[2] = gf_mul(a0, 13) ^ gf_mul(a1, 9) ^ gf_mul(a2, 14) ^ gf_mul(a3, 11);
            col[3] = gf_mul(a0, 11) ^ gf_mul(a1, 13) ^ gf_mul(a2, 9) ^ gf_mul(a3, 14);
        }
    }
    inv_shift_sub();
    add_round_key(0);
}

QByteArray QAESEncryption::padding_for(int length) const
{
    // The outer remainder turns a full 16 into 0: length 20 gives 12, length 32 gives 0. ZERO then
    // adds nothing, while PKCS7 and ISO add a whole block.
    const int p = (m_blockLen - length % m_blockLen) % m_blockLen;
    switch (m_padding) {
    case ZERO:
        return QByteArray(p, '\0');
    case PKCS7: {
        const int n = p == 0 ? m_blockLen : p;
        return QByteArray(n, static_cast<char>(n));
    }
    case ISO:
    default: {
        // A text of whole blocks gets a whole padding block, so that removal never eats the text's own bytes.
        const int n = p == 0 ? m_blockLen : p;
        QByteArray pad(n, '\0');
        pad[0] = static_cast<char>(0x80);
        return pad;
    }
    }
}

// The padded text is a whole number of blocks, so each 16-byte copy in the loop stays inside both
// arrays.
QByteArray QAESEncryption::encode(const QByteArray &plain, const QByteArray &key, const QByteArray &iv)
{
    if (!arguments_ok(key, iv))
        return QByteArray();
    const QByteArray round_keys = expand_key(key);
    const QByteArray padded = plain + padding_for(plain.size());
    QByteArray out(padded.size(), '\0');
    Block chain{};
    if (m_mode != ECB)
        std::memcpy(chain.data(), iv.constData(), 16);
    for (int off = 0; off < padded.size(); off += m_blockLen) {
        Block in;
        std::memcpy(in.data(), padded.constData() + off, 16);
        Block result;
        switch (m_mode) {
        case ECB:
            result = in;
            cipher_block(round_keys, result);
            break;
        case CBC:
            for (int i = 0; i < 16; ++i)
                result[i] = in[i] ^ chain[i];
            cipher_block(round_keys, result);
            // The next block is mixed with this cipher block; the first one is mixed with the IV.
            chain = result;
            break;
        case CFB:
            cipher_block(round_keys, chain);
            for (int i = 0; i < 16; ++i)
                result[i] = in[i] ^ chain[i];
            chain = result;
            break;
        case OFB:
        default:
            // The chain is enciphered again and again without taking in any text, so decode() gets
            // the same key stream from the same steps.
            cipher_block(round_keys, chain);
            for (int i = 0; i < 16; ++i)
                result[i] = in[i] ^ chain[i];
            break;
        }
        std::memcpy(out.data() + off, result.data(), 16);
    }
    return out;
}

QByteArray QAESEncryption::decode(const QByteArray &cipher, const QByteArray &key, const QByteArray &iv)
{
    if (!arguments_ok(key, iv))
        return QByteArray();
    if (cipher.size() % m_blockLen != 0)
        return QByteArray(); // cannot come from encode
    const QByteArray round_keys = expand_key(key);
    QByteArray out(cipher.size(), '\0');
    Block chain{};
    if (m_mode != ECB)
        std::memcpy(chain.data(), iv.constData(), 16);
    for (int off = 0; off < cipher.size(); off += m_blockLen) {
        Block in;
        std::memcpy(in.data(), cipher.constData() + off, 16);
        Block result;
        switch (m_mode) {
        case ECB:
            result = in;
            inv_cipher_block(round_keys, result);
            break;
        case CBC:
            result = in;
            inv_cipher_block(round_keys, result);
            for (int i = 0; i < 16; ++i)
                result[i] ^= chain[i];
            // The next block needs the cipher text of this one, not the deciphered result, hence
            // the untouched copy in `in`.
            chain = in;
            break;
        case CFB:
            cipher_block(round_keys, chain);
            for (int i = 0; i < 16; ++i)
                result[i] = in[i] ^ chain[i];
            chain = in;
            break;
        case OFB:
        default:
            cipher_block(round_keys, chain);
            for (int i = 0; i < 16; ++i)
                result[i] = in[i] ^ chain[i];
            break;
        }
        std::memcpy(out.data() + off, result.data(), 16);
    }
    return out;
}

// Takes off what padding_for() added, by the padding this object was built with. For PKCS7 and
// ISO, data without a recognisable end mark comes back unchanged.
QByteArray QAESEncryption::removePadding(const QByteArray &plain) const
{
    if (plain.isEmpty())
        return plain;
    switch (m_padding) {
    case ZERO: {
        // Zero bytes of the text's own cannot be told from the padding, so the whole run at the
        // end goes.
        int end = plain.size();
        while (end > 0 && plain.at(end - 1) == '\0')
            --end;
        return plain.left(end);
    }
    case PKCS7: {
        // The last byte is the count to cut: 0x0C at the end of 16 bytes leaves 4. Bytes from 0x80
        // up turn negative here and so are not taken as a count.
        const int v = static_cast<signed char>(plain.at(plain.size() - 1));
        if (v >= 1 && v <= plain.size())
            return plain.left(plain.size() - v);
        return plain;
    }
    case ISO:
    default: {
        int last = plain.size() - 1;
        while (last >= 0 && plain.at(last) == '\0')
            --last;
        // Without the cast a signed char holding 0x80 would compare as -128 and the mark would not
        // be found.
        if (last >= 0 && static_cast<uint8_t>(plain.at(last)) == 0x80)
            return plain.left(last);
        return plain;
    }
    }
}
