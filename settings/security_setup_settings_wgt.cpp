/*
 * Collects DLMS keys as hex text, from typing or from a JSON key file, and checks their form
 * before announcing a write. The write button runs the check over the four key fields and then
 * emits sgnWriteKeysClicked; the receiver fetches the keys through the getters, so the fields
 * themselves are the shared state. The getters return the hex digits as text, not decoded key
 * bytes. The server title takes the opposite path: it arrives as hex and is shown as decoded
 * characters.
 */
#include "settings/security_setup_settings_wgt.h"

#include "core/message_boxes.h"
#include "settings/settings_page_helpers.h"

#include <QFile>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCodec>
#include <QVBoxLayout>

// The header's extern declarations give these constants external linkage; without that include, a
// const pointer at namespace scope would be local to this file.
const char *const KEY_NAME_CURRENT_KEK = "current_kek";
const char *const KEY_NAME_NEW_BLOCK_CIPHER_KEY = "new_block_cipher_key";
const char *const KEY_NAME_NEW_AUTHENTICATE_KEY = "new_authenticate_key";
const char *const KEY_NAME_NEW_KEK = "new_kek";

namespace {

QByteArray local8(const QString &text)
{
    // codecForLocale() may give no codec, hence the fallback to Qt's own local conversion.
    QTextCodec *codec = QTextCodec::codecForLocale();
    return codec ? codec->fromUnicode(text) : text.toLocal8Bit();
}

QLineEdit *key_edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMinimumWidth(300);
    e->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    return e;
}

// Text up to the first zero byte, one Latin-1 character per byte.
QString latin1_to_zero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

} // namespace

SecuritySetupSettingsWgt::SecuritySetupSettingsWgt(QWidget *parent) : QWidget(parent)
{
    system_title = new QLineEdit(this);
    system_title->setObjectName(QStringLiteral("system_title"));
    system_title->setReadOnly(true);
    system_title->setMinimumWidth(300);
    block_cipher_key = key_edit(this, "block_cipher_key");
    authenticate_key = key_edit(this, "authenticate_key");
    kek = key_edit(this, "kek");
    kek_for_encrypt = key_edit(this, "kek_for_encrypt");
    btn_write = new QPushButton(tr("Записать"), this);
    btn_write->setObjectName(QStringLiteral("btn_write"));
    btn_load = new QPushButton(tr("Загрузить из файла"), this);
    btn_load->setObjectName(QStringLiteral("btn_load"));

    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    g->addWidget(settings_ui::title_label(tr("Настройка шифрования"), this), 0, 0);
    const QString labels[5] = {tr("Название сервера"), QStringLiteral("Block Cipher Key"),
                               QStringLiteral("Authenticate Key"), QStringLiteral("KEK"),
                               tr("KEK для записи ключей в ПУ")};
    // Paired with labels by index, so both arrays must keep the same order. Row 0 belongs to the
    // title, hence r + 1.
    QLineEdit *edits[5] = {system_title, block_cipher_key, authenticate_key, kek, kek_for_encrypt};
    for (int r = 0; r < 5; ++r) {
        g->addWidget(new QLabel(labels[r], this), r + 1, 0);
        g->addWidget(edits[r], r + 1, 1, 1, 2);
    }
    g->addWidget(btn_load, 6, 1);
    g->addWidget(btn_write, 6, 2);
    g->setColumnStretch(4, 1);
    v->addLayout(g);
    v->addStretch();

    connect(btn_write, &QPushButton::clicked, this, &SecuritySetupSettingsWgt::btnWriteKekClicked);
    connect(btn_load, &QPushButton::clicked, this, &SecuritySetupSettingsWgt::load_kek_for_encrypt_from_file);
}

QByteArray SecuritySetupSettingsWgt::getBlockCipherKey() const
{
    // Returns the field as it stands, with no check of its own; the hex check happens in
    // btnWriteKekClicked().
    return local8(block_cipher_key->text());
}
QByteArray SecuritySetupSettingsWgt::getAutheticateKey() const
{
    return local8(authenticate_key->text());
}
QByteArray SecuritySetupSettingsWgt::getKEK() const
{
    return local8(kek->text());
}
QByteArray SecuritySetupSettingsWgt::getKEK_ForEncrypt() const
{
    return local8(kek_for_encrypt->text());
}

void SecuritySetupSettingsWgt::set_server_system_title(const QByteArray &hex_text)
{
    QByteArray text = hex_text;
    // Spaces must go first because hexToAscii() walks in fixed pairs. "4B 45 00 53" becomes
    // "4B450053", then four bytes, and the title shows "KE" because the text ends at the zero
    // byte.
    text.replace(' ', QByteArray());
    system_title->setText(latin1_to_zero(hexToAscii(text)));
}

