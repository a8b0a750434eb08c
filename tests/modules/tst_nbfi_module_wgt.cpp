// The NB-Fi module tab against the module simulator, answers handed back through the event loop as the link does.

#include "core/message_boxes.h"
#include "firmware/firmware_commands.h"
#include "modules/nbfi_module_commands.h"
#include "modules/widget_nbfi_module.h"
#include "support/cloud_stub/nbfi_module_sim.h"
#include "support/shown_boxes.h"
#include "support/timer_steps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextCodec>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace tst_nbfi_module_wgt {

namespace {

// The tab wired to a simulated module; a test may replace an answer through `override_answer`.
struct ModuleRig
{
    NBFiModuleWgt tab;
    NBFiModuleSim sim;
    QList<QByteArray> sent;
    // Number of message boxes already shown when each command left.
    QList<int> boxes_at_send;
    std::function<QByteArray(const QByteArray &)> override_answer;
    // Answers the link delivers after a command left and before the module's own answer to it.
    QList<QByteArray> before_next_answer;

    ModuleRig() : ModuleRig(NBFiModuleSim::State()) {}
    explicit ModuleRig(const NBFiModuleSim::State &state) : sim(state)
    {
        QObject::connect(&tab, &NBFiModuleWgt::send_data, &tab, [this](const QByteArray &command) {
            sent << command;
            boxes_at_send << MessageBoxes::shown().size();
            for (const QByteArray &stray : std::exchange(before_next_answer, {}))
                QMetaObject::invokeMethod(
                    &tab, [this, stray] { tab.data_recieved(stray); }, Qt::QueuedConnection);
            QByteArray answer = override_answer ? override_answer(command) : QByteArray();
            if (answer.isEmpty())
                answer = sim.answer(command);
            if (!answer.isEmpty())
                QMetaObject::invokeMethod(
                    &tab, [this, answer] { tab.data_recieved(answer); }, Qt::QueuedConnection);
        });
    }

    template <typename T> T *child(const char *name) { return tab.findChild<T *>(QLatin1String(name)); }

    bool read()
    {
        QSignalSpy ready(&tab, &NBFiModuleWgt::set_text_info);
        tab.read_all();
        return QTest::qWaitFor([&] { return !ready.isEmpty() && ready.last().at(0).toString() == "Готов"; });
    }
};

// A field of the tab and a module value it cannot show.
struct KeptField
{
    std::function<void(NBFiModuleSim::State &, int)> give; // the module holds the value
    std::function<int(const NBFiModuleSim::State &)> held; // what the module holds of the field
    const char *field;                                     // its list or spin box
    const char *note;
    QList<int> outside; // values it cannot show
    int edited;         // the item (its data) or the number the engineer sets
    // Another RS-485 list edited alone, with its item: the three settings go out together, and the module takes
    // the listed codes only, so the write asks for a choice and sends nothing.
    const char *other = nullptr;
    int other_item = 0;
};

const std::map<QString, KeptField> &kept_fields()
{
    static const std::map<QString, KeptField> table{
        {"RS-485 speed",
         {[](NBFiModuleSim::State &s, int v) { s.speed_code = quint8(v); },
          [](const NBFiModuleSim::State &s) { return int(s.speed_code); },
          "cmbSpeed",
          "note_speed",
          {10, 255},
          6,
          "cmbParity",
          1}},
        {"RS-485 parity",
         {[](NBFiModuleSim::State &s, int v) { s.parity = quint8(v); },
          [](const NBFiModuleSim::State &s) { return int(s.parity); },
          "cmbParity",
          "note_parity",
          {5, 200},
          2,
          "cmbStopBits",
          2}},
        {"RS-485 stop bits",
         {[](NBFiModuleSim::State &s, int v) { s.stop_bits = quint8(v); },
          [](const NBFiModuleSim::State &s) { return int(s.stop_bits); },
          "cmbStopBits",
          "note_stop_bits",
          {3, 255},
          1,
          "cmbSpeed",
          6}},
        {"day-profile retries",
         {[](NBFiModuleSim::State &s, int v) { s.retries = quint8(v); },
          [](const NBFiModuleSim::State &s) { return int(s.retries); },
          "spnRetries",
          "note_retries",
          {6, 255},
          4}},
    };
    return table;
}

} // namespace

