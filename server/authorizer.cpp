/*
 * Logs in to and out of the authorization server through login_http and checks with the system's
 * ping whether the default host answers. A login is asynchronous: Authorize hands the credentials
 * to the client, and the callback later turns the result into a signal. The last login data and
 * authorized_flag are set on success and dropped by logout. ping_server shares nothing with the
 * login and blocks its caller until the process ends.
 */
#include "server/authorizer.h"

#include "core/common_definitions.h"
#include "server/server_log.h"

#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QUrl>

namespace {
// The ping run ends by its own 3 s deadline; name resolution may add to it, but not without end.
constexpr int ping_wait_limit_ms = 30000;
} // namespace

Authorizer::Authorizer(bool use_default_proxy, QObject *parent) : QObject(parent), client(use_default_proxy)
{
    // Queued connections can carry auth_conf in the authorized signal only once the type is
    // registered.
    qRegisterMetaType<auth_conf>("auth_conf");
}

void Authorizer::Authorize(const QString &login, const QString &password, const QString &server)
{
    const QJsonObject credentials{{QStringLiteral("login"), login}, {QStringLiteral("password"), password}};
    // Set before the login, which takes no address of its own. The callback captures copies of the
    // strings, since the caller's references may be gone when the answer comes.
    client.set_server(server);
    client.login(credentials, [this, login, password, server](login_http::connect result, QByteArray token,
                                                              int code) {
        switch (result) {
        case login_http::logged_in:
            last_login = login;
            last_password = password;
            last_server = server;
            emit authorized(auth_conf{login, password, server}, token);
            authorized_flag = true;
            break;
        case login_http::no_reply:
            emit server_not_available();
            break;
        case login_http::refused:
            emit wrong_password();
            break;
        case login_http::no_token:
            emit no_jwt_token_from_server();
            break;
        case login_http::reply_too_large:
            emit server_reply_too_large();
            break;
        case login_http::reply_broken:
            emit server_reply_broken();
            break;
        case login_http::ssl_errors:
            // Logs both the library version Qt was built with and the one loaded at run time, as a
            // mismatch between them can explain a failed handshake.
            qCDebug(lcServer) << "SSL support:" << QSslSocket::supportsSsl()
                              << "Build SSL lib version:" << QSslSocket::sslLibraryBuildVersionString()
                              << "SSL lib version:" << QSslSocket::sslLibraryVersionString()
                              << "SSL Library Build Version:" << QSslSocket::sslLibraryBuildVersionNumber();
            emit ssl_error(code);
            break;
        case login_http::other_status:
            emit unknown_error(code);
            break;
        default:
            break;
        }
    });
}

void Authorizer::set_use_https(bool on)
{
    client.set_use_https(on);
}

void Authorizer::logout()
{
    // The callback only logs and captures nothing, so it does not depend on the login data cleared
    // next.
    client.logout([](login_http::connect) { qCDebug(lcServer) << "Logout confirmed by the server"; });
    // The login ends here whatever the server answered: nothing sent from now on may carry it.
    forget_login();
    emit logout_successfully();
}

void Authorizer::forget_login()
{
    authorized_flag = false;
    last_login.clear();
    last_password.clear();
    last_server.clear();
}

QString Authorizer::default_host_for_ping()
{
    // setAuthority splits a port from the host, so "host:8443" gives "host". Text that does not
    // parse gives an empty string, which ping_server turns down.
    const QString text = QString::fromStdString(auth_server()).trimmed();
    QUrl url;
    url.setAuthority(text);
    return url.isValid() ? url.host() : QString();
}

bool Authorizer::ping_server()
{
    const QString host = default_host_for_ping();
    // A host that would read as an option of ping is not a host.
    if (host.isEmpty() || host.startsWith(QLatin1Char('-'))) {
        // The -1 stands in for an exit code, as no process has run.
        qCDebug(lcServer) << "Failed ping server" << host << "Exit code:" << -1;
        return false;
    }
    QProcess ping;
    ping.setProgram(ping_program);
    // The arguments go to the program as a list without a shell, so the host arrives as one
    // argument.
    ping.setArguments({QStringLiteral("-w"), QStringLiteral("3"), QStringLiteral("-c"), QStringLiteral("1"), host});
    ping.setProcessChannelMode(QProcess::MergedChannels);
    ping.start();
    if (!ping.waitForStarted() || !ping.waitForFinished(ping_wait_limit_ms)) {
        // Reached when ping did not start or overran the limit. The second wait lets the killed
        // process end before the QProcess object is destroyed.
        ping.kill();
        ping.waitForFinished();
        qCDebug(lcServer) << "Failed ping server" << host << "Exit code:" << -1;
        return false;
    }
    // The exit code means something only after a normal exit, so the status is tested first.
    if (ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0)
        return true;
    qCDebug(lcServer) << "Failed ping server" << host << "Exit code:" << ping.exitCode();
    return false;
}
