/*
 * Turns record maps into rows of the fixed journal tables and sorts those rows. insert_row() fills
 * the index, operating time and time cells from the map, has EventRecognizer supply the event text
 * and appends through the base class, after which data() returns the cells as stored. The time is
 * kept as text, so sorting by it has to parse it back.
 */
#include "journals/log_events_table_models.h"

#include "journals/journals_log.h"

namespace {

// The position in the list is the column number; headerData() cuts the list to the model's width,
// so a table of five columns ends with the event caption.
const QStringList fixed_headers = {
    QStringLiteral("№ п/п"),
    QStringLiteral("Индекс записи в архиве"),
    QStringLiteral("Время работы (сек)"),
    QStringLiteral("Время"),
    QStringLiteral("Cобытие"), // the first letter is a Latin C, as the tables always showed it
    QStringLiteral("Напряжение в момент\nформирования события (В)"),
    QStringLiteral("Достигнутый\nмаксимум/минимум"),
};

const QString key_ts = QStringLiteral("ts");

} // namespace

void ColumnSorter::sort_rows(int column, QList<QHash<int, QVariant>> &rows, Qt::SortOrder order)
{
    switch (column) {
    case 0:
    case 1:
        journals::sort_rows<int>(rows, order, [column](const journals::Row &r) { return r.value(column).toInt(); });
        break;
    case 2:
        journals::sort_rows<uint>(rows, order, [](const journals::Row &r) { return r.value(2).toUInt(); });
        break;
    case 3:
        // The key is built from the parsed time, so the order does not depend on how the text is
        // written.
        journals::sort_rows<std::pair<int, qint64>>(rows, order, [](const journals::Row &r) {
            return journals::time_key(journals::wall_clock_from_text(r.value(3).toString()));
        });
        break;
    default:
        break;
    }
}

FixedJournalModel::FixedJournalModel(Logs kind, int columns, QObject *parent)
    : JournalModelBase(parent), journal_kind(kind), column_count(columns)
{
}

int FixedJournalModel::columnCount(const QModelIndex &) const
{
    return column_count;
}

QVariant FixedJournalModel::data(const QModelIndex &index, int role) const
{
    return cell_answer(index, role, as_stored, Foreground::WhileStopped);
}

QVariant FixedJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header(section, orientation, role, fixed_headers.mid(0, column_count));
}

void FixedJournalModel::insert_row(const QMap<QString, QVariant> &record)
{
    if (!record.contains(key_ts)) {
        if (journal_kind == LOGS_EXT)
            qCDebug(lcJournals) << "OUT DATE!!! insert_row(QVariantMap vm)!!!!";
        return;
    }
    journals::Row base;
    base.insert(1, record.value(QStringLiteral("index")).toUInt());
    base.insert(2, record.value(QStringLiteral("timework")).toUInt());
    base.insert(3, journals::time_text(journals::wall_clock_from_seconds(record.value(key_ts).toUInt())));
    if (journal_kind == LOGS_U) {
        // An extra that is not valid gets no cell, and the table then shows that column blank.
        const auto extras = journals::voltage_extras(record.value(QStringLiteral("ext_data")));
        if (extras.first.isValid())
            base.insert(5, extras.first);
        if (extras.second.isValid())
            base.insert(6, extras.second);
    }
    if (journal_kind == LOGS_QUALITY) {
        // The texts are taken from the return value here; scratch keeps anything written to the
        // row argument out of the table.
        journals::Row scratch;
        const QStringList texts =
            EventRecognizer::recognize_event(journal_kind, scratch, record, 4, version_communication_soft)
                .toStringList();
        for (const QString &text : texts) {
            journals::Row row = base;
            // Counted anew on each pass because append_row() lengthens m_data: after 10 rows, two
            // texts give rows 11 and 12. No texts give no row.
            row.insert(0, m_data.size() + 1);
            row.insert(4, text);
            append_row(row);
        }
        return;
    }
    base.insert(0, m_data.size() + 1);
    // The return value is dropped, so the event text can reach the table only through base, at
    // column 4.
    EventRecognizer::recognize_event(journal_kind, base, record, 4, version_communication_soft);
    append_row(base);
}
