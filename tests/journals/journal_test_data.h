#pragma once
// Small builders of journal test data shared by the journal tests.

#include "core/common_functions.h"

#include <QByteArray>

inline Version_Communication_Soft ver(int major, int minor)
{
    Version_Communication_Soft v;
    v.major = int16_t(major);
    v.minor = int16_t(minor);
    return v;
}

// DLMS date-time octets of a meter wall-clock time (deviation 180 minutes).
inline QByteArray octets(int y, int mo, int d, int h, int mi, int s)
{
    QByteArray b(12, '\0');
    b[0] = char(y >> 8);
    b[1] = char(y & 0xFF);
    b[2] = char(mo);
    b[3] = char(d);
    b[4] = char(0xFF);
    b[5] = char(h);
    b[6] = char(mi);
    b[7] = char(s);
    b[8] = char(0xFF);
    b[9] = char(0x00);
    b[10] = char(0xB4);
    return b;
}
