#pragma once
// The DLMS client's log category: switch it on with QT_LOGGING_RULES="kestor.dlms.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDlms)
