/*
 * Checks, parses and decrypts one signed key document. read_lic drives the work: it splits the
 * text at its last closing brace, has EVP_verify check the signature over the body, and only then
 * parses the JSON. For versions 2 and 3 it unwraps the data key with RSA_dec and hands key and IV
 * to decode_modem_ids, which decrypts each value through AES_dec. One PEM text serves both the
 * signature check and the unwrapping, and is parsed anew for each. The helpers report failure
 * through their return values; read_lic turns it into an exception.
 */
#include "server/lic_helper.h"

#include "core/common_definitions.h"
#include "server/lic_worker.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

// Lets unique_ptr release a key through OpenSSL, so the early returns below need no cleanup of
// their own.
struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The public key of a NUL-terminated PEM text (SubjectPublicKeyInfo); null when it cannot be read.
Pkey createRSA(const QByteArray &pem)
{
    if (pem.isEmpty())
        return nullptr;
    // The BIO reads the bytes of pem in place, so it must be freed while pem still exists.
    BIO *bio = BIO_new_mem_buf(pem.constData(), pem.size());
    if (!bio)
        return nullptr;
    Pkey key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    // A readable key of another type is refused, because public_decrypt goes on to set RSA padding
    // on it.
    if (key && EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA)
        return nullptr;
    return key;
}

// Recovers what the private half padded and encrypted (PKCS#1 v1.5, block type 1). Returns the plaintext length,
// 0 when the key cannot be read, negative on a decryption error.
int public_decrypt(const unsigned char *in, int length, const QByteArray &pem, QByteArray &out)
{
    Pkey key = createRSA(pem);
    if (!key)
        return 0;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key.get(), nullptr);
    if (!ctx)
        return -1;
    int result = -1;
    // out_length goes in as the capacity of out and comes back as the recovered length. A 2048-bit
    // key gives 256 bytes of room, of which the padding leaves at most 245 for data.
    size_t out_length = size_t(EVP_PKEY_get_size(key.get()));
    out.resize(int(out_length));
    if (EVP_PKEY_verify_recover_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_verify_recover(ctx, reinterpret_cast<unsigned char *>(out.data()), &out_length, in, size_t(length)) ==
            1)
        result = int(out_length);
    EVP_PKEY_CTX_free(ctx);
    return result;
}

// AES-256-CBC with the library's default (PKCS#7) padding. Returns the plaintext length, 0 when any step fails.
int aes_decrypt(const unsigned char *in, int length, const unsigned char *key, const unsigned char *iv,
                unsigned char *out)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return 0;
    int total = 0;
    int part = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv) == 1 &&
              EVP_DecryptUpdate(ctx, out, &part, in, length) == 1;
    if (ok) {
        total = part;
        // Update holds back the last block until Final has checked its padding. For 20 bytes of
        // plaintext in 32 of ciphertext, Update writes 16, Final adds 4 and total is 20. Wrong
        // padding, or a length that is no multiple of 16, fails here and the whole result counts
        // as 0.
        ok = EVP_DecryptFinal_ex(ctx, out + total, &part) == 1;
        total += part;
    }
    EVP_CIPHER_CTX_free(ctx);
    return ok ? total : 0;
}

bool verify_it(const char *data, size_t length, const char *signature, size_t signature_length, EVP_PKEY *key)
{
    if (!data || !length || !signature || !signature_length || !key)
        return false;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!ctx)
        return false;
    // Final gives 0 for a mismatch and may give a negative value for other errors, so each step is
    // compared with 1 instead of being tested for non-zero.
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerifyUpdate(ctx, data, length) == 1 &&
        EVP_DigestVerifyFinal(ctx, reinterpret_cast<const unsigned char *>(signature), signature_length) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

} // namespace

lic_helper::lic_helper(const QByteArray &document) : lic_helper(document, license_verification_key()) {}

