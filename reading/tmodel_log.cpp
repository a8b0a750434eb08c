/*
 * Turns decoded archive records, keyed by OBIS-like strings, into rows of a fixed 25-column table.
 * insert_row() replaces the table: it filters the records by time, announces the number of rows to
 * the view, then builds each row and hands it to the base class. insert_row_data() adds a single
 * record without that filter. Both go through build_row(), which fills a row buffer obtained from
 * the base, so it has to run before each append call. Values are stored as typed cells and become
 * text only in cell_text().
 */
#include "reading/tmodel_log.h"

const std::unordered_map<DLMS_ARCH_index, QByteArray> umapRequestsLogTervo = {
    {ARCH_BILLING_MONTH, QByteArrayLiteral("EF0F0D")},
    {ARCH_DAY, QByteArrayLiteral("EF0F0E")},
    {ARCH_LOAD_PROFILE, QByteArrayLiteral("EF0F0F")},
};

// insert_row() reads this while filtering, so changing it leaves the rows already in the table as
// they are.
bool ch_box_fl = false;

namespace {

constexpr int column_total = 25;
// Records up to three hours past the meter's clock still count as read.
constexpr uint32_t clock_margin_s = 10800;

QString three_decimals(double v)
{
    return QString::number(v, 'f', 3);
}

} // namespace

TModel_log::TModel_log(QObject *parent) : ArchiveTableModel(ARCH_BILLING_MONTH, parent)
{
    // The order must match the column numbers used in build_row(), and the count must equal
    // column_total.
    column_names = QStringList{
        QStringLiteral("счётчик"),        QStringLiteral("   профиль   "), QStringLiteral("index"),
        QStringLiteral("время счётчика"), QStringLiteral("Pmax, Вт"),      QStringLiteral("A+Tсум, кВт⋅ч"),
        QStringLiteral("А+Т1, кВт⋅ч"),    QStringLiteral("А+Т2, кВт⋅ч"),   QStringLiteral("А+Т3, кВт⋅ч"),
        QStringLiteral("А+Т4, кВт⋅ч"),    QStringLiteral("A-Tсум, кВт⋅ч"), QStringLiteral("А-Т1, кВт⋅ч"),
        QStringLiteral("А-Т2, кВт⋅ч"),    QStringLiteral("А-Т3, кВт⋅ч"),   QStringLiteral("А-Т4, кВт⋅ч"),
        QStringLiteral("R+Tсум, квар⋅ч"), QStringLiteral("R+T1, квар⋅ч"),  QStringLiteral("R+T2, квар⋅ч"),
        QStringLiteral("R+T3, квар⋅ч"),   QStringLiteral("R+T4, квар⋅ч"),  QStringLiteral("R-Tсум, квар⋅ч"),
        QStringLiteral("R-T1, квар⋅ч"),   QStringLiteral("R-T2, квар⋅ч"),  QStringLiteral("R-T3, квар⋅ч"),
        QStringLiteral("R-T4, квар⋅ч"),
    };
}

// Number cells are formatted directly; other kinds go through unpack(), so the integer 0 that
// build_row() stores for a missing tariff shows as 0.000.
QVariant TModel_log::cell_text(const Cell &cell, int column) const
{
    if (column >= 4)
        return three_decimals(cell.kind == Cell::Fixed3 || cell.kind == Cell::Double ? cell.d
                                                                                     : unpack(cell).toDouble());
    return ArchiveTableModel::cell_text(cell, column);
}

QVariant TModel_log::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("   ");
    // A negative section would wrap in the cast (-1 becomes 65535), so it is mapped to 25, one
    // past the last column.
    return get_column_name(section < 0 ? column_total : static_cast<unsigned short>(section));
}

