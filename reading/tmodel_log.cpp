#include "reading/tmodel_log.h"

const std::unordered_map<DLMS_ARCH_index, QByteArray> umapRequestsLogTervo = {
    {ARCH_BILLING_MONTH, QByteArrayLiteral("EF0F0D")},
    {ARCH_DAY, QByteArrayLiteral("EF0F0E")},
    {ARCH_LOAD_PROFILE, QByteArrayLiteral("EF0F0F")},
};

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

QVariant TModel_log::cell_text(const QHash<int, QVariant> &row, int column) const
{
    if (column >= 4)
        return three_decimals(row.value(column).toDouble());
    return ArchiveTableModel::cell_text(row, column);
}

QVariant TModel_log::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("   ");
    return get_column_name(section < 0 ? column_total : static_cast<unsigned short>(section));
}

void TModel_log::insert_row_data(const QMap<QString, QVariant> &record)
{
    QHash<int, QVariant> row;
    row.insert(0, serial_cell());
    const QString profile = profile_name(archive_kind);
    if (!profile.isEmpty())
        row.insert(1, profile);
    if (record.contains(QStringLiteral("index")))
        row.insert(2, record.value(QStringLiteral("index")));
    if (record.contains(QStringLiteral("1.0.0"))) {
        const uint32_t secs = record.value(QStringLiteral("1.0.0")).toUInt();
        row.insert(3, QDateTime::fromSecsSinceEpoch(qint64(secs), Qt::UTC));
    }
    if (record.contains(QStringLiteral("1.6.0")))
        row.insert(4, three_decimals(record.value(QStringLiteral("1.6.0")).toDouble()));

    for (int c = 1; c <= 4; ++c) {
        const int total_column = 5 + (c - 1) * 5;
        double t[4] = {0, 0, 0, 0};
        bool any = false;
        for (int k = 1; k <= 4; ++k) {
            const QString key = QStringLiteral("%1.8.%2").arg(c).arg(k);
            if (record.contains(key)) {
                t[k - 1] = record.value(key).toDouble() / 1000;
                row.insert(total_column + k, three_decimals(t[k - 1]));
            } else if (c == 4) {
                row.insert(total_column + k, 0);
            }
            any = any || t[k - 1] != 0;
        }
        const QString total_key = QStringLiteral("%1.8.0").arg(c);
        if (any)
            row.insert(total_column, three_decimals(((t[0] + t[1]) + t[2]) + t[3]));
        else if (record.contains(total_key))
            row.insert(total_column, three_decimals(record.value(total_key).toDouble() / 1000));
    }

    append_row(row);
}

void TModel_log::insert_row(const QMap<QString, QVariant> &records, int from, int to)
{
    removeTable();
    // Upper limit: three hours past the meter's clock. With the clock unknown there is no upper limit, so the
    // records are still shown instead of every one being hidden.
    const bool limited = meter_date_time.isValid();
    const uint32_t limit = limited ? uint32_t(meter_date_time.toSecsSinceEpoch()) + clock_margin_s : 0;
    const QVariantList list = records.value(QStringLiteral("meterings")).toList();
    for (const QVariant &element : list) {
        const QMap<QString, QVariant> record = element.toMap();
        const auto time = record.constFind(QStringLiteral("1.0.0"));
        if (time == record.constEnd())
            continue;
        const uint32_t ts = time.value().toUInt();
        const bool below_limit = !limited || ts < limit;
        bool admit = false;
        if (ch_box_fl)
            admit = true;
        else if (all_data)
            admit = below_limit;
        else
            admit = qint64(from) <= qint64(ts) && qint64(ts) <= qint64(to) && below_limit;
        if (admit)
            insert_row_data(record);
    }
}
