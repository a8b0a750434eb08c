// The firmware page's handling of the device's answers: an update of the main controller is started in block,
// Kestorfix or bootloader-free differential mode, and every further piece of input is an answer, an empty answer,
// a missing answer or a reconnect. The stored-header and image-difference decoders run on the input as well.
#include "core/message_boxes.h"
#include "firmware/firmware_packets.h"
#include "firmware/soft_update_struct.h"
#include "firmware/widget_update_fw.h"
#include "fuzz_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_widgets();
    MessageBoxes::set_automatic(true);
    return 0;
}

namespace {

QString image_file(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(fuzz_folder()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzChunks input(data, size);
    const uint8_t mode = input.choice() % 3;
    QByteArray image;
    input.next(image);
    image = image.repeated(4);

    soft_update header;
    soft_update_from_bytes(image.left(SOFT_UPDATE_SIZE), header);

    MessageBoxes::clear();
    widget_update_fw page(DEVICE_METER);
    page.set_version_communication_soft_raw(input.choice() % 2 ? "7.4.0.1" : "6.9.0.1");
    page.set_using_service_password_update_fw(true);
    if (mode == 2) {
        QByteArray changed = image;
        QByteArray other;
        input.next(other);
        for (int i = 0; i < other.size() && i < changed.size(); ++i)
            changed[i] = char(changed.at(i) ^ other.at(i));
        page.update_fw_differencial(image_file("old.bin", image), image_file("new.bin", changed + other), true);
        page.proceed_firmwaring();
    } else {
        page.findChild<QCheckBox *>(QStringLiteral("chkUseKestorfix"))->setChecked(mode == 1);
        const QString path = image_file("fw.bin", image);
        MessageBoxes::set_file_name_provider([path](const MessageBoxes::FileQuestion &) { return path; });
        page.findChild<QPushButton *>(QStringLiteral("pushButton_file_fw_update"))->click();
    }
    QByteArray answer;
    while (input.next(answer)) {
        switch (input.choice() % 8) {
        case 0:
            page.slot_read_empty_data_tervo5();
            break;
        case 1:
            page.no_answer_from_meter();
            break;
        case 2:
            page.proceed_firmwaring();
            QCoreApplication::processEvents();
            break;
        default:
            page.data_from_meter_recieved(QVariant(answer));
            break;
        }
    }
    page.slot_stop_reading();
    return 0;
}
