#pragma once

#include <QListWidget>
#include <QStringList>
#include <QStringView>
#include <QWidget>

#include <vector>

class QAction;
class QMenu;
class QPushButton;
class SpinBoxDelegate;

// Editable list of meter numbers with a context menu (add, delete, delete all).
class MeterListWgt : public QListWidget
{
    Q_OBJECT
public:
    explicit MeterListWgt(QWidget *parent = nullptr);

    QAction *action_delete() const { return actDelete; }

public slots:
    void add_meter();
    void delete_meter();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QAction *actAdd;
    QAction *actDelete;
    QAction *actClear;
    QMenu *contextMenu;
    SpinBoxDelegate *delegate;
};

// The dialog of the meter list of a group reading.
class MeterNumberDidazadurareWgt : public QWidget
{
    Q_OBJECT
public:
    explicit MeterNumberDidazadurareWgt(QWidget *parent = nullptr);

    // The meter numbers of the rows, in row order; rows that hold no 32-bit number are left out.
    std::vector<unsigned int> get_meter_numbers() const;
    // Appends the numbers of a meter-list file; with `replace` they take the place of the list. A file without a
    // usable number leaves the list as it was.
    void parse_meters_from_file(QStringView path, bool replace = false);

    MeterListWgt *meter_list() const { return listMeters; }

public slots:
    void btnOKClicked();
    void btnLoadMetersFromFileClicked();

signals:
    void sgn_meter_numbers_loaded(const std::vector<unsigned int> &numbers);

private:
    QStringList invalid_rows() const;

    MeterListWgt *listMeters;
    QPushButton *btnAdd;
    QPushButton *btnLoad;
    QPushButton *btnDelete;
    QPushButton *btnOK;
};
