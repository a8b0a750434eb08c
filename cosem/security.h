#pragma once

#include "cosem/bytes.h"

namespace cosem {

// AES-128-ECB of `data` zero-padded to a multiple of 16 bytes, keyed by `secret` zero-padded to 16 bytes: the
// f(x) of high-level authentication. A secret longer than 16 bytes is InvalidParameter, never truncated.
int highLevelAuthenticationDigest(const Bytes &secret, const Bytes &data, Bytes &out);

// AES key wrap (RFC 3394, default IV A6A6A6A6A6A6A6A6). The KEK must be 16, 24 or 32 bytes; the key a multiple
// of 8 bytes, at least 16. Returns Ok, InvalidParameter or CryptoFailure.
int aesKeyWrap(const Bytes &kek, const Bytes &key, Bytes &wrapped);
// Inverse; an integrity check failure (wrong KEK or damaged data) is CryptoFailure.
int aesKeyUnwrap(const Bytes &kek, const Bytes &wrapped, Bytes &key);

// Bytes from the operating system's cryptographic random source.
int randomBytes(size_t n, Bytes &out);

} // namespace cosem
