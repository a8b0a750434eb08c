/*
 * Enciphers and deciphers passwords in the settings with a key file made for each user, falling
 * back to the former phrases when that file cannot be used. The constructor loads both phrase
 * pairs and settles which one encode uses. A list in the settings names the values written under
 * the user's key, and read_stored chooses the phrases by it. A value and its entry in that list
 * must therefore change together, which is what write_stored and remove_stored do.
 */
#include "core/userloginparamscoder.h"

#include "core/core_log.h"
#include "core/qaesencryption.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Values enciphered under the built-in phrases can be read only while these texts stay the same.
const char default_key[] = "kestor-key-salt"; // 15 characters
const char default_iv[] = "tandor-KX-salt";   // 14 characters
const char key_file_name[] = "password.key";
const char marked_values_key[] = "user_key_values";
// The key file holds both parts in one run: 48 random bytes, written as 96 hex digits and a
// newline.
constexpr int key_bytes = 32;
constexpr int iv_bytes = 16;

// Writes a new random key into a file that did not exist, readable and writable by the owner only.
bool create_key_file(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the call fail when the file already exists, so two programs starting together
    // cannot overwrite each other's key.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    QByteArray material(key_bytes + iv_bytes, '\0');
    // The generator fills whole 32-bit words, here 12 for 48 bytes, so the total length must stay
    // a multiple of 4.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(material.data()),
                                         reinterpret_cast<quint32 *>(material.data() + material.size()));
    const QByteArray text = material.toHex() + '\n';
    // A short write counts as a failure, and fsync runs in either case. A file that failed is
    // removed below so that the next start can make a new one.
    bool ok = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok)
        QFile::remove(path);
    return ok;
}
} // namespace

QString UserLoginParamsCoder::default_key_phrase()
{
    return QString::fromLatin1(default_key);
}
QString UserLoginParamsCoder::default_iv_phrase()
{
    return QString::fromLatin1(default_iv);
}
const char *UserLoginParamsCoder::settings_group()
{
    return "coder";
}
const char *UserLoginParamsCoder::key_phrase_key()
{
    return "key_phrase";
}
const char *UserLoginParamsCoder::iv_phrase_key()
{
    return "iv_phrase";
}

QString UserLoginParamsCoder::key_file_path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QLatin1String(key_file_name));
}

// The settings and the key file are both located through the application's names, so these must be
// set before a coder is constructed.
UserLoginParamsCoder::UserLoginParamsCoder()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(settings_group()));
    m_legacy_key_phrase = settings.value(QLatin1String(key_phrase_key()), default_key_phrase()).toString();
    m_legacy_iv_phrase = settings.value(QLatin1String(iv_phrase_key()), default_iv_phrase()).toString();
    // A phrase stored as empty counts as missing.
    if (m_legacy_key_phrase.isEmpty())
        m_legacy_key_phrase = default_key_phrase();
    if (m_legacy_iv_phrase.isEmpty())
        m_legacy_iv_phrase = default_iv_phrase();
    user_key = load_user_key();
    // The former phrases must be loaded by now, because without the user's key they become the
    // current ones too.
    if (!user_key) {
        m_key_phrase = m_legacy_key_phrase;
        m_iv_phrase = m_legacy_iv_phrase;
    }
}

UserLoginParamsCoder::UserLoginParamsCoder(const QString &key_phrase, const QString &iv_phrase)
    : m_key_phrase(key_phrase), m_iv_phrase(iv_phrase), m_legacy_key_phrase(key_phrase), m_legacy_iv_phrase(iv_phrase)
{
}