// An unreadable PEM text is not noticed here; it shows later as a false EVP_verify or an empty
// RSA_dec.
lic_helper::lic_helper(const QByteArray &document_, const QByteArray &verification_key_pem)
    : public_key_pem(verification_key_pem), document(document_)
{
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

bool lic_helper::EVP_verify(const QByteArray &data, const QByteArray &signature) const
{
    Pkey key = createRSA(public_key_pem);
    if (!key)
        return false;
    return verify_it(data.constData(), size_t(data.size()), signature.constData(), size_t(signature.size()), key.get());
}

QByteArray lic_helper::RSA_dec(const QByteArray &block) const
{
    QByteArray out;
    const int length =
        public_decrypt(reinterpret_cast<const unsigned char *>(block.constData()), block.size(), public_key_pem, out);
    if (length <= 0)
        return {};
    out.truncate(length);
    return out;
}

QByteArray lic_helper::AES_dec(const QByteArray &data, const QByteArray &key, const QByteArray &iv)
{
    if (data.isEmpty() || key.size() < 32 || iv.size() < 16)
        return {};
    // Decryption may need up to one block of room beyond the input length, hence the 16 spare
    // bytes; truncate() then cuts the buffer to the real plaintext.
    QByteArray out(data.size() + 16, '\0');
    const int length = aes_decrypt(reinterpret_cast<const unsigned char *>(data.constData()), data.size(),
                                   reinterpret_cast<const unsigned char *>(key.constData()),
                                   reinterpret_cast<const unsigned char *>(iv.constData()),
                                   reinterpret_cast<unsigned char *>(out.data()));
    if (length <= 0)
        return {};
    out.truncate(length);
    return out;
}

// Returns the ids with their Base64 values decrypted to hex text. Version 3 writes ids in decimal,
// so "255" becomes "ff", the form get_key looks up; version 2 ids are kept as they stand. An id
// that is not a number becomes "0", and a value that fails to decrypt stays in the map as empty
// text.
QVariantMap lic_helper::decode_modem_ids(const QVariantMap &ids, int version, const QByteArray &key,
                                         const QByteArray &iv) const
{
    QVariantMap decoded;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        QString id = it.key();
        if (version == 3) {
            bool ok = false;
            const uint value = id.toUInt(&ok, 10);
            id = QString::number(ok ? value : 0u, 16);
        }
        const QByteArray cipher = QByteArray::fromBase64(it.value().toString().toLatin1());
        decoded.insert(id, QString::fromLatin1(AES_dec(cipher, key, iv).toHex()));
    }
    return decoded;
}

QMap<QString, QVariant> lic_helper::read_lic()
{
    // The signature covers everything up to and including the last brace, so body must keep its
    // exact bytes. Without a brace the body is empty, which verify_it refuses.
    const int brace = document.lastIndexOf('}');
    const QByteArray body = brace >= 0 ? document.left(brace + 1) : QByteArray();
    QByteArray trailer = brace >= 0 ? document.mid(brace + 1) : document;
    const int nul = trailer.indexOf('\0');
    if (nul >= 0)
        trailer.truncate(nul);
    const QString sign = QString::fromLatin1(trailer).simplified();
    const QByteArray signature = QByteArray::fromHex(sign.toLatin1());

    // This must come before parsing, so that no field of an unverified body is ever used.
    if (!EVP_verify(body, signature))
        throw lic_read_error();

    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw lic_read_error();
    QVariantMap map = json.isObject() ? json.object().toVariantMap() : QVariantMap();
    // Replaces a "sign" member of the body, if there is one, with the text found after it.
    map.insert(QStringLiteral("sign"), sign);

    // A missing version counts as 1. Such documents are returned with their modem ids undecoded.
    const QVariant version_value = map.value(QStringLiteral("version"), 1);
    const int version = version_value.toInt();
    if (version != 2 && version != 3)
        return map;

    // The result is an empty map, not an exception; LIC_Worker then rejects it for having no
    // "devices".
    if (!map.contains(QStringLiteral("data_key")))
        return {};
    const QByteArray block =
        RSA_dec(QByteArray::fromBase64(map.value(QStringLiteral("data_key")).toString().toLatin1()));
    // The key field is 40 bytes, of which the cipher takes the first 32; the Base64 IV follows it. A data key
    // that cannot hold both would decrypt nothing trustworthy, so the document is refused as a whole.
    const QByteArray key = block.left(40);
    // A 16-byte IV takes 24 Base64 characters, so a complete block has 40 + 24 = 64 bytes.
    const QByteArray iv = QByteArray::fromBase64(block.mid(40));
    if (block.size() <= 40 || iv.size() != 16)
        throw lic_read_error();

    // An empty result is not inserted: the mere presence of a top-level "modem_id" makes get_key
    // consider the first device only.
    const QVariantMap top_ids = decode_modem_ids(map.value(QStringLiteral("modem_id")).toMap(), version, key, iv);
    if (!top_ids.isEmpty())
        map.insert(QStringLiteral("modem_id"), top_ids);

    if (map.contains(QStringLiteral("devices"))) {
        QVariantList devices;
        const QVariantList source = map.value(QStringLiteral("devices")).toList();
        for (const QVariant &element : source) {
            QVariantMap device = element.toMap();
            device.insert(QStringLiteral("modem_id"),
                          decode_modem_ids(device.value(QStringLiteral("modem_id")).toMap(), version, key, iv));
            devices.append(device);
        }
        map.insert(QStringLiteral("devices"), devices);
    }
    return map;
}
