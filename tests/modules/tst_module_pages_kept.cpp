// The communication-module page and the NB-Fi radio page keep every value read from the meter that their lists and
// switches do not hold: the note beside the field names it, a write without an edit gives the meter what it held (or,
// where the meter takes the listed values only, asks for a choice and sends nothing), a write after the engineer chose
// an item gives the item. The settings tab on the real DLMS client against the meter simulator with its plug-in
// module and NB-Fi radio.

#include "core/message_boxes.h"
#include "modules/base_external_wgt.h"
#include "modules/external_modules_wgt.h"
#include "modules/widget_nbfi_settings.h"
#include "support/pages/settings_tab_sim_rig.h"
#include "support/timer_steps.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <functional>
#include <map>

namespace tst_module_pages_kept {

namespace {

constexpr int wait_ms = SettingsTabSimRig::wait_ms;

// The settings tab on the meter simulator; opening a page reads the NB-Fi page, the module page is read with its read
// button.
struct Rig : SettingsTabSimRig
{
    bool read_page(SettingsType page)
    {
        const auto items = tab.page_list()->findItems(umapSettingsNames().at(page), Qt::MatchExactly);
        if (items.isEmpty() || !exchange([&] { tab.page_list()->setCurrentItem(items.first()); }))
            return false;
        if (page != SETTINGS_EXTERNAL_MODULES)
            return true;
        auto *read = tab.modules_page()->findChild<QPushButton *>(QStringLiteral("btnReadModule"));
        return read && QTest::qWaitFor([read] { return read->isEnabled(); }, wait_ms) &&
               exchange([read] { read->click(); });
    }
};

// A field (a list or a switch) and a meter value it does not hold.
struct KeptField
{
    uint8_t kind;                               // the module installed
    std::function<void(Rig &, int64_t)> give;   // the meter holds the value
    std::function<QString(Rig &)> held;         // what the meter holds of the field
    const char *field;                          // the list on the kind's panel, or the list or switch of the page
    const char *note;                           // its note
    QList<int64_t> outside;                     // values the field does not hold
    int edited;                                 // the item the engineer chooses (its data), or the switch position
    QString edited_held;                        // what the meter holds after that write
    std::function<QString(int64_t)> noted = {}; // the value as the note gives it (decimal by default)
    SettingsType page = SETTINGS_EXTERNAL_MODULES;
    Version_Communication_Soft version{7, 8};
    const char *write = "btnWriteModule";
    // The meter takes the listed values only: the write asks for a choice and sends nothing.
    bool asks = false;
};

// The widget that holds the field and its note: the kind's panel, or the page.
QWidget *field_owner(Rig &r, const KeptField &f)
{
    if (f.page == SETTINGS_NBFI)
        return r.tab.nbfi_page();
    return r.tab.modules_page()->find_module_widget_by_module(EXTERNAL_MODULES(f.kind));
}

QString flags_held(Rig &r)
{
    return QString::number(r.modules.flags, 16);
}

// The flag byte of the sample with the bits of `mask` set to the value.
std::function<void(Rig &, int64_t)> flag_bits(uint8_t mask)
{
    return [mask](Rig &r, int64_t v) { r.modules.flags = uint8_t((r.modules.flags & ~mask) | uint8_t(v)); };
}

// The NB-Fi exchange mode of a cellular settings text ("nbfi_mode=N").
std::function<void(Rig &, int64_t)> text_mode()
{
    return [](Rig &r, int64_t v) {
        QString text = QString::fromStdString(r.modules.settingsText);
        text.replace(QRegularExpression(QStringLiteral("nbfi_mode=\\d+")), QStringLiteral("nbfi_mode=%1").arg(v));
        r.modules.settingsText = text.toStdString();
    };
}

QString text_mode_held(Rig &r)
{
    return QRegularExpression(QStringLiteral("nbfi_mode=\\d+"))
        .match(QString::fromStdString(r.modules.settingsText))
        .captured();
}

const std::map<QString, KeptField> &kept_fields()
{
    static const std::map<QString, KeptField> table{
        {"Ethernet: exchange mode",
         {8, flag_bits(0x0F), flags_held, "cmbExchangeMode", "note_exchange_mode", {0, 3}, 2, "2"}},
        {"Wi-Fi: exchange mode",
         {9, flag_bits(0xF0), flags_held, "cmbExchangeMode", "note_exchange_mode", {0x00, 0x30}, 0x20, "20"}},
        {"2G/NB-IoT: exchange mode",
         {7, flag_bits(0xE0), flags_held, "cmbExchangeMode", "note_exchange_mode", {0x80, 0xE0}, 0x20, "22"}},
        {"2G/NB-IoT: network", {7, flag_bits(0x18), flags_held, "cmbNetwork", "note_network", {0x18}, 0x08, "a"}},
        {"4G/2G: network", {5, flag_bits(0x30), flags_held, "cmbNetwork", "note_network", {0x30}, 0x10, "12"}},
        {"4G/2G NB-Fi: network", {6, flag_bits(0x30), flags_held, "cmbNetwork", "note_network", {0x30}, 0x20, "22"}},
        {"2G/4G of the maker: network",
         {10, flag_bits(0x30), flags_held, "cmbNetwork", "note_network", {0x30}, 0x10, "12"}},
        {"2G NB-Fi: exchange mode",
         {3,
          [](Rig &r, int64_t v) { r.modules.settingsText += "\n\"nbfi_mode=" + std::to_string(v) + "\""; },
          text_mode_held,
          "cmbExchangeMode",
          "note_nbfi_mode",
          {2, 255},
          1,
          "nbfi_mode=1"}},
        {"NB-IoT NB-Fi: exchange mode",
         {4, text_mode(), text_mode_held, "cmbExchangeMode", "note_nbfi_mode", {2, 255}, 1, "nbfi_mode=1"}},
        {"4G/2G NB-Fi: exchange mode",
         {6, text_mode(), text_mode_held, "cmbExchangeMode", "note_nbfi_mode", {2, 255}, 1, "nbfi_mode=1"}},
        {"2G/4G of the maker: exchange mode",
         {10,
          [](Rig &r, int64_t v) {
              std::string &text = r.modules.settingsText;
              text = text.substr(0, text.rfind(',') + 1) + std::to_string(v);
          },
          [](Rig &r) {
              const std::string &text = r.modules.settingsText;
              return QString::fromStdString(text.substr(text.rfind(',') + 1));
          },
          "cmbExchangeMode",
          "note_nbfi_mode",
          {2, 255},
          1,
          "1"}},
        {"4G/2G NB-Fi: relay rate",
         {6,
          [](Rig &r, int64_t v) { r.modules.relayRate = uint8_t(v); },
          [](Rig &r) { return QString::number(r.modules.relayRate, 16); },
          "cmbGateRate",
          "note_gate_rate",
          {0x09, 0xFF},
          0x180B,
          "b",
          [](int64_t v) { return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(2, '0'); }}},
        {"2G/NB-IoT: relay rate",
         {7,
          [](Rig &r, int64_t v) { r.modules.relayRate = uint8_t(v); },
          [](Rig &r) { return QString::number(r.modules.relayRate, 16); },
          "cmbGateRate",
          "note_gate_rate",
          {0x0C},
          0x150A,
          "a",
          [](int64_t v) { return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(2, '0'); }}},
        {"NB-Fi radio: speed",
         {8,
          [](Rig &r, int64_t v) { r.modules.radioState.back() = uint8_t(v); },
          [](Rig &r) { return QString::number(r.modules.radioState.back()); },
          "sldSpeed",
          "note_speed",
          {0, 5, 200},
          1,
          "10",
          {},
          SETTINGS_NBFI,
          {5, 11},
          "btnWriteSpeed",
          true}},
        {"NB-Fi radio: external display frequency",
         {8,
          [](Rig &r, int64_t v) { r.modules.externalDisplayFrequency = uint16_t(v); },
          [](Rig &r) { return QString::number(r.modules.externalDisplayFrequency); },
          "cmbExtDisplayFrequency",
          "note_ext_display",
          {1, 0xFFFF},
          0xCF5E,
          "53086",
          {},
          SETTINGS_NBFI,
          {5, 11},
          "btnWriteExtDisplayFrequency",
          true}},
    };
    return table;
}

// The texts of the boxes shown.
QString boxes()
{
    QStringList out;
    for (const auto &b : MessageBoxes::shown())
        out << b.text;
    return out.join(QStringLiteral(" | "));
}

// A module settings write (EF46 with a kind) among the vendor commands.
bool settings_written(const Rig &r)
{
    for (const QByteArray &c : r.kit.vendor_commands())
        if (c.size() > 3 && uint8_t(c.at(0)) == 0xEF && uint8_t(c.at(1)) == 0x46)
            return true;
    return false;
}

} // namespace

class tst_module_pages_kept : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
        qRegisterMetaType<Request_Types>("Request_Types");
        qRegisterMetaType<DLMS_ERROR_CODE>("DLMS_ERROR_CODE");
        qRegisterMetaType<std::string>("std::string");
        MessageBoxes::set_automatic(true);
    }

    // A list that does not hold the module's value: noted; written unedited, the module keeps its value; written
    // after the engineer chose an item, the module holds the item.
    void every_field_keeps_a_device_value_outside_it_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("value");
        for (const auto &f : kept_fields())
            for (int64_t v : f.second.outside)
                QTest::addRow("%s %lld", qPrintable(f.first), qlonglong(v)) << f.first << qint64(v);
    }
    void every_field_keeps_a_device_value_outside_it()
    {
        QFETCH(QString, name);
        QFETCH(qint64, value);
        const KeptField &f = kept_fields().at(name);
        Rig rig;
        rig.version = f.version;
        metersim::ModuleSample sample;
        QVERIFY(metersim::moduleSample(f.kind, rig.modules.wifiFields, sample));
        rig.modules.useSample(sample);
        f.give(rig, value);
        QVERIFY(rig.associate());
        QVERIFY(rig.read_page(f.page));
        QWidget *owner = field_owner(rig, f);
        QVERIFY(owner && owner->isVisibleTo(&rig.tab));
        const QString before = f.held(rig);
        auto *write = owner->findChild<QPushButton *>(QLatin1String(f.write));
        if (!write)
            write = rig.tab.modules_page()->findChild<QPushButton *>(QLatin1String(f.write));
        QVERIFY(write && QTest::qWaitFor([write] { return write->isEnabled(); }, wait_ms));

        // Unedited: the meter keeps what it held; a field whose values the meter takes alone asks for a choice and
        // sends nothing.
        rig.kit.sim->clearRequests();
        MessageBoxes::clear();
        if (f.asks) {
            write->click();
            QCOMPARE(MessageBoxes::shown().size(), 1);
            QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Warning);
            QVERIFY(run_queued_calls());
            QVERIFY(!rig.tab.transmitt());
            QCOMPARE(rig.kit.vendor_commands(), QList<QByteArray>());
        } else {
            QVERIFY(rig.exchange([write] { write->click(); }));
            QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(boxes()));
            QVERIFY(settings_written(rig));
        }
        QCOMPARE(f.held(rig), before);

        // The note beside the field names the meter's value.
        auto *note = owner->findChild<QLabel *>(QLatin1String(f.note));
        QVERIFY2(note, f.note);
        const QString shown = f.noted ? f.noted(value) : QString::number(value);
        QVERIFY2(note->isVisibleTo(owner) &&
                     note->text() == QStringLiteral("значение счетчика вне диапазона поля: ") + shown,
                 qPrintable(note->text()));

        // Edited: what the engineer chose.
        QVERIFY(QTest::qWaitFor([write] { return write->isEnabled(); }, wait_ms));
        QWidget *field = owner->findChild<QWidget *>(QLatin1String(f.field));
        if (auto *list = qobject_cast<QComboBox *>(field)) {
            list->setCurrentIndex(list->findData(f.edited));
            QVERIFY(list->currentIndex() >= 0);
            emit list->activated(list->currentIndex());
        } else {
            auto *slider = qobject_cast<QSlider *>(field);
            QVERIFY(slider);
            slider->setValue(f.edited == 0 ? 1 : 0);
            slider->setValue(f.edited);
        }
        QVERIFY(note->isHidden());
        rig.kit.sim->clearRequests();
        MessageBoxes::clear();
        QVERIFY(rig.exchange([write] { write->click(); }));
        QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(boxes()));
        if (!f.asks)
            QVERIFY(settings_written(rig));
        QCOMPARE(f.held(rig), f.edited_held);
    }
};

} // namespace tst_module_pages_kept

KESTOR_TEST_MAIN(tst_module_pages_kept::tst_module_pages_kept)
#include "tst_module_pages_kept.moc"
