#pragma once

#include <QLoggingCategory>

// Diagnostics of the connections and transports ("kestor.connection").
Q_DECLARE_LOGGING_CATEGORY(lcConnection)
