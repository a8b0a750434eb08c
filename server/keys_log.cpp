/*
 * Holds the single definition of the lcKeys category that the header declares.
 */
#include "server/keys_log.h"

Q_LOGGING_CATEGORY(lcKeys, "kestor.server")