class tst_NBFiModuleWgt : public QObject
{
    Q_OBJECT

private slots:
    // A value the module holds that a field cannot show: noted beside the field; a write without an edit leaves the
    // module's value as it is; a write after the engineer set the field gives the module what was set.
    void every_field_keeps_a_device_value_outside_it_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value");
        for (const auto &f : kept_fields())
            for (int v : f.second.outside)
                QTest::addRow("%s %d", qPrintable(f.first), v) << f.first << v;
    }
    void every_field_keeps_a_device_value_outside_it()
    {
        QFETCH(QString, name);
        QFETCH(int, value);
        const KeptField &f = kept_fields().at(name);
        NBFiModuleSim::State state;
        f.give(state, value);
        ModuleRig rig(state);
        QVERIFY(rig.read());
        auto *note = rig.child<QLabel>(f.note);
        QVERIFY2(note, f.note);
        QVERIFY2(note->isVisibleTo(&rig.tab) &&
                     note->text() == QStringLiteral("значение счетчика вне диапазона поля: ") + QString::number(value),
                 qPrintable(note->text()));

        // Unedited: nothing of it is written, the module keeps its value.
        MessageBoxes::clear();
        rig.sent.clear();
        rig.tab.write_all();
        QVERIFY(run_queued_calls());
        QCOMPARE(rig.sent, QList<QByteArray>());
        QCOMPARE(MessageBoxes::shown().size(), 0);
        QCOMPARE(f.held(rig.sim.state()), value);

        // Another RS-485 setting edited alone: the write asks for a choice and sends nothing.
        if (f.other) {
            auto *other = rig.child<QComboBox>(f.other);
            other->setCurrentIndex(other->findData(f.other_item));
            QVERIFY(other->currentIndex() >= 0);
            rig.tab.write_all();
            QVERIFY(run_queued_calls());
            QCOMPARE(rig.sent, QList<QByteArray>());
            QCOMPARE(MessageBoxes::shown().size(), 1);
            QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Warning);
            QCOMPARE(f.held(rig.sim.state()), value);
            MessageBoxes::clear();
        }

        // Edited: what was set.
        if (auto *list = rig.tab.findChild<QComboBox *>(QLatin1String(f.field))) {
            list->setCurrentIndex(list->findData(f.edited));
            QVERIFY(list->currentIndex() >= 0);
        } else {
            rig.child<QSpinBox>(f.field)->setValue(f.edited);
        }
        QVERIFY(note->isHidden());
        rig.tab.write_all();
        QTRY_COMPARE(rig.sim.reboots(), 1);
        QCOMPARE(f.held(rig.sim.state()), f.edited);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Information);
    }

    void initTestCase()
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        MessageBoxes::set_automatic(true);
    }
    void init() { MessageBoxes::clear(); }

    void commandBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("address 384") << nbfi_module::write_address(384) << QByteArray::fromHex("EF880180");
        QTest::newRow("retries 4") << nbfi_module::write_retries(4) << QByteArray::fromHex("ED40605011021104");
        QTest::newRow("rs485") << nbfi_module::write_rs485(5, 2, 1) << QByteArray::fromHex("EF8B050201");
        QTest::newRow("flags") << nbfi_module::write_flags(true, READ_PROFILE_BY_PERIOD) << QByteArray::fromHex("EF8A03");
        QTest::newRow("password 3")
            << nbfi_module::write_password("abc") << QByteArray::fromHex("EF23616263") + QByteArray(13, '\0');
        QTest::newRow("password 17 cut")
            << nbfi_module::write_password(QByteArray(17, 'x')) << QByteArray::fromHex("EF23") + QByteArray(16, 'x');
        QTest::newRow("reboot") << nbfi_module::command(NBFI_MODULE_REBOOT)
                                << QByteArray::fromHex("EF82") + char(NBFI_MODULE_REBOOT_GUARD_WORD >> 8) +
                                       char(NBFI_MODULE_REBOOT_GUARD_WORD & 0xFF);
    }
    void commandBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
    }

    void answersAreLengthChecked()
    {
        nbfi_module::ModuleInfo info;
        QVERIFY(!nbfi_module::module_info_from_answer(QByteArray::fromHex("EF06000000230001E24000000"), info));
        QVERIFY(nbfi_module::module_info_from_answer(QByteArray::fromHex("EF06000000230001E24000000000"), info));
        QCOMPARE(info.major, 2);
        QCOMPARE(info.minor, 3);
        QCOMPARE(info.number, 123456u);
        nbfi_module::Rs485 rs{5, 2, 1};
        QVERIFY(!nbfi_module::rs485_from_answer(QByteArray::fromHex("EF8B05"), rs));
        QCOMPARE(rs.speed_code + rs.parity + rs.stop_bits, 0);
        uint16_t address = 0;
        QVERIFY(nbfi_module::address_from_answer(QByteArray::fromHex("EF880180"), address));
        QCOMPARE(address, uint16_t(384));
        WorkModes mode = WORK_MODE_TRANSPARENT;
        QVERIFY(nbfi_module::work_mode_from_answer(QByteArray::fromHex("EF8903"), mode));
        QCOMPARE(mode, WORK_MODE_TERVO5);
    }

    // Exactly the rates with codes, 14400 absent.
    void speedListHoldsTheCodedRates()
    {
        ModuleRig rig;
        auto *speed = rig.child<QComboBox>("cmbSpeed");
        QStringList rates;
        for (int i = 0; i < speed->count(); ++i)
            rates << speed->itemText(i);
        QCOMPARE(rates, QStringList({"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600",
                                     "115200"}));
        QCOMPARE(speed->currentText(), QString("9600"));
    }

    void readShowsTheModule()
    {
        NBFiModuleSim::State state;
        state.speed_code = 2;
        state.parity = 1;
        state.flags = 0x03;
        ModuleRig rig(state);
        QVERIFY(rig.read());
        QCOMPARE(rig.sent.size(), 7);
        QCOMPARE(rig.child<QLabel>("lblFirmware")->text(), QString("2.3"));
        QCOMPARE(rig.child<QLabel>("lblNumber")->text(), QString("123456"));
        QCOMPARE(rig.child<QComboBox>("cmbSpeed")->currentText(), QString("1200"));
        QCOMPARE(rig.child<QComboBox>("cmbParity")->currentText(), QString("OddParity"));
        QVERIFY(rig.child<QCheckBox>("chkSyncClock")->isChecked());
        QCOMPARE(rig.child<QComboBox>("cmbReadType")->currentText(), QString("За период"));
        auto *password = rig.child<QLineEdit>("edtPassword");
        QCOMPARE(password->text(), QString("1234567812345678"));
        QCOMPARE(password->echoMode(), QLineEdit::PasswordEchoOnEdit);
        // An unchanged module, its low rate included, gives a write of nothing.
        rig.sent.clear();
        rig.tab.write_all();
        QVERIFY(run_queued_calls()); // a command put off to a later turn would have left by now
        QVERIFY(rig.sent.isEmpty());
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void changedRetriesAreWrittenThenTheModuleRestarts()
    {
        ModuleRig rig;
        QVERIFY(rig.read());
        rig.sent.clear();
        rig.boxes_at_send.clear();
        rig.child<QSpinBox>("spnRetries")->setValue(4);
        rig.tab.write_all();
        QTRY_COMPARE(rig.sim.reboots(), 1);
        QCOMPARE(rig.sent.size(), 2);
        QCOMPARE(rig.sent.at(0).toHex(' '), QByteArray("ed 40 60 50 11 02 11 04"));
        QCOMPARE(rig.sent.at(1), nbfi_module::command(NBFI_MODULE_REBOOT));
        QCOMPARE(rig.sim.state().retries, quint8(4));
        // The success box comes before the restart leaves.
        QCOMPARE(rig.boxes_at_send.at(1), 1);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).text, QString("Запись настроек произведена успешно."));
    }

    void tervo5ModeWritesPasswordAndAddress_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("three characters") << "abc" << QByteArray("abc") << "";
        QTest::newRow("sixteen") << "0123456789abcdef" << QByteArray("0123456789abcdef") << "";
        QTest::newRow("empty") << "" << QByteArray() << "Пустой пароль";
        QTest::newRow("seventeen") << "0123456789abcdefg" << QByteArray() << "Пароль слишком длинный.";
        // Eleven characters, seventeen bytes in the module.
        QTest::newRow("encoded too long") << "пароль12345" << QByteArray() << "Пароль слишком длинный.";
    }
    void tervo5ModeWritesPasswordAndAddress()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, written);
        QFETCH(QString, refusal);
        ModuleRig rig;
        QVERIFY(rig.read());
        rig.sent.clear();
        rig.child<QLineEdit>("edtPassword")->setText(password);
        rig.child<QSpinBox>("spnAddress")->setValue(384);
        rig.tab.write_all();
        if (!refusal.isEmpty()) {
            QVERIFY(run_queued_calls()); // a command put off to a later turn would have left by now
            QVERIFY(rig.sent.isEmpty());
            QCOMPARE(MessageBoxes::shown().size(), 1);
            QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Critical);
            QCOMPARE(MessageBoxes::shown().at(0).title, refusal);
            return;
        }
        QTRY_COMPARE(rig.sim.reboots(), 1);
        QCOMPARE(rig.sent.at(0), nbfi_module::write_password(written));
        QCOMPARE(rig.sent.at(1).toHex(' '), QByteArray("ef 88 01 80"));
        QCOMPARE(rig.sim.state().password, written);
        QCOMPARE(rig.sim.state().address, quint16(384));
    }

    void transparentModeSendsNeitherPasswordNorAddress()
    {
        NBFiModuleSim::State state;
        state.work_mode = 0;
        ModuleRig rig(state);
        QVERIFY(rig.read());
        QVERIFY(!rig.child<QLineEdit>("edtPassword")->isEnabled());
        rig.sent.clear();
        rig.child<QLineEdit>("edtPassword")->setText("x");
        rig.child<QSpinBox>("spnAddress")->setValue(1);
        rig.tab.write_all();
        QVERIFY(run_queued_calls()); // a command put off to a later turn would have left by now
        QVERIFY(rig.sent.isEmpty());
    }

    // An answer of another link leaves the tab waiting for its own.
    void foreignAnswersAreIgnored()
    {
        ModuleRig rig;
        rig.override_answer = [](const QByteArray &command) {
            return command.startsWith(QByteArray::fromHex("EF06")) ? QByteArray::fromHex("7EA0") : QByteArray();
        };
        rig.tab.set_answer_timeout_ms(60000);
        rig.tab.read_all();
        QVERIFY(run_queued_calls()); // the foreign answer the link handed back has come
        rig.tab.data_recieved(QByteArray::fromHex("F0060000"));
        QVERIFY(run_queued_calls());
        QCOMPARE(rig.sent.size(), 1);
        rig.tab.data_recieved(QByteArray::fromHex("EF06000000230001E24000000000"));
        QTRY_COMPARE(rig.sent.size(), 7);
    }

    // A module answer is known by its first byte alone: one whose second byte differs from the command's is still
    // the answer to the command in flight, so the read goes on instead of waiting for the answer time.
    void answerWithAnotherSecondByteIsTaken_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("ED") << QByteArray::fromHex("ED07000000230001E24000000000");
        QTest::newRow("EE") << QByteArray::fromHex("EE00000000230001E24000000000");
        QTest::newRow("EF") << QByteArray::fromHex("EF86000000230001E24000000000");
    }
    void answerWithAnotherSecondByteIsTaken()
    {
        QFETCH(QByteArray, answer);
        ModuleRig rig;
        rig.override_answer = [answer](const QByteArray &command) {
            return command.startsWith(QByteArray::fromHex("EF06")) ? answer : QByteArray();
        };
        rig.tab.set_answer_timeout_ms(60000);
        QVERIFY(rig.read());
        QCOMPARE(rig.sent.size(), 7);
        QCOMPARE(rig.child<QLabel>("lblFirmware")->text(), QStringLiteral("2.3"));
        QCOMPARE(rig.child<QLabel>("lblNumber")->text(), QStringLiteral("123456"));
    }

    void refusedWriteShowsNoSuccessAndNoRestart()
    {
        ModuleRig rig;
        QVERIFY(rig.read());
        rig.sent.clear();
        rig.override_answer = [](const QByteArray &command) {
            return command.startsWith(QByteArray::fromHex("ED40")) ? QByteArray::fromHex("F540") : QByteArray();
        };
        rig.child<QSpinBox>("spnRetries")->setValue(5);
        QSignalSpy texts(&rig.tab, &NBFiModuleWgt::set_text_info);
        rig.tab.write_all();
        QTRY_VERIFY(!MessageBoxes::shown().isEmpty());
        QVERIFY(run_queued_calls()); // a restart put off to a later turn would have left by now
        QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Critical);
        QCOMPARE(rig.sent.size(), 1);
        QCOMPARE(rig.sim.reboots(), 0);
    }

    void unansweredCommandTimesOut()
    {
        ModuleRig rig;
        rig.sim.set_silent(true);
        rig.tab.set_answer_timeout_ms(200);
        QSignalSpy lock(&rig.tab, &NBFiModuleWgt::signal_disable_tab);
        QSignalSpy texts(&rig.tab, &NBFiModuleWgt::set_text_info);
        QVERIFY(lock.isValid());
        const auto no_answer = [&texts] {
            return !texts.isEmpty() && texts.last().at(0).toString() == "Нет ответа от модуля";
        };
        // The answer time ends the read: before a timer of three answer times, started with the read.
        EndsWithin answer_time(200, 3.0, no_answer);
        rig.tab.read_all();
        QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
        QVERIFY(no_answer());
        QCOMPARE(lock.last().at(0).toBool(), false);
        QCOMPARE(rig.sent.size(), 1);
    }

    // How a write of the retry count ends. The first write (4) may go unanswered within the answer time; the
    // engineer writes again (5), and the first write's late acknowledgement arrives before the retry's own answer.
    // Success only when the module acknowledged the retry itself; a refusal or no answer ends with a box naming
    // the command, with no restart; the tabs come back in every case.
    void writeEndsOnlyOnItsOwnAnswer_data()
    {
        QTest::addColumn<bool>("firstUnanswered");
        QTest::addColumn<QString>("retry");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("reboots");
        QTest::addColumn<int>("retriesHeld");
        QTest::newRow("late answer, then a refused retry")
            << true << "refuse" << QStringList{"Нет ответа от модуля", "Ошибка записи"} << 0 << 3;
        QTest::newRow("late answer, then an acknowledged retry")
            << true << "accept" << QStringList{"Нет ответа от модуля", "Запсиь настроек"} << 1 << 5;
        QTest::newRow("refusal in band") << false << "refuse" << QStringList{"Ошибка записи"} << 0 << 3;
        QTest::newRow("no answer at all") << false << "silent" << QStringList{"Нет ответа от модуля"} << 0 << 3;
    }
    void writeEndsOnlyOnItsOwnAnswer()
    {
        QFETCH(bool, firstUnanswered);
        QFETCH(QString, retry);
        QFETCH(QStringList, boxes);
        QFETCH(int, reboots);
        QFETCH(int, retriesHeld);
        ModuleRig rig;
        QVERIFY(rig.read());
        rig.sent.clear();
        QSignalSpy lock(&rig.tab, &NBFiModuleWgt::signal_disable_tab);
        QVERIFY(lock.isValid());
        auto *retries = rig.child<QSpinBox>("spnRetries");
        if (firstUnanswered) {
            rig.tab.set_answer_timeout_ms(100);
            rig.sim.set_silent(true);
            retries->setValue(4);
            // The answer time ends the write: before a timer of three answer times, started with the write.
            EndsWithin answer_time(100, 3.0, [] { return !MessageBoxes::shown().isEmpty(); });
            rig.tab.write_all();
            QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
            QCOMPARE(MessageBoxes::shown().size(), 1);
            QCOMPARE(lock.last().at(0).toBool(), false);
            rig.sim.set_silent(false);
        }
        rig.tab.set_answer_timeout_ms(retry == "silent" ? 100 : 60000);
        if (retry == "refuse")
            rig.override_answer = [](const QByteArray &command) {
                return command.startsWith(QByteArray::fromHex("ED40")) ? QByteArray::fromHex("F540") : QByteArray();
            };
        rig.sim.set_silent(retry == "silent");
        retries->setValue(5);
        // Unanswered, the write ends by its answer time: before a timer of three answer times, started with it. An
        // answered one has no time to keep: its long wait only catches a hang.
        std::unique_ptr<EndsWithin> answer_time;
        if (retry == "silent")
            answer_time = std::make_unique<EndsWithin>(
                100, 3.0, [&boxes] { return MessageBoxes::shown().size() == boxes.size(); });
        rig.tab.write_all();
        if (firstUnanswered)
            rig.tab.data_recieved(QByteArray::fromHex("ED406050110200"));
        if (answer_time)
            QVERIFY2(answer_time->wait(), qPrintable(answer_time->report()));
        QTRY_COMPARE(MessageBoxes::shown().size(), boxes.size());
        // The answers handed back so far have come, and a short answer time left running would have run out.
        QVERIFY(run_queued_calls());
        QVERIFY(outlast_timer(100));
        const QStringList misnamed =
            shown_boxes::criticals_without("запись: количество повторных попыток отправки суточного профиля");
        QVERIFY2(misnamed.isEmpty(), qPrintable(misnamed.join('\n')));
        QCOMPARE(shown_boxes::titles(), boxes);
        QCOMPARE(rig.sim.reboots(), reboots);
        QCOMPARE(int(rig.sim.state().retries), retriesHeld);
        QCOMPARE(lock.last().at(0).toBool(), false);
        // Each write left once: the retry only after the first write's answer came or was waited out.
        QCOMPARE(rig.sent.count(nbfi_module::write_retries(5)), 1);
    }

    // A read the module refuses leaves its field as it was; the read goes on and its end names what was refused.
    void refusedReadIsNamedAtTheEnd()
    {
        ModuleRig rig;
        rig.override_answer = [](const QByteArray &command) {
            return command == nbfi_module::command(NBFI_MODULE_DAY_PROFILE_RETRIES) ? QByteArray::fromHex("F540")
                                                                                    : QByteArray();
        };
        QSignalSpy lock(&rig.tab, &NBFiModuleWgt::signal_disable_tab);
        QVERIFY(rig.read());
        QCOMPARE(rig.sent.size(), 7);
        QCOMPARE(lock.last().at(0).toBool(), false);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).text,
                 QString("Модуль не выдал: чтение: количество повторных попыток отправки суточного профиля."));
    }

    // A new read while the restart is still out: the restart's answer is not taken for the read's first command.
    void answerOfAReplacedCommandIsDropped()
    {
        ModuleRig rig;
        QVERIFY(rig.read());
        rig.sim.set_silent(true);
        rig.tab.set_answer_timeout_ms(60000);
        rig.child<QSpinBox>("spnRetries")->setValue(4);
        rig.tab.write_all();
        QTRY_VERIFY(rig.sent.contains(nbfi_module::write_retries(4)));
        rig.tab.data_recieved(QByteArray::fromHex("ED406050110200"));
        QTRY_VERIFY(rig.sent.endsWith(nbfi_module::command(NBFI_MODULE_REBOOT)));
        rig.sim.set_silent(false);
        const int before = rig.sent.size();
        QSignalSpy texts(&rig.tab, &NBFiModuleWgt::set_text_info);
        rig.tab.read_all();
        QCOMPARE(rig.sent.size(), before);
        // The restart's answer comes, then the read goes its whole way with the module's own values.
        rig.tab.data_recieved(QByteArray::fromHex("EF82"));
        QTRY_VERIFY(!texts.isEmpty() && texts.last().at(0).toString() == "Готов");
        QCOMPARE(rig.sent.size(), before + 7);
        QCOMPARE(rig.child<QLabel>("lblFirmware")->text(), QString("2.3"));
        QCOMPARE(rig.child<QSpinBox>("spnRetries")->value(), 3);
    }

    // Reads the module left unanswered within a short answer time, each started after the one before ended (the
    // second and later wait out the answers owed before they leave). Their late answers (the module information
    // of other modules) come while the next read waits for them, or after its first command left, before its
    // own answer. An owed answer may also never come: the read then leaves after the wait all the same. Each late
    // answer is dropped, and the read shows the module's own values.
    void lateAnswersOfGivenUpReadsAreDropped_data()
    {
        QTest::addColumn<int>("unanswered");
        QTest::addColumn<int>("lateWhileHeld");
        QTest::addColumn<int>("lateAfterFirstCommand");
        QTest::newRow("one owed, in while held") << 1 << 1 << 0;
        QTest::newRow("one owed, in after the first command") << 1 << 0 << 1;
        QTest::newRow("two owed, in while held") << 2 << 2 << 0;
        QTest::newRow("two owed, one in while held, one after the first command") << 2 << 1 << 1;
        QTest::newRow("two owed, in after the first command") << 2 << 0 << 2;
        QTest::newRow("three owed, in while held") << 3 << 3 << 0;
        QTest::newRow("three owed, two in while held, one after the first command") << 3 << 2 << 1;
        QTest::newRow("three owed, one in while held, two after the first command") << 3 << 1 << 2;
        QTest::newRow("one owed, never in") << 1 << 0 << 0;
    }
    void lateAnswersOfGivenUpReadsAreDropped()
    {
        QFETCH(int, unanswered);
        QFETCH(int, lateWhileHeld);
        QFETCH(int, lateAfterFirstCommand);
        const auto module_info = [](quint32 number) {
            QByteArray a = QByteArray::fromHex("EF0600000023");
            for (int shift : {24, 16, 8, 0})
                a += char((number >> shift) & 0xFF);
            return a + QByteArray(4, '\0');
        };
        ModuleRig rig;
        rig.tab.set_answer_timeout_ms(200);
        rig.sim.set_silent(true);
        for (int i = 1; i <= unanswered; ++i) {
            // The answer time ends the read (from the second on, after the owed answers were waited out for one
            // answer time): before a timer of three times that, started with the read.
            EndsWithin answer_time(i == 1 ? 200 : 2 * 200, 3.0, [i] { return MessageBoxes::shown().size() >= i; });
            rig.tab.read_all();
            QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
            QCOMPARE(MessageBoxes::shown().size(), i);
        }
        QCOMPARE(rig.sent.size(), unanswered);
        QCOMPARE(MessageBoxes::shown().last().title, QString("Нет ответа от модуля"));
        rig.sim.set_silent(false);
        const bool waits_out = lateWhileHeld < unanswered;
        rig.tab.set_answer_timeout_ms(waits_out ? 300 : 60000);
        for (int i = lateWhileHeld; i < lateWhileHeld + lateAfterFirstCommand; ++i)
            rig.before_next_answer << module_info(111111u * quint32(i + 1));
        QSignalSpy texts(&rig.tab, &NBFiModuleWgt::set_text_info);
        // An owed answer that never comes is waited out for one answer time, then the read's first command leaves:
        // before a timer of three answer times, started with the read. Once all owed answers came, nothing is
        // waited out, and the long answer time only catches a hang.
        const auto first_left = [&rig, unanswered] { return rig.sent.size() > unanswered; };
        std::unique_ptr<EndsWithin> waited_out;
        if (waits_out)
            waited_out = std::make_unique<EndsWithin>(300, 3.0, first_left);
        rig.tab.read_all();
        QCOMPARE(rig.sent.size(), unanswered); // held back while answers are owed
        for (int i = 0; i < lateWhileHeld; ++i)
            rig.tab.data_recieved(module_info(111111u * quint32(i + 1)));
        if (waited_out)
            QVERIFY2(waited_out->wait(), qPrintable(waited_out->report()));
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty() && texts.last().at(0).toString() == "Готов", 20000);
        QCOMPARE(rig.sent.size(), unanswered + 7);
        QCOMPARE(rig.child<QLabel>("lblNumber")->text(), QString("123456"));
        QCOMPARE(rig.child<QLabel>("lblFirmware")->text(), QString("2.3"));
        QCOMPARE(rig.child<QSpinBox>("spnAddress")->value(), 16);
        QCOMPARE(rig.child<QSpinBox>("spnRetries")->value(), 3);
        QCOMPARE(MessageBoxes::shown().size(), unanswered);
    }

    // A write cut by a link loss is not followed by a restart after the next read.
    void linkLossDropsTheRestart()
    {
        ModuleRig rig;
        QVERIFY(rig.read());
        rig.sim.set_silent(true);
        rig.child<QSpinBox>("spnRetries")->setValue(1);
        rig.tab.write_all();
        rig.tab.module_disconnected();
        QVERIFY(rig.child<QLabel>("lblNumber")->text().isEmpty());
        QVERIFY(rig.child<QLineEdit>("edtPassword")->text().isEmpty());
        rig.sim.set_silent(false);
        QVERIFY(rig.read());
        QVERIFY(run_queued_calls()); // a restart put off to a later turn would have left by now
        QCOMPARE(rig.sim.reboots(), 0);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
};

} // namespace tst_nbfi_module_wgt

KESTOR_TEST_MAIN(tst_nbfi_module_wgt::tst_NBFiModuleWgt)
#include "tst_nbfi_module_wgt.moc"
