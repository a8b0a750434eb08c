#pragma once
#include <QLoggingCategory>

// Log category of server access, device keys and the remote display ("kestor.server").
Q_DECLARE_LOGGING_CATEGORY(lcServer)
