#pragma once
// Turns the event code of a journal record into the text the journal tables show, writing it straight into the
// row's cell. Network-quality records carry a bit mask instead of a code and give one text per set bit. Three
// texts depend on the meter's communication firmware (code 18 of the relay journal, 11 and 12 of self-diagnostics).

#include "core/common_functions.h"
#include "core/common_types.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

using JournalRow = QHash<int, QVariant>;
using JournalRecord = QMap<QString, QVariant>;

class EventRecognizer
{
public:
    EventRecognizer() = default;

    // Code form: writes the text of `code` of the journal `kind` into row[column]. Kinds without a code table
    // (0, 10, 11, 13, 14 and above) write nothing.
    static void recognize_event(Logs kind, JournalRow &row, int code, unsigned short column,
                                Version_Communication_Soft version);
    // Record form: reads the code from the record's "event". Kinds 1 to 9 and 12 write the text and give an
    // invalid value; kind 10 writes nothing and gives the QStringList of parse_events; others give nothing.
    static QVariant recognize_event(Logs kind, JournalRow &row, const JournalRecord &record, unsigned short column,
                                    Version_Communication_Soft version);

    static void recognize_event_U(JournalRow &row, int code, unsigned short column);
    static void recognize_event_U(JournalRow &row, const JournalRecord &record, unsigned short column);
    static void recognize_event_I(JournalRow &row, int code, unsigned short column);
    static void recognize_event_I(JournalRow &row, const JournalRecord &record, unsigned short column);
    static void recognize_event_rele(JournalRow &row, int code, unsigned short column,
                                     Version_Communication_Soft version);
    static void recognize_event_rele(JournalRow &row, const JournalRecord &record, unsigned short column,
                                     Version_Communication_Soft version);
    static void recognize_event_prog(JournalRow &row, int code, unsigned short column);
    static void recognize_event_prog(JournalRow &row, const JournalRecord &record, unsigned short column);
    static void recognize_event_ext(JournalRow &row, int code, unsigned short column);
    static void recognize_event_ext(JournalRow &row, const JournalRecord &record, unsigned short column);
    static void recognize_event_com(JournalRow &row, int code, unsigned short column);
    static void recognize_event_com(JournalRow &row, const JournalRecord &record, unsigned short column);
    static void recognize_event_access(JournalRow &row, int code, unsigned short column);
    static void recognize_event_access(JournalRow &row, const JournalRecord &record, unsigned short column);
    static void recognize_event_diagnos(JournalRow &row, int code, unsigned short column,
                                        Version_Communication_Soft version);
    static void recognize_event_diagnos(JournalRow &row, const JournalRecord &record, unsigned short column,
                                        Version_Communication_Soft version);
    static void recognize_event_tg_pow(JournalRow &row, int code, unsigned short column);
    static void recognize_event_tg_pow(JournalRow &row, const JournalRecord &record, unsigned short column);
    static void recognize_event_blocking_relay(JournalRow &row, int code, unsigned short column);

    // Text of one network-quality flag; empty when the bit is not set.
    static QString recognize_event_quality(unsigned long bit, bool set);
    // Texts of the set bits 0 to 15 of the record's "event" mask, in bit order.
    static QStringList parse_events(const JournalRecord &record);

    // Whether the firmware is newer than 7.5 (major above 7, or 7 and minor above 5, compared signed).
    static bool newer_than_7_5(Version_Communication_Soft version);
};
