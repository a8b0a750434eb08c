// The tariffs tab through the real main window, connected to the meter simulator over loopback TCP: the meter's
// calendars reach the editors when the tab is chosen, the write button follows the client address, a write reads
// back as written, and the late answer of a stopped read is never taken for the acknowledgement of a write or an
// activation.

#include "core/message_boxes.h"
#include "cosem/errors.h"
#include "meter_sim/tariff_objects.h"
#include "support/pages/engineer_close_steps.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/timer_steps.h"
#include "tariffs/tariff_viewer_wgt.h"
#include "tariffs/widget_tarifs.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>

namespace tst_tariffs_e2e {

namespace {

using Map = QMap<QString, QVariant>;

Map plain_of(const TariffViewerWgt &v)
{
    return Map{{"days", v.days(true)}, {"weeks", v.weeks()}, {"seasons", v.seasons()}, {"special_days", v.spec_days()}};
}

bool idle_with_days(const widget_tarifs *page)
{
    return !page->transmitt() && page->viewer(TARIFF_ACTIVE)->day_model()->rowCount() > 0;
}

const std::string calendar_ln = "0.0.13.0.0.255";
const std::string passive_special_days_ln = "0.0.11.0.1.255";

// The writes and methods of the calendars the meter received: object and attribute (or method), and its result.
struct Change
{
    std::string ln;
    int index;
    int result;
    bool operator==(const Change &o) const { return ln == o.ln && index == o.index && result == o.result; }
};

QList<Change> changes(const metersim::MeterSimulator &sim)
{
    QList<Change> out;
    for (const metersim::RequestRecord &r : sim.requests()) {
        const std::string ln = cosem::obisToString(r.target.ln);
        if ((r.kind == metersim::RequestKind::Set || r.kind == metersim::RequestKind::SetBlock ||
             r.kind == metersim::RequestKind::Action) &&
            (ln == calendar_ln || ln.rfind("0.0.11.0.", 0) == 0))
            out.append(Change{ln, int(r.target.index), r.result});
    }
    return out;
}

int gets_of(const metersim::MeterSimulator &sim, const std::string &ln, int attribute)
{
    int n = 0;
    for (const metersim::RequestRecord &r : sim.requests())
        n += r.kind == metersim::RequestKind::Get && cosem::obisToString(r.target.ln) == ln &&
                     r.target.index == attribute
                 ? 1
                 : 0;
    return n;
}

// The window connected to the simulator with its tariff objects as client 16, 32 or 48 (with the high level's
// password), and its tariff page reading object by object; null when the connection fails.
widget_tarifs *connect_with_tariffs(MainWindowOnSim &f, unsigned client)
{
    metersim::installTariffObjects(f.sim);
    engineer_close_steps::use_client(f, client);
    if (!f.connect_and_wait_ready())
        return nullptr;
    auto *page = f.child<widget_tarifs>();
    page->set_OptimizeExchange(false);
    return page;
}

// The engineer's own calendar in both views: two day profiles, one week, one season, one special day. Returns it.
Map edit_both_calendars(widget_tarifs *page)
{
    const Map calendar{
        {"days", Map{{"0", Map{{"420", 1}, {"1380", 0}}}, {"1", Map{{"0", 3}}}}},
        {"weeks", Map{{"0", QList<QVariant>{0, 0, 0, 0, 0, 1, 1}}}},
        {"seasons", Map{{"401", 0}}},
        {"special_days", Map{{"1107", 1}}},
    };
    for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE}) {
        page->viewer(t)->remove_data();
        page->viewer(t)->parse_calendar(calendar);
    }
    return calendar;
}

// Ends the link as `how` says ("lost": the meter's side drops it; else as the engineer closes it) and waits until the
// page has stopped and told something since box `shown`.
bool cut_and_told(MainWindowOnSim &f, const QString &how, widget_tarifs *page, int shown)
{
    if (how == "lost")
        f.server.dropClient();
    else
        engineer_close_steps::close_link(f, how);
    return QTest::qWaitFor([&] { return !engineer_close_steps::texts_since(shown).isEmpty() && !page->transmitt(); },
                           MainWindowOnSim::long_wait_ms);
}

} // namespace

