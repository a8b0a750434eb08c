/*
 * Checks the row bookkeeping and signals of CommonTableModel and the editors that the two spin box
 * delegates create. A small one-column model fills the base class's storage, and signal spies or
 * connected lambdas then record what each operation announces. The delegate tests follow the path
 * of an edit: create the editor, load a cell into it, change the value, write it back to a
 * standard model. Each test builds its own models and delegates, so the tests share no state and
 * do not depend on their order.
 */
#include "core/commontablemodel.h"
#include "core/spinboxdelegate.h"

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QtTest>

namespace tst_commontablemodel {

namespace {

// Minimal concrete model: each row maps a column number to its value, and only column 0 is filled.
class RowsModel : public CommonTableModel
{
public:
    using CommonTableModel::CommonTableModel;
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() >= m_data.size())
            return QVariant();
        return m_data.at(index.row()).value(index.column());
    }
    // Appends to the rows already there and announces the change as a model reset, so a spy on
    // modelReset must be created after this call if it is to count only later resets. Row i holds
    // the value i under key 0.
    void fill(int rows)
    {
        beginResetModel();
        for (int i = 0; i < rows; ++i)
            m_data.append({{0, i}});
        endResetModel();
    }
};

} // namespace

// Q_OBJECT stands in a .cpp file, so the moc output has to be included at the end of this file.
class TestCommonTableModel : public QObject
{
    Q_OBJECT
private slots:
    void remove_table_order();
    void remove_table_empty();
    void clear_without_signals();
    void stop_reading_always_repaints();
    void copies_and_names();
    // Qt Test runs this slot first and then calls spin_box_ranges once for each row it adds.
    void spin_box_ranges_data();
    void spin_box_ranges();
    void spin_box_edit_round_trip();
    void double_spin_box();
};

void TestCommonTableModel::remove_table_order()
{
    RowsModel model;
    model.fill(3);
    QStringList events;
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [&](const QModelIndex &parent, int first, int last) {
                // A failure here is recorded but returns from the lambda only, so the test
                // function itself goes on.
                QVERIFY(!parent.isValid());
                events << QStringLiteral("begin %1-%2").arg(first).arg(last);
            });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex &, int first, int last) {
        events << QStringLiteral("end %1-%2").arg(first).arg(last);
    });
    model.removeTable();
    // Rows go one at a time from the last to the first, each with its own begin and end pair: 3
    // rows give 6 events, starting at index 2.
    QCOMPARE(events, QStringList({"begin 2-2", "end 2-2", "begin 1-1", "end 1-1", "begin 0-0", "end 0-0"}));
    QCOMPARE(model.rowCount(), 0);
}

void TestCommonTableModel::remove_table_empty()
{
    RowsModel model;
    QSignalSpy about(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeTable();
    // With no rows there is no valid range to announce, so even the begin signal must stay away.
    QCOMPARE(about.count(), 0);
    QCOMPARE(removed.count(), 0);
}

void TestCommonTableModel::clear_without_signals()
{
    RowsModel model;
    model.fill(4);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.clear_m_data();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.get_row_count(), 0);
    // Counts cannot be negative, so a zero sum proves that none of the three signals was sent.
    QCOMPARE(removed.count() + reset.count() + changed.count(), 0);
}

void TestCommonTableModel::stop_reading_always_repaints()
{
    RowsModel model;
    QVERIFY(model.get_stop_reading());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The flag is already true in a new model, so this call changes nothing and must still emit
    // dataChanged.
    model.set_stop_reading(true);
    model.set_stop_reading(false);
    QCOMPARE(changed.count(), 2);
    // The first emission carries two invalid indexes and an empty role list, so it names no
    // particular cell or role.
    QVERIFY(!changed.at(0).at(0).value<QModelIndex>().isValid());
    QVERIFY(!changed.at(0).at(1).value<QModelIndex>().isValid());
    QVERIFY(changed.at(0).at(2).value<QVector<int>>().isEmpty());
    QVERIFY(!model.get_stop_reading());
}

void TestCommonTableModel::copies_and_names()
{
    RowsModel model;
    QCOMPARE(model.get_version_communication_soft(), Version_Communication_Soft());
    model.set_version_communication_soft(meter_version_from_str(QStringLiteral("64")));
    QCOMPARE(meter_firmware_version_to_str(model.get_version_communication_soft()), QStringLiteral("6.4"));
    model.fill(2);
    // Taken before removeTable() so that the sizes below show whether the copy outlives the
    // model's own rows.
    const auto rows = model.return_m_data();
    model.removeTable();
    QCOMPARE(rows.size(), 2); // the copy is the caller's
    QCOMPARE(rows.at(1).value(0).toInt(), 1);
    // 65535 is the largest unsigned short, so both ends of the parameter's range give an empty
    // name.
    for (unsigned short c : {0, 1, 65535})
        QCOMPARE(model.get_column_name(c), QString());
}

