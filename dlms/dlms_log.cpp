/*
 * Defines the one lcDlms object that the header only declares.
 */
#include "dlms/dlms_log.h"

Q_LOGGING_CATEGORY(lcDlms, "kestor.dlms")
