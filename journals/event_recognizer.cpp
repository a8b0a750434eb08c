/*
 * Turns event codes into display texts and puts them into row cells. The public code forms end in
 * write_text, which tries the firmware-dependent texts first, then the hash of the journal kind,
 * and finally writes a text naming the unknown code. The record forms read the code from the
 * record and join the same path. Network-quality records go another way: their value is split into
 * bits and returned as a list, leaving the row untouched. The only state is the set of hashes,
 * filled on first use and constant afterwards.
 */
#include "journals/event_recognizer.h"

#include "journals/event_texts.h"
#include "journals/journals_log.h"

#include <QCoreApplication>

#include <array>

namespace {

using TextMap = QHash<int, QString>;

// The code tables as hashes, built once from the constant tables.
const TextMap &texts_of(int kind)
{
    // The array index is the journal kind, so the size is LOGS_ALL_TOGETHER + 1. Initialization of
    // a function-local static runs once, even with several threads. Kinds without a code table
    // keep an empty hash; of two rows with the same code the later one would win.
    static const std::array<TextMap, LOGS_ALL_TOGETHER + 1> maps = [] {
        std::array<TextMap, LOGS_ALL_TOGETHER + 1> out;
        for (int k = 0; k <= LOGS_ALL_TOGETHER; ++k) {
            const EventTextTable table = event_text_table(k);
            for (std::size_t i = 0; i < table.size; ++i)
                out[std::size_t(k)].insert(table.rows[i].code, QString::fromUtf8(table.rows[i].text));
        }
        return out;
    }();
    // Shared empty hash for kinds outside the array, so that the function can return a reference
    // and the lookup simply finds nothing.
    static const TextMap none;
    return kind >= 0 && kind <= LOGS_ALL_TOGETHER ? maps[std::size_t(kind)] : none;
}

// A missing or non-numeric "event" gives 0, which is then looked up like a real code 0.
int code_of(const JournalRecord &record)
{
    return record.value(QStringLiteral("event")).toInt();
}

// Fills the cell in every case: a code without a text still leaves its number visible to the user.
// An earlier value in the column is replaced.
void write_text(Logs kind, JournalRow &row, int code, unsigned short column, Version_Communication_Soft version)
{
    // Searched before the hash, so a versioned row takes precedence over a plain row with the same
    // code. For kind LOGS_RELE and code 18, firmware 7.5 gets old_text and 7.6 gets new_text.
    const VersionedEventTextTable versioned = versioned_event_texts();
    for (std::size_t i = 0; i < versioned.size; ++i) {
        const VersionedEventText &v = versioned.rows[i];
        if (v.kind == kind && v.code == code) {
            row.insert(column, QString::fromUtf8(EventRecognizer::newer_than_7_5(version) ? v.new_text : v.old_text));
            return;
        }
    }
    const TextMap &texts = texts_of(kind);
    const auto it = texts.constFind(code);
    if (it != texts.constEnd()) {
        row.insert(column, *it);
        return;
    }
    row.insert(column, QStringLiteral("Неизвестное событие. Код: ") + QString::number(code));
    qCDebug(lcJournals) << "Unknown event access: " << code;
}

} // namespace

bool EventRecognizer::newer_than_7_5(Version_Communication_Soft version)
{
    // The minor number counts only within major 7: 7.5 gives false, 7.6 and 7.10 give true, and so
    // does 8.0, although its minor is below 5.
    return version.major > 7 || (version.major == 7 && version.minor > 5);
}

void EventRecognizer::recognize_event(Logs kind, JournalRow &row, int code, unsigned short column,
                                      Version_Communication_Soft version)
{
    // The listed kinds are those with a code table. Without this filter write_text would put an
    // unknown-event text into the cell of, say, a quality journal.
    switch (kind) {
    case LOGS_U:
    case LOGS_I:
    case LOGS_RELE:
    case LOGS_PROG:
    case LOGS_EXT:
    case LOGS_COM:
    case LOGS_ACCESS:
    case LOGS_DIAGNOS:
    case LOGS_TG_POW:
    case LOGS_BLOCKING_RELAY:
        write_text(kind, row, code, column, version);
        break;
    default:
        break;
    }
}

QVariant EventRecognizer::recognize_event(Logs kind, JournalRow &row, const JournalRecord &record,
                                          unsigned short column, Version_Communication_Soft version)
{
    switch (kind) {
    case LOGS_U:
    case LOGS_I:
    case LOGS_RELE:
    case LOGS_PROG:
    case LOGS_EXT:
    case LOGS_COM:
    case LOGS_ACCESS:
    case LOGS_DIAGNOS:
    case LOGS_TG_POW:
    case LOGS_BLOCKING_RELAY: // never called so by the pages; treated like the code form
        write_text(kind, row, code_of(record), column, version);
        return QVariant();
    // The "event" value is a bit mask here and may give several texts, so the caller receives a
    // QStringList and has to place it itself; row and column are not used.
    case LOGS_QUALITY:
        return QVariant(parse_events(record));
    case LOGS_QUALITY_FOR_PERIOD:
        return QVariant();
    default:
        qCDebug(lcJournals) << "Unknown recognizing Log type:" << int(kind);
        return QVariant();
    }
}