class TestTariffsE2e : public QObject
{
    Q_OBJECT

private slots:
    void tariffs_tab_reads_and_writes_data()
    {
        QTest::addColumn<uint>("client");
        QTest::newRow("configurator, client 32") << 32u;
        QTest::newRow("high level, client 48") << 48u;
    }
    void tariffs_tab_reads_and_writes()
    {
        QFETCH(uint, client);
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.7.5";
        MainWindowOnSim f(config);
        widget_tarifs *page = connect_with_tariffs(f, client);
        QVERIFY(page);

        f.meter_tabs()->setCurrentIndex(4);
        QTRY_VERIFY_WITH_TIMEOUT(idle_with_days(page), MainWindowOnSim::long_wait_ms);
        // the simulator's calendar: day id 1 with selectors 1 from 00:00 and 2 from 07:00 (below 7.6: indexes)
        QCOMPARE(page->viewer(TARIFF_ACTIVE)->days(true), (Map{{"1", Map{{"0", 1}, {"420", 2}}}}));
        QCOMPARE(page->viewer(TARIFF_PASSIVE)->spec_days(), (Map{{"101", 1}}));
        QCOMPARE(page->write_button()->isEnabled(), client == 48);
        if (client != 48)
            return;

        const Map calendar = edit_both_calendars(page);
        f.sim.clearRequests();
        page->write_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->transmitt() && f.sim.requests().size() >= 9, MainWindowOnSim::long_wait_ms);
        QVERIFY(f.window->isEnabled());

