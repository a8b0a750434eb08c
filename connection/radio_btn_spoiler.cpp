/*
 * Builds link settings panels that unfold under a radio button. The base class owns the button,
 * the scroll area and the animations, while each derived panel fills a layout and hands it to
 * setContentLayout, which measures it and sets the heights to animate between. Checking or
 * unchecking the button then opens or closes the panel. Combo boxes keep their real values as item
 * data, so getters and setters work with the data rather than with positions.
 */
#include "connection/radio_btn_spoiler.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connection/link_input_wgts.h"

namespace {

// Positions of the pages in the stack of the USB modem panel; they must match the order in which
// its constructor inserts them.
enum UsbModemPage
{
    PageMeterNumber = 0,
    PageBaudrate = 1,
    PageScanMeters = 2,
    PageMeterList = 3
};

// Selects the item that carries the data. An unknown value leaves the selection alone, whereas
// passing the -1 from findData on would clear it. Callers cast to int, the type the items were
// stored with.
void select_by_data(QComboBox *combo, const QVariant &data)
{
    const int index = combo->findData(data);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

} // namespace

RadioBtnSpoiler::RadioBtnSpoiler(const QString &title, QWidget *parent)
    : QWidget(parent), mainLayout(new QGridLayout(this)), toggleAnimation(new QParallelAnimationGroup(this)),
      contentArea(new QScrollArea(this)), radioButton(new QRadioButton(title, this))
{
    contentArea->setObjectName(QStringLiteral("contentArea"));
    contentArea->setStyleSheet(QStringLiteral("QScrollArea { background-color: white; border: none; }"));
    contentArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A maximum height of 0 keeps the panel closed until an animation raises it.
    contentArea->setMaximumHeight(0);
    contentArea->setMinimumHeight(0);

    // Minimum and maximum height of the panel move together, which pins its height at each step so
    // the surrounding layout follows. The scroll area's animation must stay last, because
    // setContentLayout finds it by that position and gives the others a different range.
    toggleAnimation->addAnimation(new QPropertyAnimation(this, "minimumHeight"));
    toggleAnimation->addAnimation(new QPropertyAnimation(this, "maximumHeight"));
    toggleAnimation->addAnimation(new QPropertyAnimation(contentArea, "maximumHeight"));

    mainLayout->setVerticalSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(radioButton, 0, 0, 1, 1, Qt::AlignLeft);
    mainLayout->addWidget(contentArea, 1, 0, 1, 3);

    // In an exclusive group this also fires when another button is picked, so the panel that loses
    // the choice folds by itself.
    connect(radioButton, &QRadioButton::toggled, this, &RadioBtnSpoiler::radio_button_toggled);
}

// Takes over the layout, which must already be filled because its size hint is measured here once.
// Widgets added later do not change the stored heights unless this is called again.
void RadioBtnSpoiler::setContentLayout(QLayout &layout)
{
    // A widget refuses a second layout while it still has one, so the old one is deleted first;
    // deleting null does nothing.
    delete contentArea->layout();
    contentArea->setLayout(&layout);
    // Height of the panel without its content. With a 20 px button and 150 px of content, the
    // panel runs from 20 to 170 while the scroll area runs from 0 to 150.
    const int collapsedHeight = sizeHint().height() - contentArea->maximumHeight();
    const int contentHeight = layout.sizeHint().height();
    for (int i = 0; i < toggleAnimation->animationCount() - 1; ++i) {
        auto *animation = static_cast<QPropertyAnimation *>(toggleAnimation->animationAt(i));
        animation->setDuration(animationDuration);
        animation->setStartValue(collapsedHeight);
        animation->setEndValue(collapsedHeight + contentHeight);
    }
    auto *contentAnimation =
        static_cast<QPropertyAnimation *>(toggleAnimation->animationAt(toggleAnimation->animationCount() - 1));
    contentAnimation->setDuration(animationDuration);
    contentAnimation->setStartValue(0);
    contentAnimation->setEndValue(contentHeight);
}

bool RadioBtnSpoiler::is_checked() const
{
    return radioButton->isChecked();
}

// Sets the state from code. The slot is detached meanwhile so that a change does not start the
// animation as well, and animate is then called directly, which also covers a call that leaves the
// button's state unchanged. Other listeners of toggled still hear the change.
void RadioBtnSpoiler::set_checked(bool on)
{
    disconnect(radioButton, &QRadioButton::toggled, this, &RadioBtnSpoiler::radio_button_toggled);
    radioButton->setChecked(on);
    connect(radioButton, &QRadioButton::toggled, this, &RadioBtnSpoiler::radio_button_toggled);
    animate(on);
}

// Each button has its own panel as parent, so Qt's automatic exclusivity among siblings does not
// reach across panels; the shared group provides it. A null group is ignored.
void RadioBtnSpoiler::bind_radio_button_to_group(QButtonGroup *group, int id)
{
    if (group)
        group->addButton(radioButton, id);
}

// One set of animations serves both ways: backward plays from the end values to the start values.
// If it is still running, start() does nothing and only the direction flips, so a half-open panel
// turns back from the height it has reached.
void RadioBtnSpoiler::animate(bool open)
{
    toggleAnimation->setDirection(open ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    toggleAnimation->start();
}

void RadioBtnSpoiler::radio_button_toggled(bool checked)
{
    animate(checked);
}

RadioBtnSerial::RadioBtnSerial(QWidget *parent)
    : RadioBtnSpoiler(tr("Последовательный порт"), parent), cmbAdapter(new QComboBox(this)),
      comPortViewer(new ComPortViewerWgt(this)), cmbStopBits(new QComboBox(this)), cmbParity(new QComboBox(this)),
      baudrateChooser(new BaudrateChooserWgt(this))
{
    cmbAdapter->setObjectName(QStringLiteral("cmbAdapter"));
    cmbStopBits->setObjectName(QStringLiteral("cmbStopBits"));
    cmbParity->setObjectName(QStringLiteral("cmbParity"));
    baudrateChooser->setObjectName(QStringLiteral("baudrateChooser"));

    cmbAdapter->addItem(tr("Оптический порт"), static_cast<int>(OPTICAL_PORT));
    cmbAdapter->addItem(tr("Прочие"), static_cast<int>(SERIAL_OTHER));
    // The data are the QSerialPort::Parity values, which skip 1, so position and value differ:
    // EvenParity is at index 1 but holds 2.
    cmbParity->addItem(QStringLiteral("NoParity"), 0);
    cmbParity->addItem(QStringLiteral("EvenParity"), 2);
    cmbParity->addItem(QStringLiteral("OddParity"), 3);
    cmbParity->addItem(QStringLiteral("SpaceParity"), 4);
    cmbParity->addItem(QStringLiteral("MarkParity"), 5);
    cmbStopBits->addItem(QStringLiteral("1"), 1);
    cmbStopBits->addItem(QStringLiteral("2"), 2);

    auto *content = new QVBoxLayout;
    auto *adapterRow = new QFormLayout;
    adapterRow->addRow(new QLabel(tr("Тип адаптера:"), this), cmbAdapter);
    content->addLayout(adapterRow);
    content->addWidget(comPortViewer);
    auto *lineRow = new QHBoxLayout;
    lineRow->addWidget(new QLabel(tr("Стоп биты:"), this));
    lineRow->addWidget(cmbStopBits);
    lineRow->addWidget(new QLabel(tr("Бит чётности:"), this));
    lineRow->addWidget(cmbParity);
    lineRow->addWidget(baudrateChooser);
    content->addLayout(lineRow);
    content->addStretch();
    setContentLayout(*content);

    connect(cmbAdapter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RadioBtnSerial::serial_type_changed);
    // The first item became current before the slot was connected, so the slot is called by hand;
    // the panel thus starts in optical mode with its line settings locked.
    serial_type_changed(cmbAdapter->currentIndex());
}

CONNECTION_TYPE RadioBtnSerial::get_connection_type() const
{
    return static_cast<CONNECTION_TYPE>(cmbAdapter->currentData().toInt());
}

// Call this before setting baud rate, stop bits and parity: a switch to OPTICAL_PORT runs
// serial_type_changed, which overwrites all three. A type that this combo does not offer is
// ignored.
void RadioBtnSerial::set_connection_type(CONNECTION_TYPE type)
{
    select_by_data(cmbAdapter, static_cast<int>(type));
}

unsigned int RadioBtnSerial::get_current_baudrate() const
{
    return baudrateChooser->get_current_baudrate();
}

void RadioBtnSerial::set_baudrate(unsigned int baudrate)
{
    baudrateChooser->set_baudrate(baudrate);
}

uint16_t RadioBtnSerial::get_stop_bits() const
{
    return static_cast<uint16_t>(cmbStopBits->currentData().toUInt());
}

uint16_t RadioBtnSerial::get_parity() const
{
    return static_cast<uint16_t>(cmbParity->currentData().toUInt());
}

// Works while the combo is disabled too, since Qt then blocks only the user's input. Values other
// than 1 and 2 are ignored.
void RadioBtnSerial::set_stop_bits(uint16_t stop_bits)
{
    select_by_data(cmbStopBits, static_cast<int>(stop_bits));
}

void RadioBtnSerial::set_parity(uint16_t parity)
{
    select_by_data(cmbParity, static_cast<int>(parity));
}

QString RadioBtnSerial::get_current_port_name() const
{
    return comPortViewer->get_current_port_name();
}

// Locks or frees the line settings to suit the adapter. It reads the item data instead of the
// index, so adapters can be reordered without touching the switch.
void RadioBtnSerial::serial_type_changed(int index)
{
    Q_UNUSED(index)
    switch (cmbAdapter->currentData().toInt()) {
    case OPTICAL_PORT:
        // The optical probe always runs at 9600 8N1.
        baudrateChooser->set_baudrate(9600);
        baudrateChooser->setEnabled(false);
        // Index 0 means one stop bit here and NoParity below, so these calls depend on the order
        // in which the constructor adds the items.
        cmbStopBits->setCurrentIndex(0);
        cmbParity->setCurrentIndex(0);
        cmbStopBits->setEnabled(false);
        cmbParity->setEnabled(false);
        break;
    case SERIAL_OTHER:
        // Only unlocks the fields; after optical mode they still show 9600, one stop bit and no
        // parity until changed.
        baudrateChooser->setEnabled(true);
        cmbStopBits->setEnabled(true);
        cmbParity->setEnabled(true);
        break;
    default:
        break;
    }
}

// The address preset is the local host, so the panel is usable before anything is entered.
RadioBtn_TCP::RadioBtn_TCP(QWidget *parent) : RadioBtnSpoiler(QStringLiteral("TCP"), parent)
{
    ipParams = new IP_ParamsConnectionWgt(this);
    ipParams->set_ip(QStringLiteral("127.0.0.1"));
    ipParams->set_port(10022);

    auto *content = new QVBoxLayout;
    content->addWidget(ipParams);
    content->addStretch();
    setContentLayout(*content);
}

QString RadioBtn_TCP::get_ip() const
{
    return ipParams->get_ip();
}

void RadioBtn_TCP::set_ip(const QString &ip)
{
    ipParams->set_ip(ip);
}

int RadioBtn_TCP::get_port() const
{
    return ipParams->get_port();
}

void RadioBtn_TCP::set_port(uint16_t port)
{
    ipParams->set_port(port);
}

RadioBtnUSB_Modem::RadioBtnUSB_Modem(QWidget *parent)
    : RadioBtnSpoiler(tr("USB-модем"), parent), cmbUSBType(new QComboBox(this)),
      comPortViewer(new ComPortViewerWgt(this)), stackedPages(new QStackedWidget(this)),
      meterNumber(new MeterNumberWgt(this)), baudrateChooser(new BaudrateChooserWgt(this)),
      btnScanMeters(new QPushButton(tr("Поиск счетчиков"), this)),
      btnMeterList(new QPushButton(tr("Конфигратор списка счетчиков"), this))
{
    cmbUSBType->setObjectName(QStringLiteral("cmbUSBType"));
    stackedPages->setObjectName(QStringLiteral("stackedPages"));
    btnScanMeters->setObjectName(QStringLiteral("btnScanMeters"));
    btnMeterList->setObjectName(QStringLiteral("btnMeterList"));

    QFont font = cmbUSBType->font();
    font.setPointSize(10);
    cmbUSBType->setFont(font);
    cmbUSBType->setFixedHeight(25);
    cmbUSBType->addItem(QStringLiteral("NBFiv5"), static_cast<int>(NBFIV5));
    cmbUSBType->addItem(QStringLiteral("NBFiv4 тип1"), static_cast<int>(NBFIV4_TYPE1));
    cmbUSBType->addItem(QStringLiteral("NBFiv4 тип2"), static_cast<int>(NBFIV4_TYPE2));
    cmbUSBType->addItem(QStringLiteral("NBFiv4 тип2 группа"), static_cast<int>(NBFIV4_TYPE2_GROUP));

    // insertWidget appends when the index is past the end, so the pages have to go in by ascending
    // number for the enum to hold.
    stackedPages->insertWidget(PageMeterNumber, meterNumber);
    stackedPages->insertWidget(PageBaudrate, baudrateChooser);
    stackedPages->insertWidget(PageScanMeters, btnScanMeters);
    stackedPages->insertWidget(PageMeterList, btnMeterList);
    // The scan page belongs to NBFiv5, the first item of the combo. It is set directly because the
    // change slot is not connected yet, which also means construction announces no type.
    stackedPages->setCurrentIndex(PageScanMeters);

    auto *content = new QVBoxLayout;
    content->addWidget(cmbUSBType);
    content->addWidget(comPortViewer);
    content->addWidget(stackedPages);
    content->addStretch();
    // A stacked widget's size hint covers its largest page, so the height measured here fits every
    // page and need not be recomputed when the page changes.
    setContentLayout(*content);

    connect(cmbUSBType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RadioBtnUSB_Modem::cmbUSBType_changed);
    // The kind box follows the choice: it opens again when the choice is picked after another link was in use.
    connect(radioButton, &QRadioButton::toggled, this, &RadioBtnUSB_Modem::enable_combobox);
    connect(btnMeterList, &QPushButton::clicked, this, &RadioBtnUSB_Modem::show_meter_didazadurare);
    connect(btnScanMeters, &QPushButton::clicked, this, &RadioBtnUSB_Modem::show_scan_meter);
}

CONNECTION_TYPE RadioBtnUSB_Modem::get_USM_modem_type_connection() const
{
    return static_cast<CONNECTION_TYPE>(cmbUSBType->currentData().toInt());
}

// Unknown types return without any signal. For a known one the slot is called explicitly, because
// the combo stays silent when the index does not change; when it does change, the slot runs twice,
// so listeners must accept the same type repeated.
void RadioBtnUSB_Modem::set_USM_modem_type_connection(CONNECTION_TYPE type)
{
    const int index = cmbUSBType->findData(static_cast<int>(type));
    if (index < 0)
        return;
    cmbUSBType->setCurrentIndex(index);
    cmbUSBType_changed();
}

// Reads the number field whichever page is showing, so the caller decides by type whether the
// number matters.
unsigned int RadioBtnUSB_Modem::get_meter_number() const
{
    return meterNumber->get_meter_number();
}

void RadioBtnUSB_Modem::set_meter_number(unsigned int number)
{
    meterNumber->set_meter_number(number);
}

QString RadioBtnUSB_Modem::get_current_port_name() const
{
    return comPortViewer->get_current_port_name();
}

unsigned int RadioBtnUSB_Modem::get_current_baudrate() const
{
    return baudrateChooser->get_current_baudrate();
}

void RadioBtnUSB_Modem::enable_combobox()
{
    // Needs both the choice of this link and an enabled panel; isEnabled() is also false when a
    // parent widget is disabled.
    cmbUSBType->setEnabled(is_checked() && isEnabled());
}

// Shows the page that suits the chosen modem: scan for NBFIV5, baud rate for NBFIV4_TYPE1, meter
// number for NBFIV4_TYPE2 and the meter list for NBFIV4_TYPE2_GROUP. A new type needs an item in
// the combo and a case here, otherwise the previous page stays.
void RadioBtnUSB_Modem::cmbUSBType_changed()
{
    const auto type = static_cast<CONNECTION_TYPE>(cmbUSBType->currentData().toInt());
    stackedPages->setVisible(true);
    switch (type) {
    case NBFIV5:
        stackedPages->setCurrentIndex(PageScanMeters);
        break;
    case NBFIV4_TYPE1:
        stackedPages->setCurrentIndex(PageBaudrate);
        break;
    case NBFIV4_TYPE2:
        stackedPages->setCurrentIndex(PageMeterNumber);
        break;
    case NBFIV4_TYPE2_GROUP:
        stackedPages->setCurrentIndex(PageMeterList);
        break;
    default:
        break;
    }
    // Emitted after the page switch, so a listener that looks at the panel finds the matching
    // page.
    emit signal_connection_type_changed(type);
}

// Has a meter number field of its own, so a number entered here does not appear in the USB modem
// panel.
RadioBtnServerNB_Fi::RadioBtnServerNB_Fi(QWidget *parent)
    : RadioBtnSpoiler(tr("Сервер NB-Fi"), parent), meterNumber(new MeterNumberWgt(this))
{
    auto *content = new QVBoxLayout;
    content->addWidget(meterNumber);
    content->addStretch();
    setContentLayout(*content);
}

unsigned int RadioBtnServerNB_Fi::get_meter_number() const
{
    return meterNumber->get_meter_number();
}

void RadioBtnServerNB_Fi::set_meter_number(unsigned int number)
{
    meterNumber->set_meter_number(number);
}

// Changes the caption only; the heights stored by setContentLayout are not measured again.
void RadioBtnServerNB_Fi::set_text_radio_button(const QString &text)
{
    radioButton->setText(text);
}
