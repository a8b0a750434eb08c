/*
 * Connects key files and downloaded documents to the decoder. The file lookups open a
 * sqlite_helper on the file's name for each call, and stored or downloaded documents go through
 * lic_helper, whose lic_read_error passes on to the caller. A document without "devices" is
 * rejected in the same way.
 */
#include "server/lic_worker.h"

#include "server/lic_helper.h"
#include "server/sqlite_helper.h"

MessageException::~MessageException() = default;
lic_read_error::~lic_read_error() = default;

LIC_Worker::LIC_Worker(QObject *parent) : QObject(parent) {}

QStringList LIC_Worker::get_meter_numbers_list(const QFile &file) const
{
    QStringList ids;
    sqlite_helper(file.fileName()).get_lic_list(ids);
    return ids;
}

// An empty result means that no document is stored for the meter or that its devices do not list
// it; a rejected document throws instead.
QString LIC_Worker::get_key(const QString &meter_number, const QFile &file) const
{
    QMap<QString, QByteArray> documents;
    sqlite_helper(file.fileName()).get_lic({meter_number}, documents);
    const auto found = documents.constFind(meter_number);
    if (found == documents.cend())
        return {};

    const QVariantMap map = lic_helper(found.value()).read_lic();
    if (!map.contains(QStringLiteral("devices")))
        throw lic_read_error();

    QVariantList devices = map.value(QStringLiteral("devices")).toList();
    // With a top-level "modem_id" only the first device counts.
    if (map.contains(QStringLiteral("modem_id")) && devices.size() > 1)
        devices = devices.mid(0, 1);

    // Decoded ids are hexadecimal without leading zeros, so "1234567" is looked up as "12d687".
    // Text that is no number becomes "0", just as in decode_modem_ids.
    bool ok = false;
    const uint number = meter_number.toUInt(&ok, 10);
    const QString hex_id = QString::number(ok ? number : 0u, 16);
    for (const QVariant &element : devices) {
        const QVariantMap device = element.toMap();
        if (!device.contains(QStringLiteral("modem_id")))
            continue;
        const QVariantMap ids = device.value(QStringLiteral("modem_id")).toMap();
        // The first device that lists the id wins; later ones are not consulted.
        const auto key = ids.constFind(hex_id);
        if (key != ids.cend())
            return key.value().toString();
    }
    return {};
}

QMap<QString, QVariant> LIC_Worker::get_data_from_byte_array(const QByteArray &document) const
{
    QVariantMap map = lic_helper(document).read_lic();
    if (!map.contains(QStringLiteral("devices")))
        throw lic_read_error();
    return map;
}
