/*
 * Lets the user put together a list of meter numbers by hand or from a text file, and emits them
 * as numbers on OK. The rows of the list widget are the only store: buttons, context menu and file
 * loading change them as text, and the text is converted when the numbers are read. OK first looks
 * for rows that are not numbers and goes on to emit and close only when there are none and the
 * list is not empty. Loading checks size and content before it touches the rows, so a refused file
 * leaves the list alone.
 */
#include "connection/meter_number_didazadurare_wgt.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "connection/meter_list_file.h"
#include "core/message_boxes.h"
#include "core/spinboxdelegate.h"

namespace {

Q_LOGGING_CATEGORY(lcMeterList, "kestor.connection")

constexpr Qt::ItemFlags kRowFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;

// Bad lines as a message lists them, each cut to the length a message quotes.
QString quoted_lines(const QStringList &lines)
{
    QStringList quoted;
    for (const QString &line : lines)
        quoted << quoted_line(line);
    return quoted.join(QLatin1Char('\n'));
}

} // namespace

MeterListWgt::MeterListWgt(QWidget *parent)
    : QListWidget(parent), actAdd(new QAction(tr("Добавить номер счетчика"), this)),
      actDelete(new QAction(tr("Удалить номер счетчика"), this)), actClear(new QAction(tr("Удалить все номера"), this)),
      contextMenu(new QMenu(this)), delegate(new SpinBoxDelegate(0, 999999999, this))
{
    contextMenu->addAction(actAdd);
    contextMenu->addAction(actDelete);
    contextMenu->addAction(actClear);
    // A view does not take ownership of its delegate; the delegate is freed because it was created
    // as a child of this widget.
    setItemDelegate(delegate);

    connect(actAdd, &QAction::triggered, this, &MeterListWgt::add_meter);
    connect(actDelete, &QAction::triggered, this, &MeterListWgt::delete_meter);
    connect(actClear, &QAction::triggered, this, &QListWidget::clear);
}

void MeterListWgt::add_meter()
{
    // Passing the list as parent appends the item at once. The starting text is itself a valid
    // number, so a row left unedited counts as meter 111.
    auto *item = new QListWidgetItem(QStringLiteral("111"), this);
    // List items are not editable by default, so without these flags the row could not be changed.
    item->setFlags(kRowFlags);
}

void MeterListWgt::delete_meter()
{
    const int row = currentRow();
    // The current row is -1 when no row is current, for instance in an empty list.
    if (row < 0)
        return;
    // takeItem removes the row and hands its item to the caller, who must delete it.
    delete takeItem(row);
}

void MeterListWgt::contextMenuEvent(QContextMenuEvent *event)
{
    // Deleting is offered only when the menu was opened over a row; adding and clearing are
    // possible anywhere in the list.
    actDelete->setEnabled(itemAt(event->pos()) != nullptr);
    contextMenu->exec(event->globalPos());
}

