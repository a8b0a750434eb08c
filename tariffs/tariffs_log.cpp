/*
 * Defines the logging category behind lcTariffs, which the tariff sources share.
 */
#include "tariffs/tariffs_log.h"

Q_LOGGING_CATEGORY(lcTariffs, "kestor.tariffs")
