/*
 * Sets up the billing-period quality table from a column list whose numbers are positions in the
 * entry, so 0, 3, 1, 2 moves the last element up behind the capture time.
 */
#include "journals/tmodel_quality_for_period.h"

TModel_QualityForPeriod::TModel_QualityForPeriod(Logs kind, QObject *parent)
    : SpodesFixedJournalModel(
          kind,
          {{QStringLiteral("№ п/п"), -1, FixedColumn::Number},
           {QStringLiteral("Дата и время захвата"), 0, FixedColumn::Time},
           {QStringLiteral("Время работы (сек)"), 3, FixedColumn::Unsigned},
           {QStringLiteral("Суммарное время отклонения напряжения\nза расчетный период (сек)"), 1, FixedColumn::Unsigned},
           {QStringLiteral("Количество перенапряжений\nза расчетный период"), 2, FixedColumn::Unsigned}},
          parent)
{
}