QString SecuritySetupSettingsWgt::server_system_title() const
{
    return system_title->text();
}

void SecuritySetupSettingsWgt::enable_widgets(bool on)
{
    // Covers the three new keys. The field for the wrapping key and both buttons keep their state;
    // the write button has its own switch.
    authenticate_key->setEnabled(on);
    block_cipher_key->setEnabled(on);
    kek->setEnabled(on);
}

void SecuritySetupSettingsWgt::enable_button_write(bool on)
{
    btn_write->setEnabled(on);
}

void SecuritySetupSettingsWgt::clear_keys()
{
    for (QLineEdit *e : {block_cipher_key, authenticate_key, kek, kek_for_encrypt})
        e->clear();
}

QByteArray SecuritySetupSettingsWgt::hexToAscii(const QByteArray &hex)
{
    QByteArray out;
    // A last digit without a partner is ignored, and a pair that doesn't parse as hex is skipped,
    // so the result can be shorter than half the input: "41zz42" gives "AB".
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        bool ok = false;
        const int byte = hex.mid(i, 2).toInt(&ok, 16);
        if (ok)
            out.append(char(byte));
    }
    return out;
}

void SecuritySetupSettingsWgt::remove_last_0a(QByteArray &text)
{
    // Removes at most one line feed, and only from a text longer than 32 bytes: 32 digits plus a
    // line feed come back as 32, while a text of exactly 32 bytes is left alone.
    if (text.size() > 32 && text.endsWith('\n'))
        text.chop(1);
}

bool SecuritySetupSettingsWgt::isHexByteArray(const QByteArray &text) const
{
    // Digits must come in whole pairs, at least one, so "ABC" and an empty text fail. Being
    // static, the pattern is built once.
    static const QRegularExpression pattern(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
    return pattern.match(latin1_to_zero(text)).hasMatch();
}

void SecuritySetupSettingsWgt::btnWriteKekClicked()
{
    // Every key field loses a trailing line feed (a key pasted from a file) before it is checked.
    const struct
    {
        QLineEdit *edit;
        QString name;
    } fields[] = {{kek, QStringLiteral("KEK")},
                  {authenticate_key, QStringLiteral("Authenticate Key")},
                  {block_cipher_key, QStringLiteral("Block Cipher Key")},
                  {kek_for_encrypt, tr("KEK для записи ключей в ПУ")}};
    for (const auto &f : fields) {
        QByteArray text = local8(f.edit->text());
        remove_last_0a(text);
        // The trimmed text goes back into the field because the receiver of the signal reads the
        // fields, not this local copy.
        f.edit->setText(QString::fromLocal8Bit(text));
        // An empty field passes, so the receiver must expect empty keys. The first bad field ends
        // the check with a message and no signal; the fields after it are neither trimmed nor
        // checked.
        if (!text.isEmpty() && !isHexByteArray(text)) {
            MessageBoxes::critical(this, tr("Ошибка"),
                                   tr("Строка в %1 не соответствует строке байт.").arg(f.name));
            return;
        }
    }
    emit sgnWriteKeysClicked();
}

void SecuritySetupSettingsWgt::load_kek_for_encrypt_from_file()
{
    const QString path =
        MessageBoxes::open_file_name(nullptr, tr("KEK для шифрования"), QString(), QStringLiteral("*.key"));
    // An empty path leaves the fields untouched.
    if (!path.isEmpty())
        load_keys_from_file(path);
}

bool SecuritySetupSettingsWgt::load_keys_from_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // Text that is no valid JSON gives a null document and also ends here. Both early returns come
    // before any field is changed.
    if (!doc.isObject())
        return false;
    const QVariantMap map = doc.object().toVariantMap();
    // Mind the two KEKs: "current_kek" fills the wrapping field kek_for_encrypt, while "new_kek"
    // fills kek, the key to be transferred.
    const struct
    {
        const char *key;
        QLineEdit *edit;
    } targets[] = {{KEY_NAME_CURRENT_KEK, kek_for_encrypt},
                   {KEY_NAME_NEW_AUTHENTICATE_KEY, authenticate_key},
                   {KEY_NAME_NEW_BLOCK_CIPHER_KEY, block_cipher_key},
                   {KEY_NAME_NEW_KEK, kek}};
    for (const auto &t : targets) {
        const auto it = map.find(QLatin1String(t.key));
        // A name absent from the file leaves its field as it was, so a file with just "new_kek"
        // replaces one key and keeps the other three. The form of the values is not checked until
        // the write.
        if (it != map.end())
            t.edit->setText(latin1_to_zero(it->toByteArray()));
    }
    return true;
}
