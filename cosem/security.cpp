/*
 * Builds authentication digests, AES key wrapping and random bytes on OpenSSL. The digest and both
 * key wrap directions run through aesEcb, which sets up a fresh cipher context for each call, so
 * no state lasts between calls. aesKeyUnwrap undoes the steps of aesKeyWrap in reverse and then
 * checks the recovered prefix. The public functions return a result code and hand the data back
 * through their last argument.
 */
#include "cosem/security.h"

#include "cosem/errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace cosem {

namespace {

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// The null result for other sizes doubles as the KEK size check in aesKeyWrap and aesKeyUnwrap.
const EVP_CIPHER *ecbFor(size_t keySize)
{
    switch (keySize) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    case 32:
        return EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

// Raw AES-ECB over whole blocks, no padding.
bool aesEcb(const Bytes &key, bool encrypt, const uint8_t *in, size_t size, uint8_t *out)
{
    const EVP_CIPHER *cipher = ecbFor(key.size());
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx || size % 16 != 0)
        return false;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1)
        return false;
    // With padding on, encryption would add a whole block and write 32 bytes into the 16-byte
    // buffers of the key wrap.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int len = 0, fin = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &len, in, int(size)) != 1)
        return false;
    if (EVP_CipherFinal_ex(ctx.get(), out + len, &fin) != 1)
        return false;
    return size_t(len + fin) == size;
}

} // namespace

int highLevelAuthenticationDigest(const Bytes &secret, const Bytes &data, Bytes &out)
{
    if (secret.size() > 16)
        return InvalidParameter;
    Bytes key(secret);
    key.resize(16, 0);
    Bytes padded(data);
    // Rounds up to whole blocks: 17 bytes give (17 + 15) / 16 * 16 = 32, 16 stay 16, and empty
    // data becomes one zero block.
    padded.resize(padded.empty() ? 16 : (padded.size() + 15) / 16 * 16, 0);
    out.assign(padded.size(), 0);
    const bool ok = aesEcb(key, true, padded.data(), padded.size(), out.data());
    // Done before the result is looked at, so the padded copy of the secret is wiped on failure
    // too.
    OPENSSL_cleanse(key.data(), key.size());
    return ok ? Ok : CryptoFailure;
}

int aesKeyWrap(const Bytes &kek, const Bytes &key, Bytes &wrapped)
{
    if (!ecbFor(kek.size()) || key.size() < 16 || key.size() % 8 != 0)
        return InvalidParameter;
    const size_t n = key.size() / 8;
    uint8_t a[8] = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};
    Bytes r(key);
    uint8_t block[16], enc[16];
    for (size_t j = 0; j <= 5; ++j) {
        for (size_t i = 1; i <= n; ++i) {
            std::copy(a, a + 8, block);
            std::copy(r.begin() + std::ptrdiff_t((i - 1) * 8), r.begin() + std::ptrdiff_t(i * 8), block + 8);
            if (!aesEcb(kek, true, block, 16, enc))
                return CryptoFailure;
            // Step number, running from 1 to 6n: a 16-byte key has n = 2, so j = 1, i = 1 gives 3.
            // It is XORed into a as a big-endian number, last byte first.
            uint64_t t = uint64_t(n * j + i);
            std::copy(enc, enc + 8, a);
            for (int k = 7; k >= 0; --k, t >>= 8)
                a[k] ^= uint8_t(t);
            std::copy(enc + 8, enc + 16, r.begin() + std::ptrdiff_t((i - 1) * 8));
        }
    }
    wrapped.assign(a, a + 8);
    append(wrapped, r);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(enc, sizeof enc);
    return Ok;
}

int aesKeyUnwrap(const Bytes &kek, const Bytes &wrapped, Bytes &key)
{
    if (!ecbFor(kek.size()) || wrapped.size() < 24 || wrapped.size() % 8 != 0)
        return InvalidParameter;
    const size_t n = wrapped.size() / 8 - 1;
    uint8_t a[8];
    std::copy(wrapped.begin(), wrapped.begin() + 8, a);
    Bytes r(wrapped.begin() + 8, wrapped.end());
    uint8_t block[16], dec[16];
    for (int j = 5; j >= 0; --j) {
        // The last step of the wrap is undone first; i is unsigned, so the loop must end at 0 and
        // not count below it.
        for (size_t i = n; i >= 1; --i) {
            uint64_t t = uint64_t(n * size_t(j) + i);
            std::copy(a, a + 8, block);
            for (int k = 7; k >= 0; --k, t >>= 8)
                block[k] ^= uint8_t(t);
            std::copy(r.begin() + std::ptrdiff_t((i - 1) * 8), r.begin() + std::ptrdiff_t(i * 8), block + 8);
            if (!aesEcb(kek, false, block, 16, dec))
                return CryptoFailure;
            std::copy(dec, dec + 8, a);
            std::copy(dec + 8, dec + 16, r.begin() + std::ptrdiff_t((i - 1) * 8));
        }
    }
    // key is assigned after this check, so a failed unwrap leaves the caller's key as it was.
    for (uint8_t b : a)
        if (b != 0xA6)
            return CryptoFailure;
    key = std::move(r);
    return Ok;
}

int randomBytes(size_t n, Bytes &out)
{
    out.assign(n, 0);
    if (n && RAND_bytes(out.data(), int(n)) != 1)
        return CryptoFailure;
    return Ok;
}

} // namespace cosem
