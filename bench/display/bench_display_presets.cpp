// The preset box of the display page with 100 presets of 1 MiB each (codes padded with blanks): the cost of one tick
// in a display list, which re-marks every preset, and of the listing done again at a later connection.
//
//   QT_QPA_PLATFORM=offscreen bench_display_presets

#include "core/message_boxes.h"
#include "display/display_presets_wgt.h"
#include "display/main_widget_display_data_wgt.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int preset_count = 100;
constexpr int preset_size = 1 << 20; // the largest preset the box reads

const QByteArray preset_head = "<!DOCTYPE display_preset>\n"
                               "<preset>\n"
                               " <meter_params meter_type=\"1ph\"/>\n"
                               " <checked_obises_auto>\n"
                               "  <obis>1.0.1.8.0.255</obis>\n"
                               "  <obis>0.0.0.9.1.255</obis>\n"
                               " </checked_obises_auto>\n"
                               " <checked_obises_manual>\n"
                               "  <obis>1.0.1.8.0.255</obis>\n"
                               "  <obis>1.0.1.18.0.255</obis>\n"
                               " </checked_obises_manual>\n";
const QByteArray preset_tail = "</preset>\n";

struct Folder
{
    QTemporaryDir dir;
    Folder()
    {
        const int padding = preset_size - preset_head.size() - preset_tail.size();
        const QByteArray content = preset_head + QByteArray(padding, ' ') + preset_tail;
        for (int i = 0; i < preset_count; ++i) {
            QFile f(dir.filePath(QStringLiteral("1ph_p%1.xml").arg(i)));
            if (f.open(QIODevice::WriteOnly))
                f.write(content);
        }
    }
};

void BM_TickWith100PresetsOf1MiB(benchmark::State &state)
{
    Folder folder;
    MainWidgetDisplayDataWgt page;
    page.presets()->set_presets_folder(folder.dir.path());
    page.set_current_meter_type(METER_TYPE_1PH);
    QCheckBox *tick = page.container_1f()->auto_editor()->findChildren<QCheckBox *>().first();
    for (auto _ : state)
        tick->setChecked(!tick->isChecked());
    state.counters["rows"] = page.presets()->preset_list()->count();
}
BENCHMARK(BM_TickWith100PresetsOf1MiB)->Unit(benchmark::kMillisecond);

// A connection after the first one: the folder has not changed since.
void BM_ListingAgainWith100PresetsOf1MiB(benchmark::State &state)
{
    Folder folder;
    MainWidgetDisplayDataWgt page;
    page.presets()->set_presets_folder(folder.dir.path());
    page.set_current_meter_type(METER_TYPE_1PH);
    for (auto _ : state)
        page.set_current_meter_type(METER_TYPE_1PH);
}
BENCHMARK(BM_ListingAgainWith100PresetsOf1MiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MessageBoxes::set_automatic(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
