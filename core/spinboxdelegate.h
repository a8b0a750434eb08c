#pragma once
// Item delegates that edit a cell with an integer or a decimal spin box of fixed range.

#include <QStyledItemDelegate>

class SpinBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SpinBoxDelegate(QObject *parent = nullptr);
    SpinBoxDelegate(unsigned int minimum, unsigned int maximum, QObject *parent = nullptr);

    // Range minimum to maximum, or 1 to 64 when both are 0.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    uint32_t minimum = 0;
    uint32_t maximum = 0;
};

class DoubleSpinBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DoubleSpinBoxDelegate(QObject *parent = nullptr);
    DoubleSpinBoxDelegate(double minimum, double maximum, double single_step, QObject *parent = nullptr);

    void set_minimum_value(double value) { minimum = value; }
    void set_maximum_value(double value) { maximum = value; }
    void set_single_step(double value) { single_step = value; }

    // Range minimum to maximum, the single step, always three decimals.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    double minimum = -10000;
    double maximum = 10000;
    double single_step = 0.01;
};
