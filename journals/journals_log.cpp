/*
 * Defines the category object through which the journal models write debug lines.
 */
#include "journals/journals_log.h"

Q_LOGGING_CATEGORY(lcJournals, "kestor.journals")
