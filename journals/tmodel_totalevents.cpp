/*
 * Builds the single table that merges the meter's journals, turning each incoming record into a
 * row that holds just its own journal's cells. Vendor records come through insert_event(), DLMS
 * entries through insert_spodes_entry() and the three insert_*_log() methods; these begin with
 * start_row(), fill cells keyed by the Column enum and pass the row to append_row(). Cells keep
 * typed values such as dates and numbers, and data() turns them into text when shown, so
 * sort_data() compares values and not strings. Rows are added in the order read;
 * sort_by_meter_time() must be called afterwards to interleave the journals.
 */
#include "journals/tmodel_totalevents.h"

#include "journals/journals_log.h"

namespace {

const QString key_record_time = QStringLiteral("ts");

// Names the columns whose cells hold a QDateTime, which data() passes through time_text(). A new
// date column has to be listed here to be shown in the same format.
bool is_time_column(int column)
{
    return column == TModel_TotalEvents::MeterTime || column == TModel_TotalEvents::NewTime ||
           column == TModel_TotalEvents::OldTime || column == TModel_TotalEvents::CaptureTime;
}

// Takes the record number out of a column 0 cell, so sorting compares numbers and ignores the
// journal: the map {"3": 17} gives 17. A cell without a map is converted directly.
uint number_of(const QVariant &cell)
{
    const QVariantMap map = cell.toMap();
    return map.isEmpty() ? cell.toUInt() : map.first().toUInt();
}

} // namespace

TModel_TotalEvents::TModel_TotalEvents(QObject *parent) : JournalModelBase(parent)
{
    create_headers();
}

// Texts are matched to columns by position, so their order must follow the Column enum. A column
// added there without a text here would leave a null pointer and a blank header.
void TModel_TotalEvents::create_headers()
{
    const char *const texts[ColumnCount] = {
        "Индекс записи\nв архиве",
        "Время работы\nПУ",
        "Время ПУ",
        "Напряжение\nв момент\nформирования\nсобытия (В)",
        "Достигнутый\nмаксимум/минимум",
        "События U",
        "События I",
        "События вкл/выкл ПУ,\nреле нагрузки",
        "События программирования\nпараметров счетчика",
        "События\nвнешних воздействий",
        "Коммуникационные\nсобытия",
        "События\nконтроля доступа",
        "Журнал\nсамодиагностики",
        "Превышение\nреактивной мощности\n(tg сети)",
        "Параметры\nкачества сети",
        "Коррекция времени\nНовое время",
        "Коррекция времени\nСтарое время",
        "Контроль блокиратора\nреле нагрузки",
        "Качество за отчетный период\nДата и время захвата",
        "Качество за отчетный период\nСуммарное время отклонения напряжения\nза расчетный период (сек)",
        "Качество за отчетный период\nКоличество перенапряжений за отчетный период",
    };
    for (int c = 0; c < ColumnCount; ++c)
        headers.emplace(c, QString::fromUtf8(texts[c]));
}

int TModel_TotalEvents::columnCount(const QModelIndex &) const
{
    return int(headers.size());
}

QVariant TModel_TotalEvents::data(const QModelIndex &index, int role) const
{
    const int column = index.column();
    return cell_answer(
        index, role,
        [column](const QVariant &cell) {
            if (is_time_column(column))
                return QVariant(journals::time_text(cell.toDateTime()));
            if (column == Index) {
                const QVariantMap map = cell.toMap();
                return map.isEmpty() ? cell : map.first();
            }
            return cell;
        },
        Foreground::WhileStopped);
}

QVariant TModel_TotalEvents::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("   ");
    const auto it = headers.find(section);
    return it == headers.end() ? QVariant() : QVariant(it->second);
}

void TModel_TotalEvents::sort(int column, Qt::SortOrder order)
{
    sort_rows_in_place([&](journals::Rows &rows) { sort_data(column, rows, order); });
}

void TModel_TotalEvents::sort_by_meter_time()
{
    sort(MeterTime, Qt::AscendingOrder);
}

// Sorts by a typed key: a number for the index and operating time, a time_key() pair for dates. A
// column without a case, such as the event texts, leaves the rows in their present order.
void TModel_TotalEvents::sort_data(int column, QList<QHash<int, QVariant>> &rows, Qt::SortOrder order)
{
    switch (column) {
    case Index:
        journals::sort_rows<uint>(rows, order, [](const journals::Row &r) { return number_of(r.value(Index)); });
        break;
    case Timework:
        journals::sort_rows<uint>(rows, order, [](const journals::Row &r) { return r.value(Timework).toUInt(); });
        break;
    case MeterTime:
    case NewTime:
    case OldTime:
        journals::sort_rows<std::pair<int, qint64>>(rows, order, [column](const journals::Row &r) {
            return journals::time_key(r.value(column).toDateTime());
        });
        break;
    default:
        break;
    }
}

