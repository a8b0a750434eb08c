/*
 * Defines the category once, so several sources can log to it.
 */
#include "display/display_log.h"

Q_LOGGING_CATEGORY(lcDisplay, "kestor.display")
