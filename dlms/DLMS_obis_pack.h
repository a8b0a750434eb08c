#pragma once
// Compact OBIS forms of the Tervo5 protocol and OBIS comparison.
//   short  (2 bytes): byte 0 = 0x80 | C (C < 128); byte 1 = D << 4 | A << 3 | E (A 0/1, D < 16, E < 8); B = 0, F = 255
//   medium (4 bytes): byte 0 = 0x40 | A << 3 | B (A, B < 8); bytes 1..3 = C, D, E; F = 255
//   full   (6 bytes): A (< 64), B, C, D, E, F
// The short and medium forms are the little-endian 16- and 32-bit numbers below.

#include "core/common_functions.h"

#include <cstddef>
#include <cstdint>

uint16_t OBIS_p16(const OBIS *obis);
uint32_t OBIS_p32(const OBIS *obis);
OBIS OBIS_up16(uint16_t value);
OBIS OBIS_up32(uint32_t value);

// A to E equal (F ignored); false when either pointer is null.
bool cmp_OBIS_obj(const OBIS *l, const OBIS *r);
// All six groups equal; false when either pointer is null.
bool cmp_full_OBIS_obj(const OBIS *l, const OBIS *r);

// Writes the shortest form that gives the code back and returns its length (2, 4 or 6). Returns 0 and writes
// nothing when the output has too little room or the code cannot be written (group A of 64 or more).
int TervoAdd_OBIS(uint8_t *out, size_t capacity, const OBIS *obis);

// Reads one compact form from at most `length` bytes and returns the bytes taken (2, 4 or 6). Returns 0 and sets the
// code to all zeros when the input ends inside the form.
int TervoGet_OBIS(const uint8_t *in, size_t length, OBIS *out);
