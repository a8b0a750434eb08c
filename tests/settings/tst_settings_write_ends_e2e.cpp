// Every end of a settings write through the real main window on the meter simulator over loopback TCP, as client 48:
// "Стоп", "Отключить", a lost link and the window closed. The display lists written with "Записать все" and cut by
// the end of the link are told with that end and with what the meter took; an NB-Fi gate-mode write (four radio
// commands, each acknowledged by an empty answer and waited after) ended before its first answer, during the wait,
// as the wait falls due or after the next command left: the end is told as what it was, the tab gives the tabs back
// and releases its lock, and the meter receives nothing after the end.

#include "core/message_boxes.h"
#include "display/main_widget_display_data_wgt.h"
#include "meter_sim/module_objects.h"
#include "meter_sim/settings_objects.h"
#include "modules/widget_nbfi_settings.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/engineer_close_steps.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/settings_tab_steps.h"
#include "support/timer_steps.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace tst_settings_write_ends_e2e {

namespace {

using settings_steps::exchange_ended;
using settings_steps::open_page;

const QString closed_first_line = QStringLiteral("Запись прервана: соединение со счётчиком закрыто.");
const QString lost_first_line = QStringLiteral("Запись прервана: связь со счётчиком потеряна.");

// The main window on an own meter (three-phase, communication firmware 7.7, unless told otherwise), its settings
// commands, module and NB-Fi radio, associated as client 48; the settings tab is watched for its locks.
struct SettingsMeter
{
    // The commands answer for the simulator until the window has gone: declared first, they go last.
    metersim::SettingsCommands settings;
    metersim::ModuleCommands module;
    MainWindowOnSim f;
    widget_meter_settings *tab = f.child<widget_meter_settings>();
    QSignalSpy locks{tab, &widget_meter_settings::signal_disable_tab_kn};

    static metersim::MeterSimConfig config(const char *version, const char *type)
    {
        metersim::MeterSimConfig c;
        c.identity.communicationVersion = version;
        c.identity.meterType = type;
        return c;
    }

    explicit SettingsMeter(const char *version = "3.2.7.7", const char *type = "3.2 KESTOR-301")
        : f(config(version, type))
    {
        settings.install(f.sim);
        module.install(f.sim);
        f.client = 48;
        f.password = QStringLiteral("1234567812345678");
    }

    // Connects, reads the tab and opens the page; the radio is changed with the service password.
    bool open(SettingsType page)
    {
        if (!locks.isValid() || !f.connect_and_wait_ready())
            return false;
        if (!settings_steps::open_tab(f, tab, locks))
            return false;
        tab->set_using_service_password(true);
        return open_page(tab, page, locks);
    }

    // The radio writes the meter received (EF 44 with a write group), oldest first.
    int radio_writes() const { return int(module.radioWrites.size()); }

    // The tab's lock: the last lock it asked for is released.
    bool lock_released() const { return !locks.isEmpty() && !locks.last().at(0).toBool(); }
};

// The end of the link or of the exchange, as the engineer or the line makes it.
void end_by(SettingsMeter &m, const QString &end)
{
    if (end == QStringLiteral("Стоп"))
        m.f.child<QAction>("action_stop")->trigger();
    else if (end == QLatin1String("lost"))
        m.f.server.dropClient();
    else
        engineer_close_steps::close_link(m.f, end);
}

QString first_line_of(const QString &end)
{
    if (end == QLatin1String("lost"))
        return lost_first_line;
    if (end == QStringLiteral("Стоп"))
        return QString();
    return closed_first_line;
}

QPushButton *button_with_text(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Runs `act` once, when the timer `watched` falls due, before the timer's own handler runs.
class AtTimerDue : public QObject
{
public:
    AtTimerDue(QObject *watched, std::function<void()> act) : act(std::move(act)) { watched->installEventFilter(this); }
    bool done = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!done && event->type() == QEvent::Timer) {
            done = true;
            act();
        }
        return false;
    }

private:
    std::function<void()> act;
};

} // namespace

