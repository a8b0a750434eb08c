// The key files: a key file (SQLite) of arbitrary content is listed and searched for a meter's key, and the
// security settings' key file (JSON) of arbitrary content fills the key fields or is refused.
#include "core/message_boxes.h"
#include "fuzz_support.h"
#include "server/lic_worker.h"
#include "settings/security_setup_settings_wgt.h"

#include <QDir>
#include <QFile>

#include <exception>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_widgets();
    MessageBoxes::set_automatic(true);
    return 0;
}

namespace {

QString write(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = QDir(fuzz_folder()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MessageBoxes::clear();
    const QString db = write(QStringLiteral("keys.db"), data, size);
    LIC_Worker worker;
    const QFile file(db);
    const QStringList numbers = worker.get_meter_numbers_list(file);
    for (const QString &number : numbers.mid(0, 4)) {
        try {
            worker.get_key(number, file);
        } catch (const std::exception &) {
        }
    }
    try {
        worker.get_key(QStringLiteral("1"), file);
    } catch (const std::exception &) {
    }
    static SecuritySetupSettingsWgt *security = new SecuritySetupSettingsWgt();
    security->load_keys_from_file(write(QStringLiteral("keys.json"), data, size));
    return 0;
}
