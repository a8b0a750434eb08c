/*
 * Defines the settings log category, so its name is set once.
 */
#include "settings/settings_log.h"

Q_LOGGING_CATEGORY(lcSettings, "kestor.settings")
