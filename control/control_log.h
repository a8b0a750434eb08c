#pragma once
#include <QLoggingCategory>

// Log category of load control, IEC 60870-5-104 and meter passwords ("kestor.control").
Q_DECLARE_LOGGING_CATEGORY(lcControl)
