// A meter that freezes in the middle of an exchange, through the real main window on the meter simulator over
// loopback TCP: the TCP connection stays open and nothing more comes (the simulator stops as a stopped process
// does). The engineer hears at the first give-up that the meter does not answer, the reconnect that follows gets
// one round, and the link is dropped with "Нет связи" within two answer rounds; the page ends its read with its
// own text, the title, the status and the controller agree. A meter that comes back during the reconnect is
// associated again: the answers of the old attempt reach nobody, and no wrong password is told.

#include "control/widget_control_power.h"
#include "core/message_boxes.h"
#include "cosem/errors.h"
#include "cosem/hdlc.h"
#include "display/display_presets_wgt.h"
#include "display/main_widget_display_data_wgt.h"
#include "journals/tmodel_totalevents.h"
#include "journals/widget_log_event.h"
#include "meter_sim/control_objects.h"
#include "meter_sim/journal_objects.h"
#include "meter_sim/settings_objects.h"
#include "reading/request_walker.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log.h"
#include "settings/settings_type.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/archive_steps.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/settings_tab_steps.h"
#include "support/timer_steps.h"
#include "tariffs/widget_tarifs.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace tst_frozen_meter_e2e {

namespace {

// Answer time of the DLMS client in these tests; a round is three sends.
constexpr int answer_ms = 300;
// A deadline only: the link's own watchdog (60 s) is later still, so that an end the watchdog makes is not taken for
// the rounds' own. How many rounds the end took is counted by the client's give-ups, which a loaded machine does not
// change; how long they took is pinned by a timer of the test's own (told_within).
constexpr int bound_ms = 50000;
// The request's round and the reconnect's.
constexpr int rounds = 2;
// The time the window promises from the freeze to "Нет связи": the two rounds, then the watchdog's pause of 100 ms.
constexpr int told_ms = rounds * 3 * answer_ms + 100;
// "Нет связи" comes before a timer of the test's own of twice that time, started as the request meets the frozen meter.
constexpr double told_factor = 2.0;
// The pages' own answer time is only a last resort behind the client's round; in the application it is three and a
// half link answer times, measured from the page's request, while the client's three waits each start at a send. A
// loaded machine, late at every send, would let the page's last resort end the exchange before the client's round:
// here the pages wait ten times longer, so that the client's give-ups, which this test is about, always come first.
constexpr int page_link_answer_ms = 10 * answer_ms;

const QString not_answering = QStringLiteral("Счетчик не отвечает");
const QString reconnecting = QStringLiteral("Счетчик не отвечает. Повторное подключение...");
const QString title = QStringLiteral("Конфигуратор КЕСТОР");

// Every text the status line shows, in order (polled on every turn of the event loop).
class StatusLog : public QObject
{
public:
    explicit StatusLog(const MainWindowOnSim &f) : fixture(f)
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            const QString now = fixture.status();
            if (texts.isEmpty() || texts.last() != now)
                texts << now;
        });
        poll.start(0);
    }
    const MainWindowOnSim &fixture;
    QTimer poll;
    QStringList texts;
};

int boxes_titled(const QString &title_text)
{
    int n = 0;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        n += r.title == title_text ? 1 : 0;
    return n;
}

bool wrong_password_told()
{
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (r.text.contains(QStringLiteral("Некорректный пароль")) ||
            r.title.contains(QStringLiteral("Некорректный пароль")))
            return true;
    return false;
}

QStringList page_texts()
{
    QStringList texts;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (r.kind != MessageBoxes::Kind::Dialog)
            texts << r.text;
    return texts;
}

// The link is dropped and every party says so: the status, the connection, the DLMS client, the title and "Считать".
bool link_dropped_everywhere(MainWindowOnSim &f)
{
    return QTest::qWaitFor(
               [&] { return f.status() == QStringLiteral("Отключено") && !f.controller()->is_connected(); },
               bound_ms) &&
           f.gurux()->state() != DLMS_STATE_CONNECTED && f.window->windowTitle() == title &&
           !f.child<QAction>("action_read")->isEnabled();
}

