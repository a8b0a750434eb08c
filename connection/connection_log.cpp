#include "connection_log.h"

Q_LOGGING_CATEGORY(lcConnection, "kestor.connection")
