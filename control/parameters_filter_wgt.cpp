/*
 * Shows the filter as a grid of check boxes and turns their state into a 64-bit mask and back. A
 * single table ties it together: the position of a row is at once its bit in the mask, its index
 * in `boxes` and its place in the grid. Moving or inserting a row therefore changes the meaning of
 * masks already stored in a meter.
 */
#include "control/parameters_filter_wgt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace iec_filter {

namespace {

// The phase letters are Latin in some texts and Cyrillic in others, as the meter's documentation has them.
const Row table[row_count] = {
    {100, " - номер ПУ"},
    {101, " - активная мощность к потребителю по сумме фаз"},
    {103, " - реактивная мощность к потребителю по сумме фаз"},
    {109, " - полная мощность по сумме фаз"},
    {111, " - ток по сумме фаз"},
    {113, " - общий коэффициент мощности"},
    {114, " - частота сети"},
    {121, " - активная мощность по фазе А"},
    {123, " - реактивная мощность по фазе А"},
    {129, " - полная мощность по фазе А"},
    {131, " - Ток по фазе А"},
    {132, " - напряжение фазы А"},
    {133, " - коэффициент мощности фазы А"},
    {141, " - активная мощность по фазе B"},
    {143, " - реактивная мощность по фазе B"},
    {149, " - полная мощность по фазе В"},
    {151, " - ток по фазе B"},
    {152, " - напряжение фазы В"},
    {153, " - коэффициент мощности фазы В"},
    {161, " - активная мощность по фазе C"},
    {163, " - реактивная мощность по фазе C"},
    {169, " - полная мощность по фазе С"},
    {171, " - ток по фазе C"},
    {172, " - напряжение фазы С"},
    {173, " - коэффициент мощности фазы C"},
    {201, " - телесигнализация"},
    {247, " - линейное напряжение АВ"},
    {257, " - линейное напряжение BC"},
    {267, " - линейное напряжение CA"},
    {1042, " - коэффициент трансформации по току"},
    {1043, " - коэффициент трансформации по напряжению"},
};

} // namespace

// The pointer carries no length; callers must keep the index below row_count.
const Row *rows()
{
    return table;
}

} // namespace iec_filter

ParametersFilterWgt::ParametersFilterWgt(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    auto *check = new QPushButton(tr("Выделить все"), this);
    auto *uncheck = new QPushButton(tr("Сбросить все"), this);
    connect(check, &QPushButton::clicked, this, &ParametersFilterWgt::check_all);
    connect(uncheck, &QPushButton::clicked, this, &ParametersFilterWgt::uncheck_all);
    auto *grid = new QGridLayout;
    constexpr int first_column_rows = 16;
    // The first 16 bits fill column 0 and the other 15 column 1. Bit 20, object 163, lands in row
    // 20 % 16 = 4 of column 20 / 16 = 1.
    for (int bit = 0; bit < iec_filter::row_count; ++bit) {
        const iec_filter::Row &row = iec_filter::rows()[bit];
        boxes[bit] = new QCheckBox(QString::number(row.ioa) + QString::fromUtf8(row.text), this);
        grid->addWidget(boxes[bit], bit % first_column_rows, bit / first_column_rows);
    }
    // Column 2 holds nothing; it takes the spare width and keeps the two columns of boxes together
    // on the left.
    grid->setColumnStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(check);
    buttons->addWidget(uncheck);
    buttons->addStretch();
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(tr("Фильтр параметров отправки в скаду"), this));
    v->addLayout(buttons);
    v->addLayout(grid);
}

uint64_t ParametersFilterWgt::get_parameters_filter() const
{
    // The 1 is widened before the shift, so the mask is built in 64 bits and not in int. Bits 31
    // to 63 stay 0.
    uint64_t mask = 0;
    for (int bit = 0; bit < iec_filter::row_count; ++bit)
        if (boxes[bit]->isChecked())
            mask |= uint64_t(1) << bit;
    return mask;
}

// Bits above 30 have no box and are ignored, so reading the filter back gives them as 0.
void ParametersFilterWgt::set_parameters_filter(uint64_t mask)
{
    for (int bit = 0; bit < iec_filter::row_count; ++bit)
        boxes[bit]->setChecked((mask >> bit) & 1u);
}

// Looks up the bit by object number, as the numbers have gaps: object 103 is the third row, so
// mask 4 gives true for it.
bool ParametersFilterWgt::is_send_parameter(uint64_t mask, int ioa)
{
    for (int bit = 0; bit < iec_filter::row_count; ++bit)
        if (iec_filter::rows()[bit].ioa == ioa)
            return (mask >> bit) & 1u;
    return false;
}

void ParametersFilterWgt::set_checked_all(bool on)
{
    for (QCheckBox *b : boxes)
        b->setChecked(on);
}

void ParametersFilterWgt::check_all()
{
    set_checked_all(true);
}

void ParametersFilterWgt::uncheck_all()
{
    set_checked_all(false);
}