// The DLMS client and the pages wait a short answer time; the meter answers a little late, so that an exchange
// lasts long enough to be frozen in its middle; nothing shown or asked so far counts.
void use_short_answer_time(MainWindowOnSim &f)
{
    f.gurux()->set_tmr_wait_answer_interval(answer_ms);
    RequestWalker::set_link_answer_time(page_link_answer_ms);
    f.sim.setAnswerDelayMs(20);
    MessageBoxes::clear();
    f.sim.clearRequests();
}

// The exchanges a meter can freeze in the middle of, each as the engineer starts it.
enum class Exchange
{
    Identity,
    LoadProfileByEntry,
    ArchiveByRange,
    ArchiveWholeBuffer,
    MakersJournals,
    DlmsJournals,
    SettingsRead,
    DisplayListsWrite,
    Relay
};

QPushButton *button(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The main window on the simulator shaped for one exchange, connected, with the page shown and its own first read
// ended, and a short answer time: the exchange is started by start().
class FrozenRig
{
public:
    // Declared before the window, so that the simulator never calls them after their end.
    metersim::SettingsCommands settings_commands;
    metersim::ControlObjects control;
    std::unique_ptr<MainWindowOnSim> f;
    Exchange exchange = Exchange::Identity;

    bool connect(Exchange e, uint client)
    {
        exchange = e;
        metersim::MeterSimConfig config;
        config.loadProfileRows = 200; // long enough to be frozen in, short enough to be read to its end
        switch (e) {
        case Exchange::ArchiveWholeBuffer:
        case Exchange::DlmsJournals:
            config.identity.communicationVersion = "1.2.3"; // a foreign meter: one request for the whole buffer
            break;
        case Exchange::MakersJournals:
            config.identity.communicationVersion = "1.2.8.0";
            config.entriesFromZero = true;
            break;
        case Exchange::SettingsRead:
        case Exchange::Relay:
            config.identity.communicationVersion = "1.2.7.6";
            break;
        case Exchange::DisplayListsWrite:
            config.identity.communicationVersion = "1.2.7.8";
            config.identity.meterType = "1.3";
            break;
        default:
            break;
        }
        f = std::make_unique<MainWindowOnSim>(config);
        f->client = client;
        if (client == 48)
            f->password = QStringLiteral("1234567812345678");
        switch (e) {
        case Exchange::MakersJournals: {
            auto journals = std::make_shared<metersim::VendorJournals>();
            for (uint8_t t = 0; t < 10; ++t)
                journals->fillRing(t, 40, 20, 0, uint32_t(f->sim.clock() - t * 100));
            metersim::installVendorJournals(f->sim, journals);
            break;
        }
        case Exchange::DlmsJournals: {
            std::vector<std::vector<metersim::Value>> rows;
            for (int i = 40; i >= 1; --i)
                rows.push_back({metersim::clockValue(f->sim.clock() - i * 600, metersim::MeterTimeZone),
                                metersim::Value::uint16(uint16_t(1 + i % 2))});
            if (!f->sim.setProfileRows("0.0.99.98.0.255", rows))
                return false;
            break;
        }
        case Exchange::SettingsRead:
        case Exchange::DisplayListsWrite:
            settings_commands.install(f->sim);
            break;
        case Exchange::Relay:
            settings_commands.install(f->sim);
            control.install(f->sim);
            break;
        default:
            break;
        }
        if (!f->connect_and_wait_ready())
            return false;
        if (!show_page())
            return false;
        use_short_answer_time(*f);
        settings()->set_answer_time_ms(RequestWalker::default_answer_time());
        return true;
    }

    // Starts the exchange as the engineer does.
    void start()
    {
        switch (exchange) {
        case Exchange::Identity:
            f->meter_tabs()->setCurrentIndex(MainWindow::TAB_INFO);
            f->window->slot_action_read_data();
            break;
        case Exchange::LoadProfileByEntry:
        case Exchange::ArchiveWholeBuffer:
            archive_steps::choose_load_profile(archive());
            archive_steps::read_profiles(*f);
            break;
        case Exchange::ArchiveByRange:
            archive_steps::choose_load_profile(archive());
            archive()->radio_interval()->setChecked(true);
            archive()->edit_from()->setDateTime(QDateTime::currentDateTime().addYears(-1));
            archive()->edit_to()->setDateTime(QDateTime::currentDateTime().addDays(1));
            archive_steps::read_profiles(*f);
            break;
        case Exchange::MakersJournals:
        case Exchange::DlmsJournals:
            journals()->journal_chooser()->setCurrentIndex(0); // every journal
            f->window->slot_action_read_data();
            break;
        case Exchange::SettingsRead:
            choose_settings_page(SETTINGS_DATE_TIME); // the page is read as it is chosen
            break;
        case Exchange::DisplayListsWrite:
            settings()->display_page()->set_auto_data1f(
                {QStringLiteral("1.0.1.8.0.255"), QStringLiteral("0.0.0.9.1.255")});
            settings()->display_page()->set_manual_data1f(
                {QStringLiteral("1.0.1.8.0.255"), QStringLiteral("1.0.1.18.0.255")});
            button(settings()->display_page()->presets(), QStringLiteral("Записать все"))->click();
            break;
        case Exchange::Relay:
            settings()->control_power_page()->findChild<QPushButton *>("btn_disable_relay")->click();
            break;
        }
    }

    // The exchange is in its middle: requests of it answered and, where the page has rows, rows shown.
    bool in_the_middle(int frames_sent) const
    {
        if (!page_busy())
            return false; // the association, the serial-number check or the keep-alive: not the page's exchange
        switch (exchange) {
        case Exchange::Identity:
            return frames_sent >= 6;
        case Exchange::LoadProfileByEntry:
        case Exchange::MakersJournals:
        case Exchange::DlmsJournals:
            return rows() > 0;
        case Exchange::ArchiveByRange:
        case Exchange::ArchiveWholeBuffer:
            return frames_sent >= 6; // among the blocks of the one answer
        default:
            return frames_sent >= 2;
        }
    }

    // The page of the exchange has a request of its own under way.
    bool page_busy() const
    {
        switch (exchange) {
        case Exchange::Identity:
            return f->reader()->transmitt();
        case Exchange::LoadProfileByEntry:
        case Exchange::ArchiveByRange:
        case Exchange::ArchiveWholeBuffer:
            return archive()->transmitt();
        case Exchange::MakersJournals:
        case Exchange::DlmsJournals:
            return journals()->transmitt();
        default:
            return settings()->transmitt();
        }
    }

    bool has_rows() const
    {
        return exchange == Exchange::LoadProfileByEntry || exchange == Exchange::MakersJournals ||
               exchange == Exchange::DlmsJournals;
    }
    int rows() const
    {
        if (exchange == Exchange::MakersJournals || exchange == Exchange::DlmsJournals)
            return journals()->all_events_model()->rowCount();
        return archive()->model_pdu()->rowCount();
    }

    // The page's own words for a read the lost link cut short; none where the window's box tells all.
    QString page_text() const
    {
        switch (exchange) {
        case Exchange::LoadProfileByEntry:
        case Exchange::ArchiveByRange:
        case Exchange::ArchiveWholeBuffer:
            return QStringLiteral("Чтение архива прервано: связь со счетчиком потеряна. Считанные записи сохранены.");
        case Exchange::MakersJournals:
        case Exchange::DlmsJournals:
            return QStringLiteral("Чтение журналов прервано: связь со счетчиком потеряна. Считанные записи сохранены.");
        default:
            return QString();
        }
    }

    // No exchange of any page under way, and the page's controls given back.
    bool pages_idle() const
    {
        if (f->reader()->transmitt() || archive()->transmitt() || journals()->transmitt() || settings()->transmitt())
            return false;
        switch (exchange) {
        case Exchange::LoadProfileByEntry:
        case Exchange::ArchiveByRange:
        case Exchange::ArchiveWholeBuffer:
            return archive()->profile_combo()->isEnabledTo(archive());
        case Exchange::MakersJournals:
        case Exchange::DlmsJournals:
            return journals()->journal_chooser()->isEnabledTo(journals());
        default:
            return true;
        }
    }

    // What is still busy, for a failure's message.
    QString busy() const
    {
        return QStringLiteral("reader %1, archive %2 (chooser %3), journals %4 (chooser %5), settings %6")
            .arg(f->reader()->transmitt())
            .arg(archive()->transmitt())
            .arg(archive()->profile_combo()->isEnabledTo(archive()))
            .arg(journals()->transmitt())
            .arg(journals()->journal_chooser()->isEnabledTo(journals()))
            .arg(settings()->transmitt());
    }

    widget_log *archive() const { return f->child<widget_log>(); }
    widget_log_event *journals() const { return f->child<widget_log_event>(); }
    widget_meter_settings *settings() const { return f->child<widget_meter_settings>(); }

private:
    bool choose_settings_page(SettingsType page)
    {
        const auto items = settings()->page_list()->findItems(umapSettingsNames().at(page), Qt::MatchExactly);
        if (items.isEmpty())
            return false;
        settings()->page_list()->setCurrentItem(items.first());
        return true;
    }

    // The page of the exchange shown, its own first read ended (the settings tab reads after the reconnect and the
    // serial-number check of the tab change, then reads each page chosen).
    bool show_page()
    {
        switch (exchange) {
        case Exchange::MakersJournals:
        case Exchange::DlmsJournals:
            f->meter_tabs()->setCurrentIndex(MainWindow::TAB_EVENT_JOURNALS);
            return QTest::qWaitFor([this] { return f->status() == QStringLiteral("Готов"); },
                                   MainWindowOnSim::long_wait_ms);
        case Exchange::SettingsRead:
        case Exchange::DisplayListsWrite:
        case Exchange::Relay: {
            QSignalSpy locks(settings(), &widget_meter_settings::signal_disable_tab_kn);
            f->meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
            if (!settings_steps::exchange_ended(settings(), locks, 0))
                return false;
            if (exchange == Exchange::SettingsRead)
                return true;
            const int before = locks.count();
            return choose_settings_page(exchange == Exchange::Relay ? SETTINGS_CONTROL_POWER : SETTINGS_DISPLAY_DATA) &&
                   settings_steps::exchange_ended(settings(), locks, before);
        }
        default:
            return true;
        }
    }
};

void exchanges_data()
{
    QTest::addColumn<int>("exchange");
    QTest::addColumn<uint>("client");
    QTest::newRow("identity read, client 32") << int(Exchange::Identity) << 32u;
    QTest::newRow("identity read, client 48") << int(Exchange::Identity) << 48u;
    QTest::newRow("load profile by entry") << int(Exchange::LoadProfileByEntry) << 32u;
    QTest::newRow("archive by range") << int(Exchange::ArchiveByRange) << 32u;
    QTest::newRow("archive, whole buffer") << int(Exchange::ArchiveWholeBuffer) << 32u;
    QTest::newRow("maker's journals") << int(Exchange::MakersJournals) << 32u;
    QTest::newRow("DLMS journals") << int(Exchange::DlmsJournals) << 32u;
    QTest::newRow("settings read") << int(Exchange::SettingsRead) << 48u;
    QTest::newRow("display lists write") << int(Exchange::DisplayListsWrite) << 48u;
    QTest::newRow("relay") << int(Exchange::Relay) << 48u;
}

// Starts the exchange and freezes the meter as the request of its middle leaves: the request meets a meter that no
// longer answers. `clock` runs from the freeze.
// Whether `frame` is an SNRM: the client setting up a new link.
bool is_snrm(const QByteArray &frame)
{
    size_t used = 0;
    cosem::HdlcFrame parsed;
    return cosem::parseHdlcFrame(reinterpret_cast<const uint8_t *>(frame.constData()), size_t(frame.size()), used,
                                 parsed) == cosem::Ok &&
           parsed.type() == cosem::HdlcFrameType::SNRM;
}

// `bound`: a bound of the test's own, made as the request meets the frozen meter (none when null).
bool start_and_freeze(FrozenRig &rig, QElapsedTimer &clock, std::unique_ptr<EndsWithin> *bound = nullptr,
                      const std::function<EndsWithin *()> &make_bound = {})
{
    MainWindowOnSim &f = *rig.f;
    int sent = 0;
    QObject guard;
    QObject::connect(f.gurux(), &GuruxController::signal_HDLC_to_device, &guard, [&] {
        ++sent;
        if (!f.server.frozen() && rig.in_the_middle(sent)) {
            f.server.setFrozen(true);
            clock.start();
            if (bound)
                bound->reset(make_bound());
        }
    });
    rig.start();
    return QTest::qWaitFor([&] { return f.server.frozen(); }, MainWindowOnSim::long_wait_ms);
}

} // namespace

