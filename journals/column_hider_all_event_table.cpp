/*
 * Builds a panel of check boxes that steer the column visibility of a table view. The constructor
 * makes the boxes from a constant table, checks them all and then lays them out in a grid. From
 * then on the Qt signal of a box drives the work: a state change reaches one shared slot, which
 * finds the column in a property of the sending box and hides or shows it.
 */
#include "journals/column_hider_all_event_table.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QTableView>

namespace {

struct BoxSpec
{
    int column;
    const char *text;
};

// QT_TRANSLATE_NOOP only marks the texts for the translation tools; tr() looks them up when the
// boxes are made. The order here is the order on the panel.
const BoxSpec box_specs[] = {
    {2, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Время ПУ")},
    {3, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Напряжение в момент\nформирования события")},
    {4, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Достигнутый\nминимум/максимум")},
    {5, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "События U")},
    {6, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "События I")},
    {7, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "События вкл/выкл ПУ,\nреле нагрузки")},
    {8, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "События программирования\nпараметров счетчика")},
    {9, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "События\nвнешних\nвоздействий")},
    {10, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Коммуникационные\nсобытия")},
    {11, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "События\nконтроля\nдоступа")},
    {12, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Журнал\nсамодиагностики")},
    {13, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Превышение\nреактивной\nмощности")},
    {14, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Параметры\nкачества\nсети")},
    {15, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Коррекция времени\nНовое время")},
    {16, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Коррекция времени\nСтарое время")},
    {17, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Контроль блокиратора\nреле нагрузки")},
    {18, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Качество за отчетный период\nДата и время\nзахвата")},
    {19, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Качество за отчетный период\nСуммарное время\nотклонения U")},
    {20, QT_TRANSLATE_NOOP("ColumnHiderAllEventTable", "Качество за отчетный период\nКоличество перенапряжений")},
};

// Nineteen boxes give rows of ten and nine: index 10 (column 12) goes to row 10 / 10 = 1, grid
// column 10 % 10 = 0.
constexpr int boxes_in_first_row = 10;

} // namespace

ColumnHiderAllEventTable::ColumnHiderAllEventTable(QTableView *view, QWidget *parent)
    : QWidget(parent), table_view(view)
{
    create_checkboxes();
    // A new QCheckBox is unchecked, so this emits stateChanged and shows the columns through the
    // slot; it has to follow the connections.
    set_check_all(true);
    auto *grid = new QGridLayout(this);
    for (int i = 0; i < boxes.size(); ++i)
        grid->addWidget(boxes.at(i), i / boxes_in_first_row, i % boxes_in_first_row);
}

void ColumnHiderAllEventTable::create_checkboxes()
{
    for (const BoxSpec &spec : box_specs) {
        auto *box = new QCheckBox(tr(spec.text), this);
        box->setProperty("col_num", spec.column);
        connect(box, &QCheckBox::stateChanged, this, &ColumnHiderAllEventTable::chk_state_changed);
        boxes.append(box);
    }
}

void ColumnHiderAllEventTable::set_check_all(bool checked)
{
    for (QCheckBox *box : boxes)
        box->setChecked(checked);
}

void ColumnHiderAllEventTable::chk_state_changed(int state)
{
    // sender() is null when the slot is called directly, not by a signal; then nothing changes.
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box || !table_view)
        return;
    table_view->setColumnHidden(box->property("col_num").toInt(), state == Qt::Unchecked);
}
