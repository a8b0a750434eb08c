#include "support/key_documents/key_documents.h"

#include "core/common_definitions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sqlite3.h>

#include <stdexcept>

struct KeyDocuments::Pair
{
    EVP_PKEY *key = nullptr;
    ~Pair() { EVP_PKEY_free(key); }
};

KeyDocuments::KeyDocuments() : pair(std::make_unique<Pair>()), key(32, '\0'), iv(16, '\0')
{
    pair->key = EVP_RSA_gen(2048);
    if (!pair->key)
        throw std::runtime_error("RSA key generation failed");
    RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), key.size());
    RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), iv.size());
}

KeyDocuments::~KeyDocuments() = default;

QByteArray KeyDocuments::public_pem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, pair->key);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

void KeyDocuments::install_verification_key() const
{
    QSettings settings;
    settings.beginGroup(kestor_settings_keys::servers_group);
    settings.setValue(kestor_settings_keys::license_verification_key_key, QString::fromLatin1(public_pem()));
    settings.sync();
}

QByteArray KeyDocuments::signed_document(const QByteArray &body, const QByteArray &separator) const
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray signature;
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, pair->key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(body.constData()),
                       size_t(body.size())) == 1) {
        signature.resize(int(length));
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(body.constData()), size_t(body.size()));
        signature.truncate(int(length));
    }
    EVP_MD_CTX_free(ctx);
    return body + separator + signature.toHex();
}

QByteArray KeyDocuments::signed_document(const QJsonObject &body) const
{
    return signed_document(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QString KeyDocuments::wrap_block(const QByteArray &block) const
{
    // PKCS#1 v1.5 block type 1 with the private half: what a public-key decryption recovers.
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(pair->key, nullptr);
    QByteArray out(EVP_PKEY_get_size(pair->key), '\0');
    size_t length = size_t(out.size());
    if (EVP_PKEY_sign_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char *>(out.data()), &length,
                      reinterpret_cast<const unsigned char *>(block.constData()), size_t(block.size())) != 1)
        length = 0;
    EVP_PKEY_CTX_free(ctx);
    out.truncate(int(length));
    return QString::fromLatin1(out.toBase64());
}

QString KeyDocuments::wrapped_data_key() const
{
    return wrap_block(key + QByteArray(8, 'x') + iv.toBase64());
}

QString KeyDocuments::encrypted_key(const QByteArray &raw_key) const
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray out(raw_key.size() + 32, '\0');
    int length = 0;
    int tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(iv.constData()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &length,
                      reinterpret_cast<const unsigned char *>(raw_key.constData()), raw_key.size());
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + length, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(length + tail);
    return QString::fromLatin1(out.toBase64());
}

QJsonObject KeyDocuments::v3_body(const QMap<quint32, QByteArray> &keys) const
{
    QJsonObject ids;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        ids.insert(QString::number(it.key()), encrypted_key(it.value()));
    QJsonObject device;
    device.insert(QStringLiteral("modem_id"), ids);
    device.insert(QStringLiteral("type"), QStringLiteral("display"));
    QJsonObject body;
    body.insert(QStringLiteral("version"), 3);
    body.insert(QStringLiteral("data_key"), wrapped_data_key());
    body.insert(QStringLiteral("devices"), QJsonArray{device});
    return body;
}

QByteArray KeyDocuments::v3_document(const QMap<quint32, QByteArray> &keys) const
{
    return signed_document(v3_body(keys));
}

bool KeyDocuments::write_key_file(const QString &path, const QMap<quint32, QByteArray> &documents)
{
    QFile::remove(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db,
                           "CREATE TABLE \"lics\" (\"modem_id\" INTEGER NOT NULL UNIQUE, \"lic\" BLOB NOT NULL, "
                           "PRIMARY KEY(\"modem_id\"))",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    for (auto it = documents.cbegin(); ok && it != documents.cend(); ++it) {
        sqlite3_stmt *statement = nullptr;
        ok =
            sqlite3_prepare_v2(db, "INSERT INTO lics (modem_id, lic) VALUES (?, ?)", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_bind_int64(statement, 1, sqlite3_int64(it.key())) == SQLITE_OK &&
            sqlite3_bind_blob(statement, 2, it.value().constData(), it.value().size(), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return ok;
}
