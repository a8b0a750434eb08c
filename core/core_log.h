#pragma once
#include <QLoggingCategory>

// Log category of the application core ("kestor.core").
Q_DECLARE_LOGGING_CATEGORY(lcCore)
