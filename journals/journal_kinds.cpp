/*
 * Maps each journal kind to its titles, sheet names and request codes, and maps request ids back
 * to journals. The request ids are computed, not listed: four consecutive ids per journal, so
 * request_of and journal_of_request are inverses and must keep the same layout. The kind's numeric
 * value serves as an index throughout, which ties this code to the order of the Logs enumeration.
 */
#include "journals/journal_kinds.h"

#include "core/common_definitions.h"
#include "journals/event_recognizer.h"

#include <QObject>

// The values are hex digits as text, not the three raw bytes; the last pair is the kind minus one.
const std::unordered_map<Logs, QByteArray> umapRequestsLogsTervo5 = {
    {LOGS_U, "EF0F00"},      {LOGS_I, "EF0F01"},      {LOGS_RELE, "EF0F02"},   {LOGS_PROG, "EF0F03"},
    {LOGS_EXT, "EF0F04"},    {LOGS_COM, "EF0F05"},    {LOGS_ACCESS, "EF0F06"}, {LOGS_DIAGNOS, "EF0F07"},
    {LOGS_TG_POW, "EF0F08"}, {LOGS_QUALITY, "EF0F09"},
};

// Filled during static initialization. That is possible because request_of uses only its arguments
// and a compile-time constant, not objects that another source file might initialize later.
const std::unordered_map<Logs, Info_Requesting_Data> umapRequestsBuffer = [] {
    std::unordered_map<Logs, Info_Requesting_Data> out;
    for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
        out.emplace(Logs(k), journals::request_of(Logs(k), journals::JournalRequest::Buffer));
    return out;
}();

const QString str_all_logs_separate = QObject::tr("Все журналы событий (отображать раздельно)");
const QString str_all_logs_together = QObject::tr("Все журналы событий (отображать вместе)");

namespace journals {

Info_Requesting_Data request_of(Logs kind, JournalRequest request)
{
    // Kinds count from 1, hence the minus one. The buffer of LOGS_I (2) is 198 + 4 * 1 + 2 = 204;
    // the thirteen journals take 198 to 249.
    return Info_Requesting_Data(first_journal_request + 4 * (int(kind) - 1) + int(request));
}

bool journal_of_request(Info_Requesting_Data id, Logs &kind, JournalRequest &request)
{
    const int offset = int(id) - first_journal_request;
    // Checked before the outputs are written, so they stay unchanged on false. For 204 the offset
    // is 6: 6 / 4 + 1 = 2 and 6 % 4 = 2, again the buffer of LOGS_I.
    if (offset < 0 || offset >= 4 * LOGS_QUALITY_FOR_PERIOD)
        return false;
    kind = Logs(offset / 4 + 1);
    request = JournalRequest(offset % 4);
    return true;
}

QString title(Logs kind)
{
    switch (kind) {
    case LOGS_ALL_SEPARATE:
        return str_all_logs_separate;
    case LOGS_U:
        return strU;
    case LOGS_I:
        return strI;
    case LOGS_RELE:
        return str_rele;
    case LOGS_PROG:
        return str_prog;
    case LOGS_EXT:
        return str_ext;
    case LOGS_COM:
        return str_comm;
    case LOGS_ACCESS:
        return str_access;
    case LOGS_DIAGNOS:
        return str_diagnostics;
    case LOGS_TG_POW:
        return str_tg_pow;
    case LOGS_QUALITY:
        return str_quality;
    case LOGS_TIME_CORRECTION:
        return str_time_correction;
    case LOGS_BLOCKING_RELAY:
        return str_blocking_relay;
    case LOGS_QUALITY_FOR_PERIOD:
        return str_quality_for_period;
    case LOGS_ALL_TOGETHER:
        return str_all_logs_together;
    }
    return QString();
}

QString sheet_name(Logs kind)
{
    // Indexed by the kind's value, so the order must follow the enumeration; the empty entry holds
    // the place of kind 0. The range check below keeps other kinds from reading outside the array.
    static const char *const names[] = {"",       "U",       "I",      "rele",    "prog",
                                        "ext",    "com",     "access", "diagnos", "tg_pow",
                                        "quality", "time_correction", "blocking_relay", "quality_for_period"};
    return kind >= LOGS_U && kind <= LOGS_QUALITY_FOR_PERIOD ? QString::fromLatin1(names[kind]) : QString();
}

QString single_sheet_name(Logs kind)
{
    switch (kind) {
    case LOGS_TIME_CORRECTION:
        return QStringLiteral("Time correction");
    case LOGS_BLOCKING_RELAY:
        return QStringLiteral("Blocking relay statuses");
    case LOGS_QUALITY_FOR_PERIOD:
        return QStringLiteral("Quality for period");
    case LOGS_ALL_TOGETHER:
        return QStringLiteral("all events");
    // The remaining journals share their name with the workbook sheet; LOGS_ALL_SEPARATE gets an
    // empty string, having no sheet of its own.
    default:
        return sheet_name(kind);
    }
}

bool offers_spodes_journals(Version_Communication_Soft version)
{
    return EventRecognizer::newer_than_7_5(version);
}

} // namespace journals
