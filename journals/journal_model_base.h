#pragma once
// What every journal table model answers alike: cells carry no item flags, only the edit role writes a cell, the
// vertical header shows no numbers, rows are appended one by one and sorts rearrange the rows in place.

#include "core/commontablemodel.h"
#include "journals/journal_cells.h"

#include <QStringList>

class JournalModelBase : public CommonTableModel
{
    Q_OBJECT
public:
    explicit JournalModelBase(QObject *parent = nullptr) : CommonTableModel(parent) {}

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    // How a table answers the foreground role: black while no reading runs, or always black.
    enum class Foreground
    {
        WhileStopped,
        Always
    };
    // The answer to `role` for a cell: `display` (called only for the display and edit roles), the foreground,
    // the centre alignment when `centred`, and nothing for other roles or outside the table.
    template <typename Display>
    QVariant cell_answer(const QModelIndex &index, int role, Display display, Foreground foreground,
                         bool centred = false) const
    {
        if (!has_cell(index))
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return display(m_data.at(index.row()).value(index.column()));
        case Qt::ForegroundRole:
            return foreground == Foreground::Always ? journals::foreground(true) : journals::foreground(stop_reading);
        case Qt::TextAlignmentRole:
            return centred ? QVariant(int(Qt::AlignCenter)) : QVariant();
        default:
            return QVariant();
        }
    }
    static QVariant as_stored(const QVariant &cell) { return cell; }

    // Header of a model whose horizontal captions are `names`; invalid for other roles and unknown sections.
    static QVariant header(int section, Qt::Orientation orientation, int role, const QStringList &names);
    // The row's cell for the display and edit roles; invalid outside the table.
    bool has_cell(const QModelIndex &index) const { return journals::valid_cell(index, m_data.size()); }
    void append_row(const journals::Row &row);
    // Emits the layout signals around the sort of the rows.
    template <typename Sort>
    void sort_rows_in_place(Sort sort)
    {
        emit layoutAboutToBeChanged();
        sort(m_data);
        emit layoutChanged();
    }
};
