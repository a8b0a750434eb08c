/*
 * Defines the logging category that the header declares, once for the program.
 */
#include "reading/reading_log.h"

Q_LOGGING_CATEGORY(lcReading, "kestor.reading")
