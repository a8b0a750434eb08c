/*
 * Reads the server addresses, cookie domain, AT-mode word and verification key from one group of
 * the application settings. The accessors go through servers_value, which opens the settings on
 * each call, so nothing is cached here. Constants below serve as fallbacks, except for the key.
 */
#include "core/common_definitions.h"

#include <QSettings>

namespace {

// Loopback placeholders: the real endpoints and the modem service word are set in the configuration.
const char default_auth_server[] = "localhost";
const char default_license_server[] = "https://localhost/";
const char default_update_server[] = "https://localhost/";
const char default_cookie_domain[] = ".localhost";
const char default_at_mode_word[] = "kestoratmodeword"; // 16 lower-case letters

// A default QSettings finds its storage by the organisation and application names, so these must
// be set before the first call. The fallback applies when the key is absent, not when its stored
// text is empty.
QVariant servers_value(const QString &key, const QVariant &fallback)
{
    QSettings settings;
    settings.beginGroup(kestor_settings_keys::servers_group);
    return settings.value(key, fallback);
}

} // namespace

std::string auth_server()
{
    return servers_value(kestor_settings_keys::auth_server_key, QString::fromLatin1(default_auth_server))
        .toString()
        .toStdString();
}

QString license_server()
{
    QString value =
        servers_value(kestor_settings_keys::license_server_key, QString::fromLatin1(default_license_server)).toString();
    // Callers can append a path directly, whether or not the configured address ends in a slash.
    if (!value.endsWith(QLatin1Char('/')))
        value += QLatin1Char('/');
    return value;
}

QString update_server()
{
    QString value =
        servers_value(kestor_settings_keys::update_server_key, QString::fromLatin1(default_update_server)).toString();
    if (!value.endsWith(QLatin1Char('/')))
        value += QLatin1Char('/');
    return value;
}

QString cookie_domain()
{
    QString value =
        servers_value(kestor_settings_keys::cookie_domain_key, QString::fromLatin1(default_cookie_domain)).toString();
    // A configured "localhost" becomes ".localhost".
    if (!value.startsWith(QLatin1Char('.')))
        value.prepend(QLatin1Char('.'));
    return value;
}

std::string display_cmd_switch_to_AT_mode()
{
    return servers_value(kestor_settings_keys::at_mode_word_key, QString::fromLatin1(default_at_mode_word))
        .toString()
        .toStdString();
}

QByteArray license_verification_key()
{
    return servers_value(kestor_settings_keys::license_verification_key_key, QString()).toString().toLatin1();
}
