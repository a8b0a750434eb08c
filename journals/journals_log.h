#pragma once
// The event journals' log category: switch it on with QT_LOGGING_RULES="kestor.journals.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcJournals)