        QMetaObject::invokeMethod(page, &widget_tarifs::slot_read_tarifs, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(page->transmitt(), MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(idle_with_days(page), MainWindowOnSim::long_wait_ms);
        QCOMPARE(plain_of(*page->viewer(TARIFF_ACTIVE)), calendar);
        QCOMPARE(plain_of(*page->viewer(TARIFF_PASSIVE)), calendar);
    }

    // "Отключить" or the window closed under the tab's read, whatever the client, the moment the week profiles reach
    // the page, so that the page's next request is asked for after the release: the link is released once and
    // nothing leaves after the DISC, the window disconnects once, one box tells that the engineer closed the link
    // (no wrong password), and the calendars read stay shown.
    void tariff_read_closed_by_the_engineer_data()
    {
        engineer_close_steps::add_rows_by_client_and_way();
    }
    void tariff_read_closed_by_the_engineer()
    {
        QFETCH(uint, client);
        QFETCH(QString, how);
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.7.5";
        MainWindowOnSim f(config);
        widget_tarifs *page = connect_with_tariffs(f, client);
        QVERIFY(page);
        // The week profiles come late: the read is under way, with its day profiles shown, when they are asked for.
        f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute(calendar_ln, 4), 500);
        f.meter_tabs()->setCurrentIndex(4);
        QTRY_VERIFY_WITH_TIMEOUT(gets_of(f.sim, calendar_ln, 4) == 1 &&
                                     page->viewer(TARIFF_ACTIVE)->day_model()->rowCount() > 0,
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY(page->transmitt());
        const size_t released = f.sim.releasedLinks();
        const int shown = MessageBoxes::shown().size();
        QSignalSpy disconnects(f.window.get(), &MainWindow::signal_disconnect);
        engineer_close_steps::close_link_at_next_answer(f, how);
        QVERIFY(engineer_close_steps::released_once(f, released));
        QTRY_VERIFY_WITH_TIMEOUT(!engineer_close_steps::texts_since(shown).isEmpty() && !page->transmitt(),
                                 MainWindowOnSim::long_wait_ms);
        QCOMPARE(engineer_close_steps::texts_since(shown),
                 QStringList{QStringLiteral("Чтение тарифного расписания прервано: соединение со счетчиком закрыто. "
                                            "Считанные записи сохранены.")});
        QCOMPARE(disconnects.count(), 1);
        QVERIFY(page->viewer(TARIFF_ACTIVE)->day_model()->rowCount() > 0);
    }

    // The meter is slow with the first answer of the tab's read; the engineer stops the read and writes the calendar
    // (or activates the passive one) at once. Nothing leaves until the late answer is in, which is dropped; the sets
    // go one at a time, the exchange ends only with the meter's answer to the last one, and the meter's refusal of
    // it (or of the activation) shows the error box. Clients 16 and 32 are offered neither.
    void late_read_answer_is_no_acknowledgement_data()
    {
        QTest::addColumn<uint>("client");
        QTest::addColumn<QString>("action");
        QTest::newRow("client 16") << 16u << "none";
        QTest::newRow("client 32") << 32u << "none";
        QTest::newRow("client 48, write") << 48u << "write";
        QTest::newRow("client 48, activation") << 48u << "activation";
    }
    void late_read_answer_is_no_acknowledgement()
    {
        QFETCH(uint, client);
        QFETCH(QString, action);
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.7.9"; // the passive calendar is written and activated
        MainWindowOnSim f(config);
        widget_tarifs *page = connect_with_tariffs(f, client);
        QVERIFY(page);

        f.sim.clearRequests();
        f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute(calendar_ln, 5), 2000);
        f.meter_tabs()->setCurrentIndex(4);
        QTRY_VERIFY_WITH_TIMEOUT(gets_of(f.sim, calendar_ln, 5) == 1 && page->transmitt(),
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY(!page->write_button()->isEnabled());
        QVERIFY(!page->activate_button()->isEnabled());
        QVERIFY(!page->activate_button()->isHidden());
        f.child<QAction>("action_stop")->trigger();
        QVERIFY(!page->transmitt());
        QVERIFY(f.meter_tabs()->isTabEnabled(0));
        QCOMPARE(page->write_button()->isEnabled(), client == 48);
        QCOMPARE(page->activate_button()->isEnabled(), client == 48);
        if (action == "none") {
            page->write_button()->click(); // a disabled button does nothing
            QVERIFY(f.exchange_once());    // a set it sent after all would come before
            QVERIFY(changes(f.sim).isEmpty());
            return;
        }

        // The meter refuses the last set (or the activation), and is slow with that answer too.
        const bool activation = action == "activation";
        if (activation) {
            f.sim.setMethodHandler(20, calendar_ln, 1, [](const metersim::Value *, metersim::Value &) {
                return uint8_t(cosem::ReadWriteDenied);
            });
            f.sim.delayAnswer([](const metersim::RequestRecord &r) { return r.kind == metersim::RequestKind::Action; },
                              500);
        } else {
            f.sim.setWriteCheck(passive_special_days_ln, 2,
                                [](const metersim::Value &) { return uint8_t(cosem::ReadWriteDenied); });
            f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute(passive_special_days_ln, 2), 500);
            const Map calendar{
                {"days", Map{{"0", Map{{"420", 1}, {"1380", 0}}}, {"1", Map{{"0", 3}}}}},
                {"weeks", Map{{"0", QList<QVariant>{0, 0, 0, 0, 0, 1, 1}}}},
                {"seasons", Map{{"401", 0}}},
                {"special_days", Map{{"1107", 1}}},
            };
            page->viewer(TARIFF_PASSIVE)->remove_data();
            page->viewer(TARIFF_PASSIVE)->parse_calendar(calendar);
        }
        MessageBoxes::set_answer(QMessageBox::Yes);
        (activation ? page->activate_button() : page->write_button())->click();
        const int boxes = MessageBoxes::shown().size(); // the activation's question among them
        QVERIFY(page->transmitt());
        // The click's queued calls have run, long before the read's answer comes.
        QVERIFY(run_queued_calls());
        QVERIFY(changes(f.sim).isEmpty()); // nothing leaves while the read's answer is owed

        const QList<Change> expected = activation ? QList<Change>{{calendar_ln, 1, cosem::ReadWriteDenied}}
                                                  : QList<Change>{{calendar_ln, 10, 0},
                                                                  {calendar_ln, 9, 0},
                                                                  {calendar_ln, 8, 0},
                                                                  {calendar_ln, 7, 0},
                                                                  {passive_special_days_ln, 2, cosem::ReadWriteDenied}};
        QTRY_COMPARE_WITH_TIMEOUT(changes(f.sim).size(), expected.size(), MainWindowOnSim::long_wait_ms);
        // The meter has the last request, its answer is on the way: the exchange has not ended.
        QVERIFY(page->transmitt());
        QCOMPARE(MessageBoxes::shown().size(), boxes);
        QTRY_VERIFY_WITH_TIMEOUT(!page->transmitt(), MainWindowOnSim::long_wait_ms);
        QVERIFY(changes(f.sim) == expected);
        QCOMPARE(MessageBoxes::shown().size(), boxes + 1);
        const MessageBoxes::Record box = MessageBoxes::shown().last();
        QCOMPARE(box.title, RequestWalker::Failure::title());
        QVERIFY2(
            box.text.endsWith(QString::fromStdString("OBIS: " + (activation ? calendar_ln : passive_special_days_ln))),
            qPrintable(box.text));
        // The box first tells what the meter now holds.
        const QString holds =
            activation ? QStringLiteral("Активация пассивного ТР не подтверждена счётчиком.\n"
                                        "Счётчик отклонил: активация пассивного ТР.\n")
                       : QStringLiteral("Тарифное расписание записано в счётчик не полностью.\n"
                                        "Счётчик принял: дата активации пассивного ТР, суточные профили пассивного ТР, "
                                        "недельные профили пассивного ТР, сезоны пассивного ТР.\n"
                                        "Счётчик отклонил: особые дни пассивного ТР.\n");
        QVERIFY2(box.text.startsWith(holds), qPrintable(box.text));
        QTRY_VERIFY_WITH_TIMEOUT(f.meter_tabs()->isTabEnabled(0), MainWindowOnSim::long_wait_ms);
        QVERIFY(page->write_button()->isEnabled());
        QVERIFY(page->activate_button()->isEnabled());
    }

