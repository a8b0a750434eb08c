#pragma once
// A communication firmware version major.minor, for the version tables of the tests.

#include "core/common_functions.h"

inline Version_Communication_Soft comm_version(int major, int minor)
{
    return {int16_t(major), int16_t(minor)};
}
