#pragma once
#include <QLoggingCategory>

// Log category of meter reading, measurements and archives ("kestor.reading").
Q_DECLARE_LOGGING_CATEGORY(lcReading)
