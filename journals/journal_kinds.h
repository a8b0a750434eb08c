#pragma once
// The journal kinds: titles, sheet names, the Tervo5 descriptor command of the journals 1 to 10 and the DLMS
// request ids of the thirteen journals' profile objects 0.0.99.98.N.255.

#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/info_requesting_data.h"

#include <QByteArray>
#include <QString>

#include <unordered_map>

// Descriptor command of the journals 1 to 10 as hex text ("EF0F00" .. "EF0F09").
extern const std::unordered_map<Logs, QByteArray> umapRequestsLogsTervo5;
// Buffer (records) request of the journals 1 to 13.
extern const std::unordered_map<Logs, Info_Requesting_Data> umapRequestsBuffer;

namespace journals {

// The four requests of a journal's profile object, as offsets from its first id.
enum class JournalRequest : int
{
    EntriesInUse = 0,
    ProfileEntries = 1,
    Buffer = 2,
    CaptureObjects = 3,
};

constexpr int first_journal_request = 198;

Info_Requesting_Data request_of(Logs kind, JournalRequest request);
// The journal (1 to 13) and the kind of request of a journal request id; false for any other id.
bool journal_of_request(Info_Requesting_Data id, Logs &kind, JournalRequest &request);

QString title(Logs kind);
// Sheet of the journal in the all-journals workbook ("U", "I", .., "quality_for_period").
QString sheet_name(Logs kind);
// Sheet of the journal when it is saved alone ("U" .. "quality", "Time correction", ...).
QString single_sheet_name(Logs kind);

// The journals 11 to 13 are offered by firmware above 7.5.
bool offers_spodes_journals(Version_Communication_Soft version);

} // namespace journals

extern const QString str_all_logs_separate;
extern const QString str_all_logs_together;
