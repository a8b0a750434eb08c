#include "core/userloginparamscoder.h"

#include "core/qaesencryption.h"

#include <QCryptographicHash>
#include <QSettings>

namespace {
const char default_key[] = "kestor-key-salt"; // 15 characters
const char default_iv[] = "tandor-KX-salt";   // 14 characters
} // namespace

QString UserLoginParamsCoder::default_key_phrase() { return QString::fromLatin1(default_key); }
QString UserLoginParamsCoder::default_iv_phrase() { return QString::fromLatin1(default_iv); }
const char *UserLoginParamsCoder::settings_group() { return "coder"; }
const char *UserLoginParamsCoder::key_phrase_key() { return "key_phrase"; }
const char *UserLoginParamsCoder::iv_phrase_key() { return "iv_phrase"; }

UserLoginParamsCoder::UserLoginParamsCoder()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(settings_group()));
    m_key_phrase = settings.value(QLatin1String(key_phrase_key()), default_key_phrase()).toString();
    m_iv_phrase = settings.value(QLatin1String(iv_phrase_key()), default_iv_phrase()).toString();
    if (m_key_phrase.isEmpty())
        m_key_phrase = default_key_phrase();
    if (m_iv_phrase.isEmpty())
        m_iv_phrase = default_iv_phrase();
}

UserLoginParamsCoder::UserLoginParamsCoder(const QString &key_phrase, const QString &iv_phrase)
    : m_key_phrase(key_phrase), m_iv_phrase(iv_phrase)
{
}

QByteArray UserLoginParamsCoder::key() const
{
    return QCryptographicHash::hash(m_key_phrase.toLocal8Bit(), QCryptographicHash::Sha256);
}

QByteArray UserLoginParamsCoder::iv() const
{
    return QCryptographicHash::hash(m_iv_phrase.toLocal8Bit(), QCryptographicHash::Md5);
}

QByteArray UserLoginParamsCoder::encode(const QString &text) const
{
    if (text.isEmpty())
        return QByteArray();
    QAESEncryption aes(QAESEncryption::AES_256, QAESEncryption::CBC, QAESEncryption::ISO);
    return aes.encode(text.toLocal8Bit(), key(), iv());
}

QString UserLoginParamsCoder::decode(const QByteArray &cipher) const
{
    if (cipher.isEmpty())
        return QString();
    QAESEncryption aes(QAESEncryption::AES_256, QAESEncryption::CBC, QAESEncryption::ISO);
    QByteArray plain = aes.removePadding(aes.decode(cipher, key(), iv()));
    const int zero = plain.indexOf('\0');
    if (zero >= 0)
        plain.truncate(zero);
    return QString::fromUtf8(plain);
}