class TestFrozenMeterE2e : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { RequestWalker::set_link_answer_time(RequestWalker::default_link_answer_ms); }

    // Frozen mid-exchange and never back: the link is dropped within two rounds and every party agrees.
    void frozen_meter_is_told_within_two_rounds_data() { exchanges_data(); }
    void frozen_meter_is_told_within_two_rounds()
    {
        QFETCH(int, exchange);
        QFETCH(uint, client);
        FrozenRig rig;
        QVERIFY(rig.connect(Exchange(exchange), client));
        MainWindowOnSim &f = *rig.f;
        StatusLog statuses(f);
        QSignalSpy give_ups(f.gurux(), &GuruxController::no_answer_from_meter);
        QElapsedTimer clock;
        const QString page_text = rig.page_text();
        std::unique_ptr<EndsWithin> told;
        QVERIFY(start_and_freeze(rig, clock, &told, [&page_text] {
            return new EndsWithin(told_ms, told_factor, [&page_text] {
                return boxes_titled(QStringLiteral("Нет связи")) > 0 &&
                       (page_text.isEmpty() || page_texts().contains(page_text));
            });
        }));
        const int rows_before = rig.has_rows() ? rig.rows() : 0;
        QVERIFY(!rig.has_rows() || rows_before > 0);

        QVERIFY2(told->wait(bound_ms), qPrintable(told->report()));
        QTRY_COMPARE_WITH_TIMEOUT(boxes_titled(QStringLiteral("Нет связи")), 1, bound_ms);
        const qint64 told_ms = clock.elapsed();
        if (!page_text.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(page_texts(), QStringList{page_text}, bound_ms);
        const qint64 page_told_ms = clock.elapsed();
        qInfo("\"Нет связи\" at %lld ms, the page's end at %lld ms from the freeze", told_ms, page_told_ms);
        QVERIFY2(page_told_ms < bound_ms, qPrintable(QString::number(page_told_ms)));
        QVERIFY2(give_ups.count() <= rounds, qPrintable(QString::number(give_ups.count())));
        QVERIFY2(link_dropped_everywhere(f), qPrintable(f.status() + QStringLiteral(" | ") + f.window->windowTitle()));
        QTRY_VERIFY2_WITH_TIMEOUT(rig.pages_idle(), qPrintable(rig.busy()), bound_ms);
        QVERIFY(f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO));
        // The first give-up tells that the meter does not answer; the reconnect says so, not "Авторизация...".
        const int silent = statuses.texts.indexOf(not_answering);
        QVERIFY2(silent >= 0, qPrintable(statuses.texts.join(" | ")));
        QVERIFY2(!statuses.texts.mid(silent).contains(QStringLiteral("Авторизация...")),
                 qPrintable(statuses.texts.join(" | ")));
        QVERIFY(!wrong_password_told());
        if (page_text.isEmpty())
            QVERIFY2(page_texts().isEmpty(), qPrintable(page_texts().join(" | ")));
        if (rig.has_rows())
            QVERIFY(rig.rows() >= rows_before);
        // One "Нет связи" only, also once the late expiries have passed: the next connect is not disturbed.
        f.server.setFrozen(false);
        QVERIFY(f.reconnect_and_wait_ready());
        QCOMPARE(boxes_titled(QStringLiteral("Нет связи")), 1);
    }

    // Frozen mid-exchange and back while the reconnect's SNRM waits: the late answers to the old requests and to
    // the repeated SNRM answer no step of the new association; the exchange goes on and ends.
    void meter_back_during_the_reconnect_data() { exchanges_data(); }
    void meter_back_during_the_reconnect()
    {
        QFETCH(int, exchange);
        QFETCH(uint, client);
        FrozenRig rig;
        QVERIFY(rig.connect(Exchange(exchange), client));
        MainWindowOnSim &f = *rig.f;
        StatusLog statuses(f);
        // The meter comes back as the reconnect's SNRM goes out a second time (taken as it leaves: a loaded machine
        // polling for it could miss the whole round). The frozen meter hears no other SNRM: the freeze came in the
        // middle of the page's exchange.
        int reconnect_snrms = 0;
        QObject guard;
        QObject::connect(f.gurux(), &GuruxController::signal_HDLC_to_device, &guard, [&](const QByteArray &frame) {
            if (f.server.frozen() && is_snrm(frame) && ++reconnect_snrms == 2)
                f.server.setFrozen(false);
        });
        QElapsedTimer clock;
        // The second SNRM leaves one answer time after the first, which follows the request's round: before a timer
        // of twice the four answer times.
        std::unique_ptr<EndsWithin> second_snrm;
        QVERIFY(start_and_freeze(rig, clock, &second_snrm, [&f] {
            return new EndsWithin(4 * answer_ms, 2.0, [&f] { return !f.server.frozen(); });
        }));
        QVERIFY2(second_snrm->wait(bound_ms),
                 qPrintable(
                     second_snrm->report() +
                     QStringLiteral("; SNRMs %1; statuses: %2").arg(reconnect_snrms).arg(statuses.texts.join(" | "))));
        QTRY_VERIFY2_WITH_TIMEOUT(!f.server.frozen(),
                                  qPrintable(QStringLiteral("SNRMs %1; boxes: %2; statuses: %3")
                                                 .arg(reconnect_snrms)
                                                 .arg(page_texts().join(" | "), statuses.texts.join(" | "))),
                                  bound_ms);
        QVERIFY2(statuses.texts.contains(reconnecting), qPrintable(statuses.texts.join(" | ")));

        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Готов"), MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY2_WITH_TIMEOUT(rig.pages_idle(), qPrintable(rig.busy()), MainWindowOnSim::long_wait_ms);
        QVERIFY(f.sim.associated());
        QCOMPARE(f.gurux()->state(), DLMS_STATE_CONNECTED);
        QVERIFY(!wrong_password_told());
        QCOMPARE(boxes_titled(QStringLiteral("Нет связи")), 0);
        QVERIFY(f.window->windowTitle().startsWith(title + QStringLiteral(" (SN ")));
    }

    // The meter freezes as the serial-number check of a tab change asks (the tariff tab): the check gets one
    // reconnect, and the link is dropped with "Нет связи" within two rounds; the tariff page never starts.
    void frozen_during_the_serial_check_of_a_tab_change()
    {
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        use_short_answer_time(f);
        auto *tariffs = f.child<widget_tarifs>();
        QSignalSpy tariff_reads(f.window.get(), &MainWindow::signal_read_tarifs);
        StatusLog statuses(f);
        QSignalSpy give_ups(f.gurux(), &GuruxController::no_answer_from_meter);
        QElapsedTimer clock;
        std::unique_ptr<EndsWithin> told;
        QObject guard;
        QObject::connect(f.gurux(), &GuruxController::signal_HDLC_to_device, &guard, [&] {
            if (!f.server.frozen() && f.status() == QStringLiteral("Проверка серийного номера...")) {
                f.server.setFrozen(true); // the check's request meets a meter that no longer answers
                clock.start();
                told = std::make_unique<EndsWithin>(told_ms, told_factor,
                                                    [] { return boxes_titled(QStringLiteral("Нет связи")) > 0; });
            }
        });
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_TARIFFS);
        QTRY_VERIFY_WITH_TIMEOUT(f.server.frozen(), MainWindowOnSim::long_wait_ms);

        QVERIFY2(told->wait(bound_ms), qPrintable(told->report()));
        QTRY_COMPARE_WITH_TIMEOUT(boxes_titled(QStringLiteral("Нет связи")), 1, bound_ms);
        const qint64 told_ms = clock.elapsed();
        qInfo("\"Нет связи\" at %lld ms from the freeze", told_ms);
        QVERIFY2(told_ms < bound_ms, qPrintable(QString::number(told_ms)));
        QVERIFY2(give_ups.count() <= rounds, qPrintable(QString::number(give_ups.count())));
        QVERIFY2(link_dropped_everywhere(f), qPrintable(f.status() + QStringLiteral(" | ") + f.window->windowTitle()));
        QCOMPARE(tariff_reads.count(), 0);
        QVERIFY(!tariffs->transmitt());
        const int silent = statuses.texts.indexOf(not_answering);
        QVERIFY2(silent >= 0, qPrintable(statuses.texts.join(" | ")));
        QVERIFY2(statuses.texts.mid(silent).contains(reconnecting), qPrintable(statuses.texts.join(" | ")));
        QVERIFY2(!statuses.texts.mid(silent).contains(QStringLiteral("Авторизация...")),
                 qPrintable(statuses.texts.join(" | ")));
        QVERIFY(!wrong_password_told());
        QVERIFY2(page_texts().isEmpty(), qPrintable(page_texts().join(" | ")));
        f.server.setFrozen(false);
        QVERIFY(f.reconnect_and_wait_ready());
        QCOMPARE(boxes_titled(QStringLiteral("Нет связи")), 1);
    }

    // Another caller's request leaves just before the serial-number check's own (a tab change to the tariffs): its
    // answer is that caller's, and the check takes the serial number from the answer to its own request.
    void serial_check_takes_only_its_own_answer()
    {
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        MessageBoxes::clear();
        QSignalSpy tariff_reads(f.window.get(), &MainWindow::signal_read_tarifs);
        QSignalSpy disconnects(f.window.get(), &MainWindow::signal_disconnect);
        QSignalSpy values(f.gurux(), &GuruxController::signal_data_from_device);
        bool asked = false;
        QObject guard;
        // After the window's own handling of the association: the check's request is queued, not yet sent.
        QObject::connect(f.gurux(), &GuruxController::state_changed, &guard, [&](DLMSControllerStates state) {
            if (state != DLMS_STATE_CONNECTED || asked)
                return;
            asked = true;
            values.clear();
            f.gurux()->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        });
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_TARIFFS);
        QTRY_VERIFY_WITH_TIMEOUT(tariff_reads.count() > 0, MainWindowOnSim::long_wait_ms);
        QVERIFY(asked);
        QVERIFY(values.count() >= 2); // the other caller's value came first
        QVERIFY(values.at(0).at(0) != values.at(1).at(0));
        QCOMPARE(disconnects.count(), 0);
        // No "wrong serial number" dialog, no lost link; the tariff page reads (this meter has no tariff commands,
        // which the page tells itself).
        for (const MessageBoxes::Record &r : MessageBoxes::shown())
            QVERIFY2(r.kind != MessageBoxes::Kind::Dialog, qPrintable(r.title));
        QTRY_VERIFY_WITH_TIMEOUT(!f.child<widget_tarifs>()->transmitt() && f.child<QAction>("action_read")->isEnabled(),
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY(f.window->windowTitle().startsWith(title + QStringLiteral(" (SN ")));
    }

    // The keep-alive goes unanswered: the link is dropped and told, the title and the controller agree.
    void frozen_during_the_keep_alive()
    {
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        f.gurux()->set_tmr_wait_answer_interval(answer_ms);
        f.gurux()->stop_keep_alive();
        f.gurux()->set_keep_alive_interval(answer_ms);
        MessageBoxes::clear();
        f.server.setFrozen(true);
        // The first tick sends the keep-alive, the second finds it unanswered: "Нет связи" before a timer of three
        // times two periods.
        EndsWithin told(2 * answer_ms, 3.0, [] { return boxes_titled(QStringLiteral("Нет связи")) > 0; });
        f.gurux()->start_keep_alive();
        QVERIFY2(told.wait(bound_ms), qPrintable(told.report()));
        QTRY_COMPARE_WITH_TIMEOUT(boxes_titled(QStringLiteral("Нет связи")), 1, bound_ms);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Отключено"), bound_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller()->is_connected(), bound_ms);
        QVERIFY(f.gurux()->state() != DLMS_STATE_CONNECTED);
        QCOMPARE(f.window->windowTitle(), title);
    }

    // From the start of an exchange to the dropped link the status never says "Готов": the page reads until the
    // meter freezes, then the reconnect has no association, then the link is down.
    void never_ready_while_reading_or_without_association_data() { exchanges_data(); }
    void never_ready_while_reading_or_without_association()
    {
        QFETCH(int, exchange);
        QFETCH(uint, client);
        FrozenRig rig;
        QVERIFY(rig.connect(Exchange(exchange), client));
        MainWindowOnSim &f = *rig.f;
        QElapsedTimer clock;
        QVERIFY(start_and_freeze(rig, clock));
        // Polled from the freeze on: every turn of the event loop, so that a "Готов" shown for one turn is seen.
        StatusLog statuses(f);
        QTRY_COMPARE_WITH_TIMEOUT(boxes_titled(QStringLiteral("Нет связи")), 1, bound_ms);
        QVERIFY(link_dropped_everywhere(f));
        QTRY_VERIFY2_WITH_TIMEOUT(rig.pages_idle(), qPrintable(rig.busy()), bound_ms);
        QVERIFY(outlast_timer(3 * answer_ms)); // a late unlock of a page would have come by now
        QVERIFY2(!statuses.texts.contains(QStringLiteral("Готов")), qPrintable(statuses.texts.join(" | ")));
        QCOMPARE(f.status(), QStringLiteral("Отключено"));
    }

    // The meter freezes on a request it refuses (the meter type, "Read-write denied") and comes back as the
    // reconnect's SNRM goes out a second time: its late refusal of the old request answers no step of the new
    // association. The meter is associated again without a box of a refused association, and the read ends.
    void refusal_of_the_old_request_during_the_reconnect()
    {
        FrozenRig rig;
        QVERIFY(rig.connect(Exchange::Identity, 32));
        MainWindowOnSim &f = *rig.f;
        QVERIFY(f.sim.setAttributeResult(1, "0.0.96.1.1.255", 2, 3));
        const auto refused_get = metersim::MeterSimulator::matchGetFrame("0.0.96.1.1.255", 2);
        int reconnect_snrms = 0;
        QObject guard;
        QObject::connect(f.gurux(), &GuruxController::signal_HDLC_to_device, &guard, [&](const QByteArray &frame) {
            size_t used = 0;
            cosem::HdlcFrame parsed;
            const bool whole = cosem::parseHdlcFrame(reinterpret_cast<const uint8_t *>(frame.constData()),
                                                     size_t(frame.size()), used, parsed) == cosem::Ok;
            if (!f.server.frozen() && reconnect_snrms == 0 && whole && refused_get(parsed))
                f.server.setFrozen(true);
            else if (f.server.frozen() && is_snrm(frame) && ++reconnect_snrms == 2)
                f.server.setFrozen(false);
        });
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(reconnect_snrms >= 2 && !f.server.frozen(), bound_ms);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Готов"), MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY2_WITH_TIMEOUT(rig.pages_idle(), qPrintable(rig.busy()), MainWindowOnSim::long_wait_ms);
        QCOMPARE(f.gurux()->state(), DLMS_STATE_CONNECTED);
        QVERIFY(f.sim.associated());
        for (const MessageBoxes::Record &r : MessageBoxes::shown())
            QVERIFY2(!r.text.contains(QStringLiteral("отказал в подключении")), qPrintable(r.text));
        QVERIFY(!wrong_password_told());
        QCOMPARE(boxes_titled(QStringLiteral("Нет связи")), 0);
    }
};

} // namespace tst_frozen_meter_e2e

KESTOR_TEST_MAIN(tst_frozen_meter_e2e::TestFrozenMeterE2e)
#include "tst_frozen_meter_e2e.moc"
