#pragma once
#include <QLoggingCategory>

// Log category of the meter display page and its presets ("kestor.display").
Q_DECLARE_LOGGING_CATEGORY(lcDisplay)
