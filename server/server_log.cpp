/*
 * Defines the logging category object behind the header's declaration of lcServer.
 */
#include "server/server_log.h"

Q_LOGGING_CATEGORY(lcServer, "kestor.server")
