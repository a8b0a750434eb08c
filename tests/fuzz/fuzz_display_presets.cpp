// The display presets: a preset file of arbitrary content in the preset folder is listed (or skipped as damaged)
// and, when listed, opened and applied.
#include "core/message_boxes.h"
#include "display/display_presets_wgt.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QListWidget>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_widgets();
    MessageBoxes::set_automatic(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = QDir(fuzz_folder()).filePath(QStringLiteral("presets"));
    QDir().mkpath(folder);
    {
        QFile file(QDir(folder).filePath(QStringLiteral("preset.xml")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    MessageBoxes::clear();
    DisplayPresetsWgt presets;
    presets.set_presets_folder(folder);
    for (Meter_type type : {METER_TYPE_1PH, METER_TYPE_3PH}) {
        presets.set_meter_type(type);
        QListWidget *list = presets.preset_list();
        if (list->count() > 0) {
            presets.preset_item_clicked(list->item(0));
            presets.apply_preset();
        }
    }
    return 0;
}
