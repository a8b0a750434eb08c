#pragma once
// An item delegate that counts how often a view asks it for the size of a cell, for tests of how much of a table a
// page measures (fitting columns to their contents asks for the size of each cell measured).
//
//   auto *counter = new CountingDelegate(view);
//   view->setItemDelegate(counter);
//   ... ; QVERIFY(counter->size_hints <= ...);

#include <QStyledItemDelegate>

class CountingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++size_hints;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable long long size_hints = 0;
};