class TestSettingsWriteEndsE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kestor.*.debug=false")); }
    void init() { MessageBoxes::clear(); }

    // "Записать все" on the display page: the automatic list is taken, the manual one is on the wire when the link
    // ends. The window says the link is gone, not that the engineer stopped a write, and one box names the end with
    // what the meter took and what is unknown.
    void display_lists_cut_by_the_link_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("Отключить") << "Отключить";
        QTest::newRow("lost link") << "lost";
        QTest::newRow("window closed") << "window closed";
    }
    void display_lists_cut_by_the_link()
    {
        QFETCH(QString, end);
        // A single-phase meter of build type 3, each list of two codes.
        SettingsMeter m("1.2.7.8", "1.3");
        m.settings.autoList = {0x10, 0xE0, 0x88, 0x81};
        m.settings.manualList = {0x02, 0xE0, 0x10, 0x80, 0x21, 0x01, 0x80, 0x91};
        QVERIFY(m.open(SETTINGS_DISPLAY_DATA));
        MainWidgetDisplayDataWgt *page = m.tab->display_page();
        QPushButton *all = button_with_text(page->presets(), QStringLiteral("Записать все"));
        QVERIFY(all && all->isEnabled());
        // The meter is slow with its answer to the manual list.
        m.f.sim.delayAnswer(metersim::MeterSimulator::matchVendor({0xEF, 0x1C}), 3000);
        const auto manual_written = [&m] {
            for (const metersim::RequestRecord &r : m.f.sim.requests())
                if (r.kind == metersim::RequestKind::Vendor && r.command.size() > 2 && r.command[0] == 0xEF &&
                    r.command[1] == 0x1C)
                    return true;
            return false;
        };
        m.f.sim.clearRequests();
        const int shown = MessageBoxes::shown().size();
        all->click();
        QTRY_VERIFY_WITH_TIMEOUT(manual_written() && m.tab->transmitt(), MainWindowOnSim::long_wait_ms);
        end_by(m, end);
        QTRY_VERIFY_WITH_TIMEOUT(!engineer_close_steps::texts_since(shown).isEmpty() && !m.tab->transmitt(),
                                 MainWindowOnSim::long_wait_ms);
        QCOMPARE(engineer_close_steps::texts_since(shown),
                 QStringList{first_line_of(end) + QStringLiteral("\nСчётчик принял: список дисплея «автопереключение»."
                                                                 "\nНеизвестно, принял ли счётчик: список дисплея "
                                                                 "«вручную».\nПрочитайте настройки снова, чтобы "
                                                                 "увидеть, что хранит счётчик.")});
        QTRY_COMPARE_WITH_TIMEOUT(m.f.status(), QStringLiteral("Отключено"), MainWindowOnSim::long_wait_ms);
        QVERIFY(run_queued_chain());
        QCOMPARE(m.f.status(), QStringLiteral("Отключено"));
        QVERIFY(m.lock_released());
    }

    // An NB-Fi gate-mode write of four radio commands, each acknowledged by an empty answer and waited after for a
    // second, ended at each moment by each end: the text tells the end, the tab is free and its lock released, and
    // the meter received the commands sent before the end and nothing after it; a stop keeps the link, and no end
    // brings a link back by itself.
    void radio_write_ended_at_every_moment_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<int>("writes"); // radio writes the meter received
        for (const char *end : {"Стоп", "Отключить", "lost", "window closed"})
            for (const char *moment : {"before the wait", "300 ms into the wait", "as the wait ends",
                                       "after the next command left"}) {
                const QString e = QString::fromUtf8(end);
                const QString mo = QString::fromLatin1(moment);
                QTest::addRow("%s, %s", end, moment) << e << mo << (mo == "after the next command left" ? 2 : 1);
            }
    }
    void radio_write_ended_at_every_moment()
    {
        QFETCH(QString, end);
        QFETCH(QString, moment);
        QFETCH(int, writes);
        SettingsMeter m;
        m.module.radioFlags = 0x4008;
        QVERIFY(m.open(SETTINGS_NBFI));
        widget_meter_settings *tab = m.tab;
        Widget_NBFi_Settings *page = tab->nbfi_page();
        page->findChild<QSlider *>("sldMode")->setValue(1);
        auto *modes = page->findChild<QComboBox *>("cmbModes");
        modes->setCurrentIndex(modes->findData(227));
        page->findChild<QComboBox *>("cmbGateRate")->setCurrentIndex(1);
        page->findChild<QComboBox *>("cmbGateFrequency")->setCurrentIndex(1);
        QPushButton *write = page->findChild<QPushButton *>("btnWriteMode");
        QVERIFY(write->isEnabled());
        if (moment == "before the wait") // the first command's answer is slow
            m.f.sim.delayAnswer(metersim::MeterSimulator::matchVendor({0xEF, 0x44, 0xC0}), 3000);
        else if (moment == "after the next command left") // the second command's answer is slow
            m.f.sim.delayAnswer(metersim::MeterSimulator::matchVendor({0xEF, 0x44, 0xC3}), 3000);
        m.module.radioWrites.clear();
        const int shown = MessageBoxes::shown().size();
        const size_t released = m.f.sim.releasedLinks();
        const size_t links = m.f.sim.linksEndedWithoutRelease() + released;
        write->click();

        bool waiting_at_end = false;
        if (moment == "before the wait") {
            QTRY_VERIFY_WITH_TIMEOUT(m.radio_writes() == 1 && tab->transmitt(), MainWindowOnSim::long_wait_ms);
            QVERIFY(!tab->waiting_after_empty_answer());
            end_by(m, end);
        } else if (moment == "300 ms into the wait") {
            QTRY_VERIFY_WITH_TIMEOUT(tab->waiting_after_empty_answer(), MainWindowOnSim::long_wait_ms);
            bool ended = false;
            QTimer::singleShot(300, Qt::PreciseTimer, tab, [&] {
                waiting_at_end = tab->waiting_after_empty_answer();
                end_by(m, end);
                ended = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(ended, MainWindowOnSim::long_wait_ms);
            QVERIFY(waiting_at_end);
        } else if (moment == "as the wait ends") {
            QTRY_VERIFY_WITH_TIMEOUT(tab->waiting_after_empty_answer(), MainWindowOnSim::long_wait_ms);
            QTimer *wait = tab->findChild<QTimer *>(QStringLiteral("empty_answer_wait"));
            QVERIFY2(wait, "the tab has no timer for its wait after an empty answer");
            AtTimerDue due(wait, [&] {
                waiting_at_end = tab->waiting_after_empty_answer();
                end_by(m, end);
            });
            QTRY_VERIFY_WITH_TIMEOUT(due.done, MainWindowOnSim::long_wait_ms);
            QVERIFY(waiting_at_end);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m.radio_writes() == 2 && tab->transmitt() && !tab->waiting_after_empty_answer(),
                                     MainWindowOnSim::long_wait_ms);
            end_by(m, end);
        }

        // The exchange has ended, told as what ended it.
        const bool stop = end == "Стоп";
        QTRY_VERIFY_WITH_TIMEOUT(!tab->transmitt() && m.lock_released(), MainWindowOnSim::long_wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(m.f.status(), stop ? QStringLiteral("Запись остановлена") : QStringLiteral("Отключено"),
                                  MainWindowOnSim::long_wait_ms);
        if (!stop) {
            QTRY_COMPARE_WITH_TIMEOUT(engineer_close_steps::texts_since(shown).size(), 1, MainWindowOnSim::long_wait_ms);
            const QString told = engineer_close_steps::texts_since(shown).first();
            QVERIFY2(told.startsWith(first_line_of(end) + QStringLiteral("\nСчётчик принял: ")), qPrintable(told));
            QCOMPARE(told.contains(QStringLiteral("Счётчик принял: ничего.")), moment == "before the wait");
        }
        if (end == "Отключить" || end == "window closed")
            QVERIFY(engineer_close_steps::released_once(m.f, released));

        // Nothing more goes out: not once the wait would have ended, nor with a late answer.
        QVERIFY(outlast_timer(1000));
        QVERIFY(run_queued_chain());
        if (stop) {
            QVERIFY(m.f.exchange_once());
            QVERIFY(m.f.controller()->is_connected());
            QVERIFY(m.f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO));
            QVERIFY(write->isEnabled());
            QCOMPARE(engineer_close_steps::texts_since(shown), QStringList());
        } else {
            // No link comes back by itself.
            QVERIFY(outlast_timer(1500));
            QCOMPARE(m.f.sim.linksEndedWithoutRelease() + m.f.sim.releasedLinks(), links + 1);
            QVERIFY(!m.f.sim.linkConnected());
            QCOMPARE(m.f.status(), QStringLiteral("Отключено"));
        }
        QCOMPARE(m.radio_writes(), writes);
        QVERIFY(!tab->transmitt());
        QVERIFY(m.lock_released());
        QCOMPARE(m.f.status(), stop ? QStringLiteral("Запись остановлена") : QStringLiteral("Отключено"));
    }
};

} // namespace tst_settings_write_ends_e2e

KESTOR_TEST_MAIN(tst_settings_write_ends_e2e::TestSettingsWriteEndsE2e)
#include "tst_settings_write_ends_e2e.moc"
