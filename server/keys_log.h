#pragma once

#include <QLoggingCategory>

// Diagnostics of the device-key store, the remote-display page and the display scanner (category kestor.server).
Q_DECLARE_LOGGING_CATEGORY(lcKeys)
