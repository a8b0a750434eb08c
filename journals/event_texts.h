#pragma once
// The texts of the journals' event codes as constant tables (event_texts.cpp); EventRecognizer looks them up.

#include <cstddef>

struct EventText
{
    int code; // event code, or the bit number of a network-quality flag
    const char *text;
};

// A code whose text changed with the communication firmware: the old text up to 7.5, the new one above.
struct VersionedEventText
{
    int kind; // journal kind (Logs)
    int code;
    const char *old_text;
    const char *new_text;
};

struct EventTextTable
{
    const EventText *rows;
    std::size_t size;
};

struct VersionedEventTextTable
{
    const VersionedEventText *rows;
    std::size_t size;
};

// The code table of a journal kind (Logs 1 to 9 and 12); an empty table for every other kind.
EventTextTable event_text_table(int kind);
// The texts of the network-quality flags, bits 0 to 7.
EventTextTable quality_bit_texts();
// The codes whose text depends on the communication firmware version.
VersionedEventTextTable versioned_event_texts();
