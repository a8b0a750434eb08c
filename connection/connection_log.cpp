/*
 * Defines the connection log category and builds the bounded text excerpt of received bytes for
 * log lines.
 */
#include "connection_log.h"

Q_LOGGING_CATEGORY(lcConnection, "kestor.connection")

QByteArray log_excerpt(const QByteArray &data, bool hex)
{
    const QByteArray head = data.left(kLogExcerptBytes);
    QByteArray text = hex ? head.toHex() : head;
    if (data.size() > kLogExcerptBytes)
        text += "... (" + QByteArray::number(data.size()) + " bytes)";
    return text;
}
