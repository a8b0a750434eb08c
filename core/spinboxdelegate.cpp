/*
 * Edits number cells in a spin box limited to a range. The view calls createEditor for the box,
 * setEditorData to load the cell, updateEditorGeometry to place it and setModelData to store the
 * result. The limits are read when an editor is made, so a change to them reaches the next editor,
 * not one already open.
 */
#include "core/spinboxdelegate.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

SpinBoxDelegate::SpinBoxDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

SpinBoxDelegate::SpinBoxDelegate(unsigned int minimum_, unsigned int maximum_, QObject *parent)
    : QStyledItemDelegate(parent), minimum(minimum_), maximum(maximum_)
{
}

QWidget *SpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QSpinBox(parent);
    // Two zeros stand for no range given, so a caller that passes 0 and 0 explicitly also gets 1
    // to 64. Other limits must fit a signed 32-bit integer.
    if (minimum == 0 && maximum == 0)
        editor->setRange(1, 64);
    else
        editor->setRange(static_cast<int32_t>(minimum), static_cast<int32_t>(maximum));
    return editor;
}

// The box clamps what it is given: with the range 1 to 64 a cell holding 100 shows 64, and text
// that is no number reads as 0 and shows 1.
void SpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QSpinBox *>(editor))
        box->setValue(index.model()->data(index, Qt::EditRole).toInt());
}

void SpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QSpinBox *>(editor)) {
        // Takes in text still being typed, which value() might not reflect yet.
        box->interpretText();
        model->setData(index, QVariant(box->value()), Qt::EditRole);
    }
}

void SpinBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

DoubleSpinBoxDelegate::DoubleSpinBoxDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

DoubleSpinBoxDelegate::DoubleSpinBoxDelegate(double minimum_, double maximum_, double single_step_, QObject *parent)
    : QStyledItemDelegate(parent), minimum(minimum_), maximum(maximum_), single_step(single_step_)
{
}

QWidget *DoubleSpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QDoubleSpinBox(parent);
    // The box rounds its bounds and its value to this many decimals, so 0.12345 is held as 0.123.
    editor->setDecimals(3);
    editor->setRange(minimum, maximum);
    editor->setSingleStep(single_step);
    return editor;
}

void DoubleSpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor))
        box->setValue(index.model()->data(index, Qt::EditRole).toDouble());
}

void DoubleSpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor)) {
        box->interpretText();
        model->setData(index, QVariant(box->value()), Qt::EditRole);
    }
}

void DoubleSpinBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
