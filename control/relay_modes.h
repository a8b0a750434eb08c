#pragma once
// The modes of the meter's disconnect control as the load-relay page shows them: two caption tables (meters before
// the SPODES-3 control modes and those after), the version rule that chooses between them, and the control-mode
// values of the six extended modes.

#include "core/common_functions.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace relay_modes {

// Buttons 0 to 7 are the basic modes, 8 to 13 the extended ones.
constexpr int basic_count = 8;
constexpr int button_count = 14;
constexpr int first_extended = 8;
// The extended modes' control-mode values on the meter: button 8 is mode 129, ... button 13 is mode 134.
constexpr int extended_mode_offset = 121;

// Key: the id of a mode button; value: the short caption and the description.
const QMap<int, QStringList> &mode_captions_early();
const QMap<int, QStringList> &mode_captions_latest();

// The early captions hold below 5.8 and from 6.0 up to 6.1; the latest ones otherwise.
bool early_rule(const Version_Communication_Soft &v);
// The meter offers the six extended modes (5.13 to 5.x, and from 6.12 on).
bool extended_offered(const Version_Communication_Soft &v);

// The control-mode value written for a button id, and the button id of a control-mode value read (-1: no button).
int mode_value_of_button(int id);
int button_of_mode_value(int value);

} // namespace relay_modes
