/*
 * Defines the logging category that the adapter's code writes its diagnostics to.
 */
#include "firmware/lx520_log.h"

Q_LOGGING_CATEGORY(lcLx520, "kestor.firmware.lx520")
