/*
 * Defines the log category object that the header declares.
 */
#include "control/control_log.h"

Q_LOGGING_CATEGORY(lcControl, "kestor.control")
