#pragma once

#include <QString>

// One line of the debug log.
void to_std_out(const QString &text);
