#pragma once
// Load-relay blocker journal (0.0.99.98.18.255): meter time, blocker state, operating time.

#include "journals/spodes_fixed_journal_model.h"

class TModel_BlockingRelay : public SpodesFixedJournalModel
{
    Q_OBJECT
public:
    explicit TModel_BlockingRelay(Logs kind = LOGS_BLOCKING_RELAY, QObject *parent = nullptr);
};
