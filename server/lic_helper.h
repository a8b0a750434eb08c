#pragma once

// Reader of one device-key document: a JSON body signed with the maker's RSA key (SHA-256, PKCS#1 v1.5), followed
// by the signature as hexadecimal text. Versions 2 and 3 carry the device keys AES-256-CBC encrypted under one data
// key, which is itself wrapped with the private half of the verification key.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

class lic_helper
{
public:
    // The verification key is the configured one (settings group "servers") unless a PEM text is given.
    explicit lic_helper(const QByteArray &document);
    lic_helper(const QByteArray &document, const QByteArray &verification_key_pem);

    // The decoded document; throws lic_read_error when it is rejected.
    QMap<QString, QVariant> read_lic();

    bool EVP_verify(const QByteArray &data, const QByteArray &signature) const;
    // The block unwrapped with the verification key; empty on any failure.
    QByteArray RSA_dec(const QByteArray &block) const;
    // AES-256-CBC with PKCS#7 padding; empty on failure. The key needs 32 bytes and the IV 16.
    static QByteArray AES_dec(const QByteArray &data, const QByteArray &key, const QByteArray &iv);

private:
    QVariantMap decode_modem_ids(const QVariantMap &ids, int version, const QByteArray &key,
                                 const QByteArray &iv) const;

    QByteArray public_key_pem;
    QByteArray document;
};
