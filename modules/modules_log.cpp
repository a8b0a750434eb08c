/*
 * Defines the logging category whose messages are filtered as kestor.modules.
 */
#include "modules/modules_log.h"

Q_LOGGING_CATEGORY(lcModules, "kestor.modules")
