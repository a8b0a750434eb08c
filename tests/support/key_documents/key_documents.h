#pragma once

// Device-key documents as the maker's key server issues them, made with an RSA-2048 pair of the test's own (never
// a real key), and key files holding them.
//
//   KeyDocuments docs;                                  // new key pair
//   docs.install_verification_key();                    // the program now trusts this pair
//   QByteArray doc = docs.v3_document({{123, QByteArray::fromHex("a1b2")}});
//   KeyDocuments::write_key_file(dir + "/a.db", {{123, doc}});

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <memory>

class KeyDocuments
{
public:
    KeyDocuments();
    ~KeyDocuments();
    KeyDocuments(const KeyDocuments &) = delete;
    KeyDocuments &operator=(const KeyDocuments &) = delete;

    // The public half as PEM (SubjectPublicKeyInfo).
    QByteArray public_pem() const;
    // Stores the public half as the program's verification key (settings group "servers").
    void install_verification_key() const;

    // The body bytes followed by the hex signature over them (with `separator` between).
    QByteArray signed_document(const QByteArray &body, const QByteArray &separator = "\n") const;
    QByteArray signed_document(const QJsonObject &body) const;

    // Data key, IV and "data_key" (the wrapped key field and Base64 IV, encrypted with the private half).
    QByteArray aes_key() const { return key; }
    QByteArray aes_iv() const { return iv; }
    QString wrapped_data_key() const;
    // A "data_key" whose unwrapped block is exactly `block` (for malformed data keys).
    QString wrap_block(const QByteArray &block) const;
    // Base64 of the AES-256-CBC ciphertext of a raw device key.
    QString encrypted_key(const QByteArray &raw_key) const;

    // Version 3 body/document: one device whose "modem_id" maps each decimal id to its encrypted key.
    QJsonObject v3_body(const QMap<quint32, QByteArray> &keys) const;
    QByteArray v3_document(const QMap<quint32, QByteArray> &keys) const;

    // Writes a key file (table "lics") with the documents under their modem ids; replaces an existing file.
    static bool write_key_file(const QString &path, const QMap<quint32, QByteArray> &documents);

private:
    struct Pair;
    std::unique_ptr<Pair> pair;
    QByteArray key;
    QByteArray iv;
};