// Undoes start_row(): {"11": 4} gives LOGS_TIME_CORRECTION and 4. Without a map it returns false
// and leaves both outputs untouched. A key that is no number or lies above LOGS_ALL_TOGETHER gives
// LOGS_ALL_SEPARATE and still returns true, so callers must be ready for that kind.
bool TModel_TotalEvents::row_journal(const QHash<int, QVariant> &row, Logs &kind, uint &number)
{
    const QVariantMap map = row.value(Index).toMap();
    if (map.isEmpty())
        return false;
    bool ok = false;
    const uint k = map.firstKey().toUInt(&ok);
    kind = ok && k <= LOGS_ALL_TOGETHER ? Logs(k) : LOGS_ALL_SEPARATE;
    number = map.first().toUInt();
    return true;
}

QHash<int, QVariant> TModel_TotalEvents::start_row(Logs kind, const QVariant &number) const
{
    QVariantMap key;
    key.insert(QString::number(int(kind)), number);
    journals::Row row;
    row.insert(Index, key);
    return row;
}

void TModel_TotalEvents::insert_event(Logs kind, const QMap<QString, QVariant> &record)
{
    if (kind < LOGS_U || kind > LOGS_QUALITY)
        return;
    // A record without its time is dropped, except in the voltage journal, where the missing value
    // is read as 0 seconds.
    if (kind != LOGS_U && !record.contains(key_record_time)) {
        if (kind == LOGS_EXT)
            qCDebug(lcJournals) << "OLD METER!!! OUT DATE!!! insert_events_ext()!!!!";
        return;
    }
    journals::Row row = start_row(kind, record.value(QStringLiteral("index")));
    row.insert(Timework, record.value(QStringLiteral("timework")).toUInt());
    row.insert(MeterTime, journals::wall_clock_from_seconds(record.value(key_record_time).toUInt()));
    if (kind == LOGS_U) {
        const auto extras = journals::voltage_extras(record.value(QStringLiteral("ext_data")));
        if (extras.first.isValid())
            row.insert(Voltage, extras.first);
        if (extras.second.isValid())
            row.insert(Extreme, extras.second);
    }
    const int column = text_column(kind);
    // One quality record can name several events, and each becomes a row of its own with the same
    // index and times: two texts give two rows, no texts give none. The recogniser gets a scratch
    // row, so what it writes there stays out of the appended rows.
    if (kind == LOGS_QUALITY) {
        journals::Row scratch;
        const QStringList texts =
            EventRecognizer::recognize_event(kind, scratch, record, quint16(column), version_communication_soft)
                .toStringList();
        for (const QString &text : texts) {
            journals::Row r = row;
            r.insert(column, text);
            append_row(r);
        }
        return;
    }
    EventRecognizer::recognize_event(kind, row, record, quint16(column), version_communication_soft);
    append_row(row);
}

void TModel_TotalEvents::insert_events(Logs kind, const QList<QVariant> &records)
{
    for (const QVariant &r : records)
        insert_event(kind, r.toMap());
}

void TModel_TotalEvents::insert_event_U(const QMap<QString, QVariant> &record)
{
    insert_event(LOGS_U, record);
}
void TModel_TotalEvents::insert_event_I(const QMap<QString, QVariant> &record)
{
    insert_event(LOGS_I, record);
}
void TModel_TotalEvents::insert_event_rele(const QMap<QString, QVariant> &record)
{
    insert_event(LOGS_RELE, record);
}
void TModel_TotalEvents::insert_event_prog(const QMap<QString, QVariant> &record)
{
    insert_event(LOGS_PROG, record);
}
void TModel_TotalEvents::insert_event_ext(const QMap<QString, QVariant> &record)
{
    insert_event(LOGS_EXT, record);
}
void TModel_TotalEvents::insert_event_com(const QMap<QString, QVariant> &record)
{
    insert_event(LOGS_COM, record);
}
void TModel_TotalEvents::insert_event_access(const QMap<QString, QVariant> &record)
{
    insert_event(LOGS_ACCESS, record);
}
void TModel_TotalEvents::insert_event_diagnos(const QMap<QString, QVariant> &record)
{
    insert_event(LOGS_DIAGNOS, record);
}
void TModel_TotalEvents::insert_event_tg_pow(const QMap<QString, QVariant> &record)
{
    insert_event(LOGS_TG_POW, record);
}
void TModel_TotalEvents::insert_event_quality(const QMap<QString, QVariant> &record)
{
    insert_event(LOGS_QUALITY, record);
}