MeterNumberDidazadurareWgt::MeterNumberDidazadurareWgt(QWidget *parent)
    : QWidget(parent), listMeters(new MeterListWgt(this)), btnAdd(new QPushButton(tr("Добавить"), this)),
      btnLoad(new QPushButton(tr("Загрузить из файла"), this)), btnDelete(new QPushButton(tr("Удалить"), this)),
      btnOK(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(tr("Список счетчиков"));
    // Only a widget without a parent is a window of its own. It then blocks the rest of the
    // application while open and has just a title and a close button; inside a parent it stays an
    // ordinary child widget.
    if (!parent) {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        setWindowModality(Qt::ApplicationModal);
    }
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnOK->setObjectName(QStringLiteral("btnOK"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnDelete);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(listMeters);
    layout->addWidget(btnOK);
    setFixedWidth(350);

    connect(btnAdd, &QPushButton::clicked, listMeters, &MeterListWgt::add_meter);
    connect(btnDelete, &QPushButton::clicked, listMeters, &MeterListWgt::delete_meter);
    connect(btnLoad, &QPushButton::clicked, this, &MeterNumberDidazadurareWgt::btnLoadMetersFromFileClicked);
    connect(btnOK, &QPushButton::clicked, this, &MeterNumberDidazadurareWgt::btnOKClicked);
}

std::vector<unsigned int> MeterNumberDidazadurareWgt::get_meter_numbers() const
{
    std::vector<unsigned int> numbers;
    numbers.reserve(static_cast<std::size_t>(listMeters->count()));
    for (int row = 0; row < listMeters->count(); ++row) {
        unsigned int number = 0;
        // A bad row is logged by its index and skipped, so the result can be shorter than the
        // list. btnOKClicked has already turned such rows away before it calls this.
        if (meter_number_from_text(listMeters->item(row)->text(), &number))
            numbers.push_back(number);
        else
            qCWarning(lcMeterList) << "Meter list row" << row << "is not a meter number and is left out";
    }
    return numbers;
}

QStringList MeterNumberDidazadurareWgt::invalid_rows() const
{
    QStringList rows;
    for (int row = 0; row < listMeters->count(); ++row) {
        const QString text = listMeters->item(row)->text();
        // The null pointer asks for the test alone, by the same rule that get_meter_numbers uses,
        // so the two agree on which rows are valid.
        if (!meter_number_from_text(text, nullptr))
            rows.append(text);
    }
    return rows;
}

void MeterNumberDidazadurareWgt::btnOKClicked()
{
    // This check comes before the numbers are collected, because get_meter_numbers would leave bad
    // rows out and the user would not learn of it. The window stays open so that the rows can be
    // corrected.
    const QStringList invalid = invalid_rows();
    if (!invalid.isEmpty()) {
        MessageBoxes::warning(
            this, tr("Внимание"),
            tr("Не является номером счетчика (0 - 4294967295):\n%1").arg(invalid.join(QLatin1Char('\n'))));
        return;
    }
    const std::vector<unsigned int> numbers = get_meter_numbers();
    // With an empty list nothing is emitted and the window stays open, so receivers of the signal
    // get at least one number.
    if (numbers.empty())
        return;
    emit sgn_meter_numbers_loaded(numbers);
    close();
}

void MeterNumberDidazadurareWgt::btnLoadMetersFromFileClicked()
{
    const QString path = MessageBoxes::open_file_name(nullptr, tr("Выберите файл со списком счетчиков"), QString(),
                                                      QStringLiteral("*.txt"));
    if (path.isEmpty())
        return;
    // The chosen file replaces the list, unless it holds no number at all.
    parse_meters_from_file(path, true);
}

void MeterNumberDidazadurareWgt::parse_meters_from_file(QStringView path, bool replace)
{
    QFile file(path.toString());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The size is checked before reading, so a huge file chosen by mistake is never loaded into
    // memory.
    if (file.size() > kMaxMeterListFileBytes) {
        MessageBoxes::warning(
            this, tr("Внимание"),
            tr("Файл больше 1 МБ не похож на список счетчиков и не загружен:\n%1").arg(path.toString()));
        return;
    }
    // The read has the same limit as the check, which also bounds it if the file grows in between.
    const QByteArray content = file.read(kMaxMeterListFileBytes);
    file.close();

    const MeterListFile parsed = parse_meter_list(content);
    if (parsed.numbers.isEmpty()) {
        // The list on show stays as it was.
        MessageBoxes::warning(this, tr("Внимание"), tr("В файле нет номеров счетчиков:\n%1").arg(path.toString()));
        return;
    }
    // The old rows go only now, after the file has proved to hold at least one number. Without
    // `replace` the new numbers are added behind the existing rows, and repeats between the two
    // are not removed.
    if (replace)
        listMeters->clear();
    for (const QString &number : parsed.numbers)
        listMeters->addItem(number);
    // Items added from plain text get the default flags, which do not allow editing, so the flags
    // are set on every row. Rows that were there before get the same flags again, which changes
    // nothing.
    for (int row = 0; row < listMeters->count(); ++row)
        listMeters->item(row)->setFlags(kRowFlags);

    // This warning comes after the valid numbers are in the list: a file with 123 and 4294967296
    // loads 123 and quotes the other line.
    if (!parsed.rejected.isEmpty()) {
        MessageBoxes::warning(this, tr("Внимание"),
                              tr("Номера вне допустимого диапазона (0 - 4294967295) не загружены:\n%1")
                                  .arg(quoted_lines(parsed.rejected)));
    }
}
