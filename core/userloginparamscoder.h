#pragma once
// Cipher of the passwords kept in the settings: AES-256-CBC under a key and an IV derived from two phrases. The
// phrases come from a random key made for each user at first use and kept in a file of its own that only the user
// can read ("password.key" in the configuration folder), so that the settings file alone reveals no password.
// Values written before that key existed were enciphered under the configured phrases (settings group "coder") or
// the built-in ones; they are still read, and enciphered under the user's key when they are written again.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSettings;

class UserLoginParamsCoder : public QObject
{
    Q_OBJECT
public:
    // The user's key (made when missing) and the former phrases for older values.
    UserLoginParamsCoder();
    // Only the given phrases, for the current and the older values alike.
    UserLoginParamsCoder(const QString &key_phrase, const QString &iv_phrase);

    // Under the user's key (or the given phrases).
    QByteArray encode(const QString &text) const;
    QString decode(const QByteArray &cipher) const;
    // Under the former phrases.
    QString decode_legacy(const QByteArray &cipher) const;

    // A stored password in the current group of `settings`: read under the key it was written with, written under
    // the user's key; the settings remember which values are written so (group "coder").
    QString read_stored(QSettings &settings, const QString &key) const;
    void write_stored(QSettings &settings, const QString &key, const QString &text) const;
    void remove_stored(QSettings &settings, const QString &key) const;
    // A stored password still under the former phrases is written again under the user's key, the same text.
    void reencipher_stored(QSettings &settings, const QString &key) const;

    // True when the user's key could be read or made; otherwise the former phrases serve for everything.
    bool has_user_key() const { return user_key; }
    // Where the user's key is kept.
    static QString key_file_path();

    static QString default_key_phrase();
    static QString default_iv_phrase();
    static const char *settings_group();
    static const char *key_phrase_key();
    static const char *iv_phrase_key();

private:
    static QByteArray key_of(const QString &phrase);
    static QByteArray iv_of(const QString &phrase);
    static QByteArray encode_with(const QString &text, const QString &key_phrase, const QString &iv_phrase);
    static QString decode_with(const QByteArray &cipher, const QString &key_phrase, const QString &iv_phrase);
    bool load_user_key();
    void mark_stored(QSettings &settings, const QString &key, bool under_user_key) const;
    bool is_marked(QSettings &settings, const QString &key) const;

    QString m_key_phrase;
    QString m_iv_phrase;
    QString m_legacy_key_phrase;
    QString m_legacy_iv_phrase;
    bool user_key = false;
};
