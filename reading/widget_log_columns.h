#pragma once
// Keeps the columns of a table that grows one row per meter answer fitted to their contents, without measuring the
// whole table for every new row: the rows added since the last fit are measured at most every interval, and
// fit_all() measures the table once, as QTableView::resizeColumnsToContents() does, when a reading ends. While a
// reading runs the columns only widen.
//
//   fitter = new TableColumnFitter(view, {model_a, model_b}, this);   // the models the view may show
//   ...rows arrive...                                                  // fitted within the interval
//   fitter->fit_all();                                                 // at the end of the reading

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <initializer_list>

class QAbstractItemModel;
class QTableView;

class TableColumnFitter : public QObject
{
    Q_OBJECT
public:
    static constexpr int default_interval_ms = 250;

    // The view's header sections become user-sized (Interactive): the fitter sizes them. Rows or columns added to
    // any of `models` while it is the view's model are fitted within `interval_ms`.
    TableColumnFitter(QTableView *view, std::initializer_list<QAbstractItemModel *> models, QObject *parent = nullptr,
                      int interval_ms = default_interval_ms);

    // Measures every row of the view's model now (only when rows or columns came since the last whole fit, or
    // `always`), and drops a pending fit.
    void fit_all(bool always = false);
    // A fit of the new rows is pending.
    bool pending() const { return timer.isActive(); }
    // Rows measured by the fits of new rows so far (for tests and benchmarks).
    qint64 rows_measured() const { return measured_total; }

private:
    void schedule(const QAbstractItemModel *sender);
    void fit_new_rows();
    void forget() { measured_model = nullptr; }

    QPointer<QTableView> view;
    QTimer timer;
    const QAbstractItemModel *measured_model = nullptr;
    int measured_rows = 0;
    int measured_columns = 0;
    bool changed = false; // rows or columns came since the last whole fit
    qint64 measured_total = 0;
};