void TestCommonTableModel::spin_box_ranges_data()
{
    QTest::addColumn<uint>("minimum");
    QTest::addColumn<uint>("maximum");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("0,0 means 1..64") << 0u << 0u << 1 << 64;
    // A minimum of 0 is kept as 0 when the maximum is not 0; only the pair 0,0 turns into 1..64.
    QTest::newRow("meter numbers") << 0u << 999999999u << 0 << 999999999;
    QTest::newRow("1..12") << 1u << 12u << 1 << 12;
}

void TestCommonTableModel::spin_box_ranges()
{
    QFETCH(uint, minimum);
    QFETCH(uint, maximum);
    QFETCH(int, low);
    QFETCH(int, high);
    // Declared before the editor, so it is destroyed after it: the scoped pointer deletes the
    // child first and the parent does not delete it again.
    QWidget parent;
    SpinBoxDelegate delegate(minimum, maximum);
    QScopedPointer<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
    auto *box = qobject_cast<QSpinBox *>(editor.data());
    QVERIFY(box);
    QCOMPARE(box->minimum(), low);
    QCOMPARE(box->maximum(), high);
    QCOMPARE(box->parentWidget(), &parent);

    SpinBoxDelegate one_argument;
    QScopedPointer<QWidget> e2(one_argument.createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
    QCOMPARE(qobject_cast<QSpinBox *>(e2.data())->maximum(), 64);
}

void TestCommonTableModel::spin_box_edit_round_trip()
{
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), 17, Qt::EditRole);
    QWidget parent;
    SpinBoxDelegate delegate(0, 100);
    QScopedPointer<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
    auto *box = qobject_cast<QSpinBox *>(editor.data());
    delegate.setEditorData(box, model.index(0, 0));
    QCOMPARE(box->value(), 17);
    // The box still shows 17 from the first cell, so reading 0 proves that an empty cell
    // overwrites the old value.
    delegate.setEditorData(box, model.index(1, 0)); // empty cell
    QCOMPARE(box->value(), 0);
    box->setValue(42);
    delegate.setModelData(box, &model, model.index(1, 0));
    // The type is checked apart from the value because toInt() would also turn a string "42" into
    // 42.
    QCOMPARE(model.data(model.index(1, 0), Qt::EditRole).type(), QVariant::Int);
    QCOMPARE(model.data(model.index(1, 0), Qt::EditRole).toInt(), 42);

    QStyleOptionViewItem option;
    option.rect = QRect(3, 4, 50, 20);
    delegate.updateEditorGeometry(box, option, model.index(1, 0));
    QCOMPARE(box->geometry(), option.rect);
}

void TestCommonTableModel::double_spin_box()
{
    QWidget parent;
    DoubleSpinBoxDelegate delegate;
    QScopedPointer<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
    auto *box = qobject_cast<QDoubleSpinBox *>(editor.data());
    QVERIFY(box);
    QCOMPARE(box->minimum(), -10000.0);
    QCOMPARE(box->maximum(), 10000.0);
    QCOMPARE(box->singleStep(), 0.01);
    QCOMPARE(box->decimals(), 3);

    // The limits are set before the second editor is created, which must take them over; the 3
    // decimals stay as they were.
    delegate.set_minimum_value(0.5);
    delegate.set_maximum_value(2.5);
    delegate.set_single_step(0.5);
    QScopedPointer<QWidget> e2(delegate.createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
    auto *b2 = qobject_cast<QDoubleSpinBox *>(e2.data());
    QCOMPARE(b2->minimum(), 0.5);
    QCOMPARE(b2->maximum(), 2.5);
    QCOMPARE(b2->singleStep(), 0.5);
    QCOMPARE(b2->decimals(), 3);

    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), 1.5, Qt::EditRole);
    delegate.setEditorData(b2, model.index(0, 0));
    // 1.5 and the later 2.0 lie inside 0.5..2.5, so the box does not clamp either of them.
    QCOMPARE(b2->value(), 1.5);
    b2->setValue(2.0);
    delegate.setModelData(b2, &model, model.index(0, 0));
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).type(), QVariant::Double);
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).toDouble(), 2.0);

    // The constructor takes its limits directly, here -1.0 to 1.0, with no setter call before the
    // editor is created.
    DoubleSpinBoxDelegate ranged(-1.0, 1.0, 0.1);
    QScopedPointer<QWidget> e3(ranged.createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(e3.data())->maximum(), 1.0);
}

} // namespace tst_commontablemodel

KESTOR_TEST_MAIN(tst_commontablemodel::TestCommonTableModel)
#include "tst_commontablemodel.moc"
