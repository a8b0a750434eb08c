/*
 * Sets up the load-relay blocker table by handing the fixed-journal base its columns: caption,
 * position in the entry (-1 for the row number) and value form.
 */
#include "journals/tmodel_blocking_relay.h"

TModel_BlockingRelay::TModel_BlockingRelay(Logs kind, QObject *parent)
    : SpodesFixedJournalModel(kind,
                              {{QStringLiteral("№ п/п"), -1, FixedColumn::Number},
                               {QStringLiteral("Время ПУ"), 0, FixedColumn::Time},
                               {QStringLiteral("Блокировка реле нагрузки"), 1, FixedColumn::State},
                               {QStringLiteral("Время работы (сек)"), 2, FixedColumn::Unsigned}},
                              parent)
{
}