// Returns false without touching the phrases when the key cannot be made, read or parsed. A
// damaged file is left in place, not replaced.
bool UserLoginParamsCoder::load_user_key()
{
    const QString path = key_file_path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // EEXIST means that another program made the file after the check, so its key is read below
    // like any other.
    if (!QFileInfo::exists(path) && !create_key_file(path) && errno != EEXIST) {
        qCWarning(lcCore) << "The password key could not be made in" << path << "; stored passwords use the former key";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << "The password key could not be read from" << path;
        return false;
    }
    // Only the user may read the key, whoever made the file.
    const QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The mask admits both the owner and the user flags, as Qt may report the same right under
    // each. A file with mode 0644 has group and other bits outside it and is narrowed to 0600.
    if ((file.permissions() & ~(owner_only | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(owner_only);
    const QByteArray material = QByteArray::fromHex(file.readAll().trimmed());
    // fromHex skips characters that are not hex digits, so damage shows up as a wrong length.
    if (material.size() != key_bytes + iv_bytes) {
        qCWarning(lcCore) << "The password key in" << path << "is damaged; stored passwords use the former key";
        return false;
    }
    // The key bytes become a phrase of 64 hex digits and the IV bytes one of 32, so they pass
    // through the same derivation as the former phrases.
    m_key_phrase = QString::fromLatin1(material.left(key_bytes).toHex());
    m_iv_phrase = QString::fromLatin1(material.mid(key_bytes).toHex());
    return true;
}

// SHA-256 gives the 32 bytes AES-256 needs, whatever the length of the phrase.
QByteArray UserLoginParamsCoder::key_of(const QString &phrase)
{
    return QCryptographicHash::hash(phrase.toLocal8Bit(), QCryptographicHash::Sha256);
}

// MD5 gives 16 bytes, the size of one AES block, as CBC needs for its IV.
QByteArray UserLoginParamsCoder::iv_of(const QString &phrase)
{
    return QCryptographicHash::hash(phrase.toLocal8Bit(), QCryptographicHash::Md5);
}

// Empty text stays empty instead of becoming a block of padding, and decode_with maps it back the
// same way.
QByteArray UserLoginParamsCoder::encode_with(const QString &text, const QString &key_phrase, const QString &iv_phrase)
{
    if (text.isEmpty())
        return QByteArray();
    QAESEncryption aes(QAESEncryption::AES_256, QAESEncryption::CBC, QAESEncryption::ISO);
    return aes.encode(text.toLocal8Bit(), key_of(key_phrase), iv_of(iv_phrase));
}

QString UserLoginParamsCoder::decode_with(const QByteArray &cipher, const QString &key_phrase, const QString &iv_phrase)
{
    if (cipher.isEmpty())
        return QString();
    QAESEncryption aes(QAESEncryption::AES_256, QAESEncryption::CBC, QAESEncryption::ISO);
    QByteArray plain = aes.removePadding(aes.decode(cipher, key_of(key_phrase), iv_of(iv_phrase)));
    // The text ends at the first zero byte that is left once the padding is removed.
    const int zero = plain.indexOf('\0');
    if (zero >= 0)
        plain.truncate(zero);
    return QString::fromUtf8(plain);
}

QByteArray UserLoginParamsCoder::encode(const QString &text) const
{
    return encode_with(text, m_key_phrase, m_iv_phrase);
}

QString UserLoginParamsCoder::decode(const QByteArray &cipher) const
{
    return decode_with(cipher, m_key_phrase, m_iv_phrase);
}

QString UserLoginParamsCoder::decode_legacy(const QByteArray &cipher) const
{
    return decode_with(cipher, m_legacy_key_phrase, m_legacy_iv_phrase);
}

QString UserLoginParamsCoder::read_stored(QSettings &settings, const QString &key) const
{
    const QByteArray cipher = settings.value(key).toByteArray();
    return user_key && is_marked(settings, key) ? decode(cipher) : decode_legacy(cipher);
}

// Without the user's key, encode works under the former phrases and the mark is taken away, so the
// next read picks the phrases that match.
void UserLoginParamsCoder::write_stored(QSettings &settings, const QString &key, const QString &text) const
{
    settings.setValue(key, encode(text));
    mark_stored(settings, key, user_key);
}

// Calling this again is harmless: the first call marks the value, and a marked or absent value is
// left alone.
void UserLoginParamsCoder::reencipher_stored(QSettings &settings, const QString &key) const
{
    if (user_key && settings.contains(key) && !is_marked(settings, key))
        write_stored(settings, key, decode_legacy(settings.value(key).toByteArray()));
}

void UserLoginParamsCoder::remove_stored(QSettings &settings, const QString &key) const
{
    settings.remove(key);
    mark_stored(settings, key, false);
}

namespace {
// Marks are kept by full path, so equal keys in different groups stay apart: key k in group g is
// listed as g/k.
QString full_key(const QSettings &settings, const QString &key)
{
    return settings.group().isEmpty() ? key : settings.group() + QLatin1Char('/') + key;
}
} // namespace

bool UserLoginParamsCoder::is_marked(QSettings &settings, const QString &key) const
{
    // A second object on the same store shares its contents, whatever group the caller has open.
    const QSettings marks(settings.fileName(), settings.format());
    const QString list_key = QLatin1String(settings_group()) + QLatin1Char('/') + QLatin1String(marked_values_key);
    return marks.value(list_key).toStringList().contains(full_key(settings, key));
}

void UserLoginParamsCoder::mark_stored(QSettings &settings, const QString &key, bool under_user_key) const
{
    QSettings marks(settings.fileName(), settings.format());
    const QString list_key = QLatin1String(settings_group()) + QLatin1Char('/') + QLatin1String(marked_values_key);
    QStringList marked = marks.value(list_key).toStringList();
    const QString name = full_key(settings, key);
    const bool present = marked.contains(name);
    // The list already agrees, so nothing is written and no name is entered twice.
    if (under_user_key == present)
        return;
    if (under_user_key)
        marked.append(name);
    else
        marked.removeAll(name);
    if (marked.isEmpty())
        marks.remove(list_key);
    else
        marks.setValue(list_key, marked);
}