// A key absent from the record leaves its cell as new_row() supplied it, except for the tariffs of
// the fourth register.
void TModel_log::build_row(const QMap<QString, QVariant> &record)
{
    std::vector<Cell> &row = new_row(column_total);
    row[0] = serial_cell();
    const QString profile = profile_name(archive_kind);
    if (!profile.isEmpty())
        row[1] = text_cell(profile);
    const auto index = record.constFind(QStringLiteral("index"));
    if (index != record.constEnd())
        row[2] = pack(index.value());
    const auto time = record.constFind(QStringLiteral("1.0.0"));
    if (time != record.constEnd())
        row[3] = Cell::utc_seconds(int64_t(time.value().toUInt()));
    const auto demand = record.constFind(QStringLiteral("1.6.0"));
    // Stored undivided, unlike the energy values below.
    if (demand != record.constEnd())
        row[4] = Cell::fixed3(demand.value().toDouble());

    static const QString tariff_keys[4][5] = {
        {"1.8.0", "1.8.1", "1.8.2", "1.8.3", "1.8.4"},
        {"2.8.0", "2.8.1", "2.8.2", "2.8.3", "2.8.4"},
        {"3.8.0", "3.8.1", "3.8.2", "3.8.3", "3.8.4"},
        {"4.8.0", "4.8.1", "4.8.2", "4.8.3", "4.8.4"},
    };
    for (int c = 1; c <= 4; ++c) {
        // Each register takes five columns, its total first: totals land in 5, 10, 15 and 20, so c
        // = 2, k = 3 fills column 13.
        const int total_column = 5 + (c - 1) * 5;
        double t[4] = {0, 0, 0, 0};
        bool any = false;
        for (int k = 1; k <= 4; ++k) {
            const auto it = record.constFind(tariff_keys[c - 1][k]);
            if (it != record.constEnd()) {
                // Thousandfold reduction to the units of the headings: 1234567 becomes 1234.567.
                t[k - 1] = it.value().toDouble() / 1000;
                row[size_t(total_column + k)] = Cell::fixed3(t[k - 1]);
            } else if (c == 4) {
                row[size_t(total_column + k)] = Cell::integer(0);
            }
            any = any || t[k - 1] != 0;
        }
        if (any) {
            // Any nonzero tariff makes the total their sum, whatever the record's own total says;
            // tariffs of 1000 and 2000 give 3.000. The recorded total is used only when all four
            // are zero or absent.
            row[size_t(total_column)] = Cell::fixed3(((t[0] + t[1]) + t[2]) + t[3]);
        } else {
            const auto total = record.constFind(tariff_keys[c - 1][0]);
            if (total != record.constEnd())
                row[size_t(total_column)] = Cell::fixed3(total.value().toDouble() / 1000);
        }
    }
}

void TModel_log::insert_row_data(const QMap<QString, QVariant> &record)
{
    build_row(record);
    append_row();
}

void TModel_log::insert_row(const QMap<QString, QVariant> &records, int from, int to)
{
    removeTable();
    // Upper limit: three hours past the meter's clock. With the clock unknown there is no upper limit, so the
    // records are still shown instead of every one being hidden.
    const bool limited = meter_date_time.isValid();
    const uint32_t limit = limited ? uint32_t(meter_date_time.toSecsSinceEpoch()) + clock_margin_s : 0;
    const QVariantList list = records.value(QStringLiteral("meterings")).toList();
    // Indexes are collected first because beginInsertRows() needs the final row count before any
    // row is added.
    std::vector<int> admitted;
    admitted.reserve(size_t(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const QMap<QString, QVariant> record = list.at(i).toMap();
        const auto time = record.constFind(QStringLiteral("1.0.0"));
        if (time == record.constEnd())
            continue;
        const uint32_t ts = time.value().toUInt();
        // The limit itself is excluded: with the clock at 1000000 the limit is 1010800, and
        // 1010799 is the last second admitted.
        const bool below_limit = !limited || ts < limit;
        bool admit = false;
        // The flag overrides both range and clock limit; all_data drops only the range.
        if (ch_box_fl)
            admit = true;
        else if (all_data)
            admit = below_limit;
        else
            admit = qint64(from) <= qint64(ts) && qint64(ts) <= qint64(to) && below_limit;
        if (admit)
            admitted.push_back(i);
    }
    // The table stays empty here; beginInsertRows() must not be given a last row of -1.
    if (admitted.empty())
        return;
    append_rows_begin(int(admitted.size()));
    beginInsertRows(QModelIndex(), 0, int(admitted.size()) - 1);
    for (int i : admitted) {
        build_row(list.at(i).toMap());
        append_rows_end();
    }
    endInsertRows();
}
