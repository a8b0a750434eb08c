// The archive page's vendor records: the descriptor's index list, each record (time, index, OBIS values) and the
// report built from the records, then the table model filled with them.
#include "fuzz_support.h"
#include "reading/tmodel_log.h"
#include "reading/widget_log.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_init_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzChunks input(data, size);
    QByteArray chunk;
    QList<QVariant> records;
    while (input.next(chunk)) {
        if (chunk.size() >= 16 && chunk.size() < 20) {
            const std::deque<int> indexes = widget_log::descriptor_indexes(chunk);
            if (indexes.size() > 2 * 65536)
                std::abort();
        }
        const QMap<QString, QVariant> record = widget_log::parse_record(chunk, input.choice() % 4);
        if (!record.isEmpty() && records.size() < 64)
            records.append(record);
    }
    QMap<QString, QVariant> archive;
    archive.insert(QStringLiteral("meterings"), records);
    const QMap<QString, QVariant> report = widget_log::path_report_history(archive, records.size() % 2 == 0);
    widget_log::path_report_history_hour(report, archive);
    TModel_log model;
    model.insert_row(report, -1, 0x7FFFFFFF);
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            model.data(model.index(row, column));
    return 0;
}
