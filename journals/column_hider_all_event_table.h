#pragma once
// A panel of check boxes that hide and show the columns 2 to 20 of the merged journal table; the record index and
// the operating time (columns 0 and 1) always stay visible.

#include <QWidget>

class QCheckBox;
class QTableView;

class ColumnHiderAllEventTable : public QWidget
{
    Q_OBJECT
public:
    ColumnHiderAllEventTable(QTableView *view, QWidget *parent = nullptr);

    void create_checkboxes();
    void set_check_all(bool checked);
    QList<QCheckBox *> checkboxes() const { return boxes; }

private slots:
    void chk_state_changed(int state);

private:
    QTableView *table_view;
    QList<QCheckBox *> boxes;
};
