#pragma once
#include <QLoggingCategory>

// Log category of the meter settings tab ("kestor.settings").
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
