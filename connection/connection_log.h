#pragma once

#include <QByteArray>
#include <QLoggingCategory>

// Diagnostics of the connections and transports ("kestor.connection").
Q_DECLARE_LOGGING_CATEGORY(lcConnection)

// Longest part of received bytes that one log line shows.
constexpr int kLogExcerptBytes = 64;

// The first kLogExcerptBytes bytes of received data for a log line (as hex when `hex`), followed by the total size
// when the data are longer, so that a flood from a peer never floods the log.
QByteArray log_excerpt(const QByteArray &data, bool hex);
