#pragma once
// Time-correction journal (0.0.99.98.13.255): new time, old time, operating time.

#include "journals/spodes_fixed_journal_model.h"

class TModel_TimeCorrection : public SpodesFixedJournalModel
{
    Q_OBJECT
public:
    explicit TModel_TimeCorrection(Logs kind = LOGS_TIME_CORRECTION, QObject *parent = nullptr);
};
