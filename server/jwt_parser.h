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
};

// Reads the claims of the login token that the cloud NB-Fi link needs. The signature is not checked here: the
// token comes from the authorization server over its own connection and travels on unchanged.
class JWT_Parser
{
public:
    static rabbit_connection_params parse_jwt_token(const QByteArray &token, const QString &server);
};
