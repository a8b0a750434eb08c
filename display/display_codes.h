#pragma once
// The codes the meter's display can show, as the four list editors offer them: one box per code, in box order,
// which is also the order of the lists on the wire and in preset files.

#include "core/common_functions.h"

#include <QString>

#include <vector>

struct DisplayCode
{
    OBIS obis;
    const char *caption; // UTF-8, translated in the editor's context
};

struct DisplayCodeGroup
{
    std::vector<DisplayCode> codes;
};

namespace display_codes {

// Automatic lists (one group).
const std::vector<DisplayCode> &auto_codes(bool three_phase);
// Manual lists by group: info, energy use, common grid values, per-phase grid values (three-phase only), date and
// time, quality pages, consumed power.
const std::vector<DisplayCodeGroup> &manual_groups(bool three_phase);

} // namespace display_codes
