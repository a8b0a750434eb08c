/*
 * Sizes table columns in two stages. Model signals mark a change and start a single-shot timer,
 * whose timeout measures just the rows past the last measured count; a separate call measures the
 * whole table and moves that count to its end. Both stages share the remembered model, row count
 * and column count, and clearing the model makes the next timed fit start over from the header
 * captions.
 */
#include "reading/widget_log_columns.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

TableColumnFitter::TableColumnFitter(QTableView *view_, std::initializer_list<QAbstractItemModel *> models,
                                     QObject *parent, int interval_ms)
    : QObject(parent), view(view_)
{
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    timer.setSingleShot(true);
    timer.setInterval(interval_ms);
    connect(&timer, &QTimer::timeout, this, &TableColumnFitter::fit_new_rows);
    for (QAbstractItemModel *model : models) {
        connect(model, &QAbstractItemModel::rowsInserted, this, [this, model] { schedule(model); });
        connect(model, &QAbstractItemModel::columnsInserted, this, [this, model] {
            forget();
            schedule(model);
        });
        connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { forget(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { forget(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { forget(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { forget(); });
    }
}

void TableColumnFitter::schedule(const QAbstractItemModel *sender)
{
    if (!view || view->model() != sender)
        return;
    // Timed fits leave this set, so fit_all() still measures the whole table after them.
    changed = true;
    // A running timer is left alone: restarting it on each insert would let a steady stream of
    // rows keep putting the fit off.
    if (!timer.isActive())
        timer.start();
}

void TableColumnFitter::fit_new_rows()
{
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model)
        return;
    QHeaderView *header = view->horizontalHeader();
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    if (model != measured_model || columns != measured_columns || rows < measured_rows) {
        // Another table than the one measured so far: from its header captions.
        measured_model = model;
        measured_columns = columns;
        measured_rows = 0;
    }
    const int grid = view->showGrid() ? 1 : 0;
    for (int c = 0; c < columns; ++c) {
        if (header->isSectionHidden(c))
            continue;
        // With 40 rows measured and 45 present, the current width is the floor and rows 40 to 44
        // can only raise it. From row 0 the caption width is the floor, so a column may also
        // shrink.
        int width = measured_rows == 0 ? (header->isHidden() ? 0 : header->sectionSizeHint(c)) : header->sectionSize(c);
        for (int r = measured_rows; r < rows; ++r)
            width = std::max(width, view->sizeHintForIndex(model->index(r, c)).width() + grid);
        if (width != header->sectionSize(c))
            header->resizeSection(c, width);
    }
    measured_total += rows - measured_rows;
    measured_rows = rows;
}

void TableColumnFitter::fit_all(bool always)
{
    timer.stop();
    if (!view || (!changed && !always))
        return;
    changed = false;
    view->resizeColumnsToContents();
    // The widths now fit every row: later rows widen them from here.
    measured_model = view->model();
    measured_rows = measured_model ? measured_model->rowCount() : 0;
    measured_columns = measured_model ? measured_model->columnCount() : 0;
}
