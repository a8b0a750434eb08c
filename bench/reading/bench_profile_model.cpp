// Archive table models with 100,000 rows (a year of 3-minute profile rows is some 175,000): time to fill the
// profile table from one range answer and the vendor table from its row maps, time to sort the profile table by
// date and by index, and the peak resident memory of the process. Run one benchmark per process
// (--benchmark_filter) to see each one's peak.

#include "reading/tmodel_log.h"
#include "reading/tmodel_pdu_recieve.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDateTime>

namespace {

constexpr int rows = 100000;

QByteArray dlms_date_time(const QDateTime &t)
{
    QByteArray b(12, char(0));
    const QDate d = t.date();
    const QTime h = t.time();
    b[0] = char(d.year() >> 8);
    b[1] = char(d.year() & 0xFF);
    b[2] = char(d.month());
    b[3] = char(d.day());
    b[4] = char(0xFF);
    b[5] = char(h.hour());
    b[6] = char(h.minute());
    b[7] = char(h.second());
    b[8] = char(0xFF);
    b[9] = char(0x80);
    return b;
}

QMap<QString, QVariant> entries()
{
    static QMap<QString, QVariant> built;
    if (built.isEmpty()) {
        QVariantList list;
        list.reserve(rows);
        const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
        for (int i = 0; i < rows; ++i) {
            // half-hour load profile, entries shuffled in blocks so that sorting has work to do
            const int slot = (i * 7919) % rows;
            list.append(QVariant(QVariantList{dlms_date_time(start.addSecs(qint64(slot) * 1800)), 1000 + i, 2000 + i,
                                              -i, 4000u + unsigned(i)}));
        }
        built.insert(QStringLiteral("meterings"), list);
    }
    return built;
}

// Row maps of the vendor table: time, index, maximum power and the A+ registers.
QMap<QString, QVariant> log_rows()
{
    static QMap<QString, QVariant> built;
    if (built.isEmpty()) {
        const QString keys[] = {QStringLiteral("1.0.0"), QStringLiteral("index"), QStringLiteral("1.6.0"),
                                QStringLiteral("1.8.0"), QStringLiteral("1.8.1"), QStringLiteral("1.8.2")};
        QVariantList list;
        list.reserve(rows);
        for (int i = 0; i < rows; ++i) {
            QVariantMap row;
            row.insert(keys[0], uint(1700000000u + uint(i) * 180u));
            row.insert(keys[1], i);
            row.insert(keys[2], 1000.0 + i);
            row.insert(keys[3], 123456.0 + i);
            row.insert(keys[4], 100000.0 + i);
            row.insert(keys[5], 23456.0);
            list.append(row);
        }
        built.insert(QStringLiteral("meterings"), list);
    }
    return built;
}

double peak_rss_mb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void header(TModel_PDU_Recieve &m)
{
    m.set_header_names(QVariantList{QStringLiteral("0.0.1.0.0.255"), QStringLiteral("1.0.1.29.0.255"),
                                    QStringLiteral("1.0.2.29.0.255"), QStringLiteral("1.0.3.29.0.255"),
                                    QStringLiteral("1.0.4.29.0.255")});
}

void BM_insert_rows(benchmark::State &state)
{
    const auto e = entries();
    for (auto _ : state) {
        TModel_PDU_Recieve m;
        header(m);
        m.insert_rows(e, 0, 0);
        benchmark::DoNotOptimize(m.rowCount());
    }
    state.counters["rows"] = rows;
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_log_insert_row(benchmark::State &state)
{
    const auto e = log_rows();
    for (auto _ : state) {
        TModel_log m;
        m.insert_row(e, 0, 0);
        benchmark::DoNotOptimize(m.rowCount());
    }
    state.counters["rows"] = rows;
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_sort(benchmark::State &state)
{
    const int column = int(state.range(0));
    const auto e = entries();
    TModel_PDU_Recieve m;
    header(m);
    m.insert_rows(e, 0, 0);
    bool ascending = true;
    for (auto _ : state) {
        m.sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
    state.counters["rows"] = m.rowCount();
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

} // namespace

BENCHMARK(BM_insert_rows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_log_insert_row)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sort)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(4);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
