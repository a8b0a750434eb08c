#pragma once
// Base of every table model: rows are hashes from column number to cell value, with a stop-reading flag and the
// meter's communication firmware version for version-dependent columns.

#include "core/common_functions.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QVariant>

class CommonTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CommonTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int get_row_count() const;

    // Stores the flag and asks every attached view to repaint all cells (also when the value does not change).
    void set_stop_reading(bool stop);
    bool get_stop_reading() const { return stop_reading; }
    void set_version_communication_soft(Version_Communication_Soft version);
    Version_Communication_Soft get_version_communication_soft() const { return version_communication_soft; }
    // A copy of the rows (models that store their rows otherwise build it).
    virtual QList<QHash<int, QVariant>> return_m_data() const;

    // Removes every row, announcing each removal separately, from the last row to the first.
    virtual void removeTable();
    // Drops the rows without any model signal.
    virtual void clear_m_data();
    // Display name of a column (header row of exports); the base has none.
    virtual QString get_column_name(unsigned short column) const;

protected:
    bool stop_reading = true;
    Version_Communication_Soft version_communication_soft;
    QList<QHash<int, QVariant>> m_data;
};
