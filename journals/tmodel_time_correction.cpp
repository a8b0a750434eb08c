/*
 * Sets up the time-correction table by handing the fixed-journal base its columns: two times and a
 * number at entry positions 0 to 2, after the row number.
 */
#include "journals/tmodel_time_correction.h"

TModel_TimeCorrection::TModel_TimeCorrection(Logs kind, QObject *parent)
    : SpodesFixedJournalModel(kind,
                              {{QStringLiteral("№ п/п"), -1, FixedColumn::Number},
                               {QStringLiteral("Новое время"), 0, FixedColumn::Time},
                               {QStringLiteral("Старое время"), 1, FixedColumn::Time},
                               {QStringLiteral("Время работы (сек)"), 2, FixedColumn::Unsigned}},
                              parent)
{
}
