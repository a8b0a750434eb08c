#pragma once
// Network quality for the billing period (0.0.99.98.15.255): capture time, operating time, total time of voltage
// deviation and number of overvoltages. The entry carries the operating time last; the table shows it second.

#include "journals/spodes_fixed_journal_model.h"

class TModel_QualityForPeriod : public SpodesFixedJournalModel
{
    Q_OBJECT
public:
    explicit TModel_QualityForPeriod(Logs kind = LOGS_QUALITY_FOR_PERIOD, QObject *parent = nullptr);
};