// Elements are taken by position and each is checked for, so a short entry fills just the cells it
// has and is still appended. An empty reply adds no row.
void TModel_TotalEvents::insert_time_correction_log(const QList<QVariant> &reply, int number)
{
    if (reply.isEmpty())
        return;
    const QList<QVariant> e = reply.first().toList();
    journals::Row row = start_row(LOGS_TIME_CORRECTION, number);
    if (e.size() > 0)
        row.insert(NewTime, journals::wall_clock_from_raw(e.at(0).toByteArray()));
    if (e.size() > 1)
        row.insert(OldTime, journals::wall_clock_from_raw(e.at(1).toByteArray()));
    if (e.size() > 2)
        row.insert(Timework, e.at(2).toUInt());
    append_row(row);
}

void TModel_TotalEvents::insert_blocking_relay_log(const QList<QVariant> &reply, int number)
{
    if (reply.isEmpty())
        return;
    const QList<QVariant> e = reply.first().toList();
    journals::Row row = start_row(LOGS_BLOCKING_RELAY, number);
    if (e.size() > 0)
        row.insert(MeterTime, journals::wall_clock_from_raw(e.at(0).toByteArray()));
    if (e.size() > 1)
        EventRecognizer::recognize_event(LOGS_BLOCKING_RELAY, row, e.at(1).toInt(), BlockingRelay,
                                         version_communication_soft);
    if (e.size() > 2)
        row.insert(Timework, e.at(2).toUInt());
    append_row(row);
}

// The entry's order differs from that of the columns: {time, 120, 3, 5000} puts 120 into
// DeviationTime, 3 into Overvoltages and 5000 into Timework.
void TModel_TotalEvents::insert_quality_for_period_log(const QList<QVariant> &reply, int number)
{
    if (reply.isEmpty())
        return;
    const QList<QVariant> e = reply.first().toList();
    journals::Row row = start_row(LOGS_QUALITY_FOR_PERIOD, number);
    if (e.size() > 0)
        row.insert(CaptureTime, journals::wall_clock_from_raw(e.at(0).toByteArray()));
    if (e.size() > 1)
        row.insert(DeviationTime, e.at(1).toUInt());
    if (e.size() > 2)
        row.insert(Overvoltages, e.at(2).toUInt());
    if (e.size() > 3)
        row.insert(Timework, e.at(3).toUInt());
    append_row(row);
}

// Places an entry whose layout the meter reports: each value is looked up at the position its
// object name has in `captured`. If the name is missing, the time falls back to position 0 and the
// event code to 1, while operating time and voltages fall back to -1, meaning absent.
void TModel_TotalEvents::insert_spodes_entry(Logs kind, const QStringList &captured, const QList<QVariant> &entry,
                                             int number)
{
    if (kind < LOGS_U || kind > LOGS_QUALITY || entry.isEmpty())
        return;
    // Gives an invalid QVariant for -1 and, through QList::value(), for a position past the
    // entry's end, so the isValid() checks below cover both cases.
    const auto element = [&](int position) { return position >= 0 ? entry.value(position) : QVariant(); };
    const auto find = [&](const QString &name, int fallback) {
        const int i = captured.indexOf(name);
        return i >= 0 ? i : fallback;
    };
    int code_position = 1;
    // The loop does not stop at a match, so with several matching names the last one sets the
    // position.
    for (int i = 0; i < captured.size(); ++i)
        if (captured.at(i).startsWith(QLatin1String("0.0.96.11.")) || captured.at(i) == QLatin1String("0.0.96.5.1.255"))
            code_position = i;
    journals::Row row = start_row(kind, number);
    const QVariant time = element(find(QStringLiteral("0.0.1.0.0.255"), 0));
    row.insert(MeterTime, journals::wall_clock_from_raw(time.toByteArray()));
    const QVariant timework = element(find(QStringLiteral("0.0.96.8.0.255"), -1));
    if (timework.isValid())
        row.insert(Timework, timework.toUInt());
    if (kind == LOGS_U) {
        const QVariant voltage = element(find(QStringLiteral("1.0.12.7.0.255"), -1));
        if (voltage.isValid())
            row.insert(Voltage, voltage.toFloat());
        const QVariant extreme = element(find(QStringLiteral("1.0.12.7.4.255"), -1));
        // voltage_extra() is handed the value times 100: 251.5 goes in as 25150.
        if (extreme.isValid())
            row.insert(Extreme, journals::voltage_extra(extreme.toFloat() * 100.0f));
    }
    const QVariant code = element(code_position);
    const int column = text_column(kind);
    if (kind == LOGS_QUALITY) {
        QMap<QString, QVariant> record;
        record.insert(QStringLiteral("event"), code.toUInt());
        for (const QString &text : EventRecognizer::parse_events(record)) {
            journals::Row r = row;
            r.insert(column, text);
            append_row(r);
        }
        return;
    }
    EventRecognizer::recognize_event(kind, row, code.toInt(), quint16(column), version_communication_soft);
    append_row(row);
}
