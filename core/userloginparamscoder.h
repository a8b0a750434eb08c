#pragma once
// Cipher of the passwords kept in the settings: AES-256-CBC under a key and an IV derived from two configured
// phrases. The phrases are read from the settings (group "coder"); their defaults are the phrases the program has
// always used, so stored cipher texts stay readable.

#include <QByteArray>
#include <QObject>
#include <QString>

class UserLoginParamsCoder : public QObject
{
    Q_OBJECT
public:
    // Takes the configured phrases, or the defaults when none are configured.
    UserLoginParamsCoder();
    // Takes the given phrases.
    UserLoginParamsCoder(const QString &key_phrase, const QString &iv_phrase);

    QByteArray encode(const QString &text) const;
    QString decode(const QByteArray &cipher) const;

    static QString default_key_phrase();
    static QString default_iv_phrase();
    static const char *settings_group();
    static const char *key_phrase_key();
    static const char *iv_phrase_key();

private:
    QByteArray key() const;
    QByteArray iv() const;

    QString m_key_phrase;
    QString m_iv_phrase;
};
