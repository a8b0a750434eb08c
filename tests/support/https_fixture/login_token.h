#pragma once
// The login of the authorization server as the local HTTPS server plays it: the login path and a token as the server
// makes it, with the claims of the cloud link (an unsigned test token; the program only reads its claims).

#include <QByteArray>
#include <QString>

namespace test_login {

inline const QString login_path = QStringLiteral("/?action=user-login");
inline const QString logout_path = QStringLiteral("/?action=user-logout");

inline QByteArray b64url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

inline QByteArray login_token()
{
    return b64url(R"({"alg":"HS256","typ":"JWT"})") + '.' +
           b64url(R"({"rabbit_guest_api_connection":"amqp://guest:guest@localhost//","apiKeys":["k1"]})") + '.' +
           b64url("signature");
}

} // namespace test_login
