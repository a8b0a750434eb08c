#pragma once
// Security page: the meter's server system title and the transfer of new DLMS keys (block cipher key,
// authentication key, key-encrypting key), wrapped with the meter's current key-encrypting key. Key fields echo
// only while edited and are emptied after every transfer and on disconnect; key texts are never logged.

#include <QByteArray>
#include <QRegularExpression>
#include <QWidget>

class QLineEdit;
class QPushButton;

extern const char *const KEY_NAME_CURRENT_KEK;
extern const char *const KEY_NAME_NEW_BLOCK_CIPHER_KEY;
extern const char *const KEY_NAME_NEW_AUTHENTICATE_KEY;
extern const char *const KEY_NAME_NEW_KEK;

class SecuritySetupSettingsWgt : public QWidget
{
    Q_OBJECT
public:
    explicit SecuritySetupSettingsWgt(QWidget *parent = nullptr);

    QByteArray getBlockCipherKey() const;
    QByteArray getAutheticateKey() const;
    QByteArray getKEK() const;
    QByteArray getKEK_ForEncrypt() const;
    void set_server_system_title(const QByteArray &hex_text);
    QString server_system_title() const;
    void enable_widgets(bool on);
    // The key-transfer write: the settings tab enables it only for the high-level client, after an exchange.
    void enable_button_write(bool on);
    // Empties the four key fields.
    void clear_keys();
    // Fills the key fields from a key file (a JSON object); false when the file does not open or is no object.
    bool load_keys_from_file(const QString &path);

    static QByteArray hexToAscii(const QByteArray &hex);
    static void remove_last_0a(QByteArray &text);
    bool isHexByteArray(const QByteArray &text) const;

public slots:
    void btnWriteKekClicked();
    void load_kek_for_encrypt_from_file();

signals:
    void sgnWriteKeysClicked();

private:
    QLineEdit *system_title;
    QLineEdit *block_cipher_key;
    QLineEdit *authenticate_key;
    QLineEdit *kek;
    QLineEdit *kek_for_encrypt;
    QPushButton *btn_write;
    QPushButton *btn_load;
};
