#pragma once

#include <QLoggingCategory>

// Diagnostics of the LX520 adapter's tab, protocols and updaters ("kestor.firmware.lx520").
Q_DECLARE_LOGGING_CATEGORY(lcLx520)
