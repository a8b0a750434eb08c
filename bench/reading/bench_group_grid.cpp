// Group reading page with a list of thousands of meters: time from the list to the grid on the screen (the list
// handed to the page, the window laid out and painted), and the time to write one meter's values into it. Both
// should grow linearly with the meters (the 10,000 to 1,000 ratio near 10). Not a timed test; run by hand in a
// Release build.

#include "core/common_functions.h"
#include "reading/group_meters_table_model.h"
#include "reading/group_meters_wgt.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QTableView>

#include <vector>

namespace {

std::vector<unsigned int> meter_list(int count)
{
    std::vector<unsigned int> meters;
    meters.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        meters.push_back(unsigned(10000000 + i * 7));
    return meters;
}

// The list arrives and the grid is shown: the page laid out and painted once.
void list_to_grid(benchmark::State &state)
{
    const std::vector<unsigned int> meters = meter_list(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        GroupMetersWgt page;
        page.resize(1200, 700);
        page.show();
        QApplication::processEvents();
        state.ResumeTiming();

        page.set_list_meters(meters);
        page.set_meter_number_for_exchange(meters.front());
        page.findChild<QTableView *>()->viewport()->repaint();
        QApplication::processEvents();
        benchmark::DoNotOptimize(page.model()->columnCount());
    }
    state.SetComplexityN(state.range(0));
}

// The values of one meter, in the middle of the list, written as the identity reader hands them over.
void one_meter_values(benchmark::State &state)
{
    const std::vector<unsigned int> meters = meter_list(int(state.range(0)));
    GroupMetersWgt page;
    page.resize(1200, 700);
    page.show();
    page.set_list_meters(meters);
    QApplication::processEvents();
    const unsigned int meter = meters.at(meters.size() / 2);
    for (auto _ : state) {
        page.set_meter_number_for_exchange(meter);
        page.set_serial_number_from_meter(QByteArray::number(meter));
        page.set_type_phase_meter(METER_TYPE_3PH);
        page.set_version_metrologic_soft("1.0.3");
        page.set_version_communication_soft_raw("1.2.6.4");
        page.set_meter_date_time(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        page.set_active_power(QStringLiteral("1523"));
        page.set_active_total_energy(QStringLiteral("123456.789"));
        page.set_amperage(QStringLiteral("5.123"));
        page.set_interval_power_profile(30);
        QApplication::processEvents();
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(list_to_grid)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(one_meter_values)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
