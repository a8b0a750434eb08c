#pragma once
// AES block cipher (128-, 192- and 256-bit keys) in the modes ECB, CBC, CFB (128-bit feedback) and OFB, with three
// paddings. One object serves one call at a time.

#include <QByteArray>
#include <QObject>

#include <array>
#include <cstdint>

class QAESEncryption : public QObject
{
    Q_OBJECT
public:
    enum Aes { AES_128 = 0, AES_192 = 1, AES_256 = 2 };
    enum Mode { ECB = 0, CBC = 1, CFB = 2, OFB = 3 };
    enum Padding { ZERO = 0, PKCS7 = 1, ISO = 2 }; // ISO: the byte 0x80 followed by zero bytes

    QAESEncryption(Aes level, Mode mode, Padding padding = ISO, QObject *parent = nullptr);

    // Pads to whole 16-byte blocks and enciphers. Empty result when the key does not have the key length or, outside
    // ECB, the IV is not 16 bytes. With ISO padding a plain text of whole blocks gets a full padding block, so that
    // every plain text comes back unchanged.
    QByteArray encode(const QByteArray &plain, const QByteArray &key, const QByteArray &iv = QByteArray());
    // Deciphers; the padding stays in the result. Empty result for a wrong key or IV and for cipher text that is not
    // a whole number of blocks.
    QByteArray decode(const QByteArray &cipher, const QByteArray &key, const QByteArray &iv = QByteArray());
    QByteArray removePadding(const QByteArray &plain) const;

    int key_length() const { return m_keyLen; }

private:
    using Block = std::array<uint8_t, 16>;

    bool arguments_ok(const QByteArray &key, const QByteArray &iv) const;
    QByteArray expand_key(const QByteArray &key) const;
    void cipher_block(const QByteArray &round_keys, Block &state) const;
    void inv_cipher_block(const QByteArray &round_keys, Block &state) const;
    QByteArray padding_for(int length) const;

    static const int m_nb = 4;
    static const int m_blockLen = 16;
    Aes m_level;
    Mode m_mode;
    Padding m_padding;
    int m_nk;
    int m_keyLen;
    int m_nr;
};
