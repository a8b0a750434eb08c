#pragma once
// The tariff programmes' log category: switch it on with QT_LOGGING_RULES="kestor.tariffs.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTariffs)