// The fixed-kind forms skip the switch and call write_text directly. Those without a version
// parameter pass a default one, as only the relay and self-diagnostics texts depend on the
// firmware.
void EventRecognizer::recognize_event_U(JournalRow &row, int code, unsigned short column)
{
    write_text(LOGS_U, row, code, column, {});
}
void EventRecognizer::recognize_event_U(JournalRow &row, const JournalRecord &record, unsigned short column)
{
    recognize_event_U(row, code_of(record), column);
}
void EventRecognizer::recognize_event_I(JournalRow &row, int code, unsigned short column)
{
    write_text(LOGS_I, row, code, column, {});
}
void EventRecognizer::recognize_event_I(JournalRow &row, const JournalRecord &record, unsigned short column)
{
    recognize_event_I(row, code_of(record), column);
}
void EventRecognizer::recognize_event_rele(JournalRow &row, int code, unsigned short column,
                                           Version_Communication_Soft version)
{
    write_text(LOGS_RELE, row, code, column, version);
}
void EventRecognizer::recognize_event_rele(JournalRow &row, const JournalRecord &record, unsigned short column,
                                           Version_Communication_Soft version)
{
    recognize_event_rele(row, code_of(record), column, version);
}
void EventRecognizer::recognize_event_prog(JournalRow &row, int code, unsigned short column)
{
    write_text(LOGS_PROG, row, code, column, {});
}
void EventRecognizer::recognize_event_prog(JournalRow &row, const JournalRecord &record, unsigned short column)
{
    recognize_event_prog(row, code_of(record), column);
}
void EventRecognizer::recognize_event_ext(JournalRow &row, int code, unsigned short column)
{
    write_text(LOGS_EXT, row, code, column, {});
}
void EventRecognizer::recognize_event_ext(JournalRow &row, const JournalRecord &record, unsigned short column)
{
    recognize_event_ext(row, code_of(record), column);
}
void EventRecognizer::recognize_event_com(JournalRow &row, int code, unsigned short column)
{
    write_text(LOGS_COM, row, code, column, {});
}
void EventRecognizer::recognize_event_com(JournalRow &row, const JournalRecord &record, unsigned short column)
{
    recognize_event_com(row, code_of(record), column);
}
void EventRecognizer::recognize_event_access(JournalRow &row, int code, unsigned short column)
{
    write_text(LOGS_ACCESS, row, code, column, {});
}
void EventRecognizer::recognize_event_access(JournalRow &row, const JournalRecord &record, unsigned short column)
{
    recognize_event_access(row, code_of(record), column);
}
void EventRecognizer::recognize_event_diagnos(JournalRow &row, int code, unsigned short column,
                                              Version_Communication_Soft version)
{
    write_text(LOGS_DIAGNOS, row, code, column, version);
}
void EventRecognizer::recognize_event_diagnos(JournalRow &row, const JournalRecord &record, unsigned short column,
                                              Version_Communication_Soft version)
{
    recognize_event_diagnos(row, code_of(record), column, version);
}
void EventRecognizer::recognize_event_tg_pow(JournalRow &row, int code, unsigned short column)
{
    write_text(LOGS_TG_POW, row, code, column, {});
}
void EventRecognizer::recognize_event_tg_pow(JournalRow &row, const JournalRecord &record, unsigned short column)
{
    recognize_event_tg_pow(row, code_of(record), column);
}
void EventRecognizer::recognize_event_blocking_relay(JournalRow &row, int code, unsigned short column)
{
    write_text(LOGS_BLOCKING_RELAY, row, code, column, {});
}

// Here bit is a bit number, not a mask: bit 3 is passed as 3, not 8. The text is translated on
// each call in the "QObject" context, unlike the code texts, which are cached as they stand in the
// tables.
QString EventRecognizer::recognize_event_quality(unsigned long bit, bool set)
{
    if (!set)
        return QString();
    const EventTextTable table = quality_bit_texts();
    for (std::size_t i = 0; i < table.size; ++i)
        if (static_cast<unsigned long>(table.rows[i].code) == bit)
            return QCoreApplication::translate("QObject", table.rows[i].text);
    // Reached for bits above the table's range; bit 9, for example, gives a text ending in "9=1",
    // so a set flag is not lost.
    qCDebug(lcJournals) << "Unknown event access: " << bit;
    return QCoreApplication::translate("QObject", "Неизвестный код. Бит ") + QString::number(bit) +
           QStringLiteral("=1");
}

QStringList EventRecognizer::parse_events(const JournalRecord &record)
{
    // Only the low 16 bits count. An event of 5 (binary 101) gives the texts of bits 0 and 2, in
    // that order; a missing or unreadable value becomes 0 and gives an empty list.
    const unsigned mask = record.value(QStringLiteral("event")).toUInt() & 0xFFFFu;
    QStringList out;
    for (unsigned long bit = 0; bit < 16; ++bit)
        if (mask & (1u << bit))
            out.append(recognize_event_quality(bit, true));
    return out;
}
