/*
 * Defines the logging category named by the core's debug and warning lines.
 */
#include "core/core_log.h"

Q_LOGGING_CATEGORY(lcCore, "kestor.core")
