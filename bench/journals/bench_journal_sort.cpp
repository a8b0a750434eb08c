// The merged journal table with 100,000 rows of all journals: time to sort it by meter time (what every end of a
// reading does), by record index and by operating time. Target: well under one second per sort.

#include "journals/tmodel_totalevents.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

namespace {

constexpr int rows = 100000;

QByteArray octets(const QDateTime &t)
{
    QByteArray b(12, char(0xFF));
    b[0] = char(t.date().year() >> 8);
    b[1] = char(t.date().year() & 0xFF);
    b[2] = char(t.date().month());
    b[3] = char(t.date().day());
    b[5] = char(t.time().hour());
    b[6] = char(t.time().minute());
    b[7] = char(t.time().second());
    return b;
}

// Rows of the ten vendor journals and of the three DLMS journals, times shuffled so that the sort has work to do.
void fill(TModel_TotalEvents &m)
{
    const uint start = 1700000000u;
    for (int i = 0; i < rows; ++i) {
        const uint slot = uint((qint64(i) * 7919) % rows);
        const int kind = 1 + i % 13;
        if (kind <= LOGS_QUALITY) {
            m.insert_event(Logs(kind), {{"index", i % 4096}, {"ts", start + slot * 60}, {"timework", slot * 60},
                                        {"event", kind == LOGS_QUALITY ? 1 : 1 + i % 5}});
            continue;
        }
        const QByteArray time = octets(QDateTime::fromSecsSinceEpoch(start + slot * 60, Qt::UTC));
        const QList<QVariant> reply{QVariant(QVariantList{time, time, 7u, 9u})};
        if (kind == LOGS_TIME_CORRECTION)
            m.insert_time_correction_log(reply, i);
        else if (kind == LOGS_BLOCKING_RELAY)
            m.insert_blocking_relay_log(QList<QVariant>{QVariant(QVariantList{time, 1, 9u})}, i);
        else
            m.insert_quality_for_period_log(reply, i);
    }
}

void sort_by(benchmark::State &state, int column)
{
    TModel_TotalEvents model;
    fill(model);
    bool ascending = false;
    for (auto _ : state) {
        model.sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
    state.counters["rows"] = model.rowCount();
}

void BM_sort_by_meter_time(benchmark::State &state)
{
    sort_by(state, TModel_TotalEvents::MeterTime);
}

void BM_sort_by_index(benchmark::State &state)
{
    sort_by(state, TModel_TotalEvents::Index);
}

void BM_sort_by_operating_time(benchmark::State &state)
{
    sort_by(state, TModel_TotalEvents::Timework);
}

} // namespace

BENCHMARK(BM_sort_by_meter_time)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_by_index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_by_operating_time)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.journals.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
