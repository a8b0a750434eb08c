#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// What the login token yields for the cloud NB-Fi link.
struct rabbit_connection_params
{
    QString url;               // AMQP connection URL of the cloud service
    QVector<QString> api_keys; // the user's API keys, in token order
    QString api_keys_joined;   // the keys joined with ","
    QString error;             // why the token was refused; empty when it was read

    bool ok() const { return error.isEmpty(); }
};

// Reads the claims of the login token that the cloud NB-Fi link needs. The signature is not checked here: the
// token comes from the authorization server over its own connection and travels on unchanged. Only the payload
// (the second of the three segments) is read. A token that is not three segments, whose payload is not base64url
// of a JSON object, that lacks the connection claim, or that holds a non-string where a string belongs is refused:
// the result then carries an error and no field, and the caller does not log in.
class JWT_Parser
{
public:
    static rabbit_connection_params parse_jwt_token(const QByteArray &token, const QString &server);
};