    // The link ends under a write of nine sets, the day and week profiles of the active calendar taken and its
    // seasons on the wire: closed by the engineer ("Отключить", the window closed) or lost. One box names the end
    // and what the meter now holds; the status tells the link gone.
    void tariff_write_cut_by_the_link_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told");
        const QString closed = QStringLiteral("Запись прервана: соединение со счётчиком закрыто.");
        QTest::newRow("Отключить") << "Отключить" << closed;
        QTest::newRow("window closed") << "window closed" << closed;
        QTest::newRow("lost link") << "lost" << QStringLiteral("Запись прервана: связь со счётчиком потеряна.");
    }
    void tariff_write_cut_by_the_link()
    {
        QFETCH(QString, how);
        QFETCH(QString, told);
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.7.5"; // both calendars written by DLMS, nine sets
        MainWindowOnSim f(config);
        widget_tarifs *page = connect_with_tariffs(f, 48);
        QVERIFY(page);
        f.meter_tabs()->setCurrentIndex(4);
        QTRY_VERIFY_WITH_TIMEOUT(idle_with_days(page) && page->write_button()->isEnabled(),
                                 MainWindowOnSim::long_wait_ms);
        edit_both_calendars(page);
        // The meter is slow with its answer to the active seasons, the third set.
        f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute(calendar_ln, 3), 3000);
        f.sim.clearRequests();
        const int shown = MessageBoxes::shown().size();
        page->write_button()->click();
        // The attributes the meter was asked to set, in order, a set sent in blocks counted once.
        const auto attributes_set = [&f] {
            QList<int> out;
            for (const Change &c : changes(f.sim))
                if (out.isEmpty() || out.last() != c.index)
                    out << c.index;
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(attributes_set().size() == 3 && page->transmitt(), MainWindowOnSim::long_wait_ms);
        QCOMPARE(attributes_set(), (QList<int>{5, 4, 3}));
        QVERIFY(cut_and_told(f, how, page, shown));
        QCOMPARE(engineer_close_steps::texts_since(shown),
                 QStringList{told + QStringLiteral(
                                        "\nТарифное расписание записано в счётчик не полностью."
                                        "\nСчётчик принял: суточные профили активного ТР, недельные профили "
                                        "активного ТР.\nНеизвестно, принял ли счётчик: сезоны активного ТР."
                                        "\nНе записано: особые дни активного ТР, дата активации пассивного ТР, "
                                        "суточные профили пассивного ТР, недельные профили пассивного ТР, сезоны "
                                        "пассивного ТР, особые дни пассивного ТР."
                                        "\nСчитайте тарифное расписание, чтобы увидеть, что хранит счётчик.")});
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Отключено"), MainWindowOnSim::long_wait_ms);
        QCOMPARE(attributes_set(), (QList<int>{5, 4, 3}));
    }

    // The link ends before the read's first answer: the box says that nothing was read, not that the records read
    // were kept.
    void tariff_read_cut_before_any_answer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told");
        const QString closed = QStringLiteral(
            "Чтение тарифного расписания прервано: соединение со счетчиком закрыто. Ничего не считано.");
        QTest::newRow("Отключить") << "Отключить" << closed;
        QTest::newRow("window closed") << "window closed" << closed;
        QTest::newRow("lost link") << "lost"
                                   << QStringLiteral("Чтение тарифного расписания прервано: связь со счетчиком "
                                                     "потеряна. Ничего не считано.");
    }
    void tariff_read_cut_before_any_answer()
    {
        QFETCH(QString, how);
        QFETCH(QString, told);
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.7.5";
        MainWindowOnSim f(config);
        widget_tarifs *page = connect_with_tariffs(f, 32);
        QVERIFY(page);
        // The meter is slow with the first answer, the active day profiles.
        f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute(calendar_ln, 5), 3000);
        const int shown = MessageBoxes::shown().size();
        f.meter_tabs()->setCurrentIndex(4);
        QTRY_VERIFY_WITH_TIMEOUT(gets_of(f.sim, calendar_ln, 5) == 1 && page->transmitt(),
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY(cut_and_told(f, how, page, shown));
        QCOMPARE(engineer_close_steps::texts_since(shown), QStringList{told});
        QCOMPARE(page->viewer(TARIFF_ACTIVE)->day_model()->rowCount(), 0);
        QCOMPARE(page->viewer(TARIFF_PASSIVE)->day_model()->rowCount(), 0);
    }
};

} // namespace tst_tariffs_e2e

KESTOR_TEST_MAIN(tst_tariffs_e2e::TestTariffsE2e)
#include "tst_tariffs_e2e.moc"
