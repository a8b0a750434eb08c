// The instantaneous-values and archive pages on the real DLMS client against the meter simulator: what the meter
// holds reaches the cells and the table, and a vendor archive read whose answers are lost resumes after the
// reconnect at the record it stopped on.

#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/reading_objects.h"
#include "reading/tmodel_log.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log.h"
#include "reading/widget_power_data.h"
#include "reading/widget_power_data_1f.h"
#include "support/computer_time_zone.h"
#include "support/date_time_fields.h"
#include "support/pages/sim_rig.h"
#include "support/xlsx_reader.h"

#include "core/message_boxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_reading_pages_sim {

using metersim::MeterSimulator;

namespace {

// The real DLMS client on the simulator; pages are wired as the main window wires them, and a reconnect a page asks
// for associates again and starts the page once more.
struct Rig : SimRig
{
    Rig() { ctrl.set_tmr_wait_answer_interval(300); }

    // The instantaneous-values pages send DLMS reads only.
    template <class Page> void wire(Page *page)
    {
        QObject::connect(&ctrl, &GuruxController::signal_data_from_device, page, &Page::data_from_meter_recieved,
                         Qt::QueuedConnection);
        QObject::connect(&ctrl, &GuruxController::error_request, page, &Page::request_error_occured);
        QObject::connect(&ctrl, &GuruxController::no_answer_from_meter, page, &Page::no_answer_from_meter);
        QObject::connect(page, &Page::signal_write_data_via_PDU, &ctrl, &GuruxController::request_object,
                         Qt::QueuedConnection);
    }

    void wire_log(widget_log *page, std::function<void()> restart)
    {
        PageSlots<widget_log> wiring;
        wiring.answer = &widget_log::data_from_meter_recieved;
        wiring.error = &widget_log::request_error_occured;
        wiring.missing = &widget_log::no_answer_from_meter;
        wiring.empty_vendor = &widget_log::slot_log_event_empty_arr;
        attach(page, wiring);
        QObject::connect(
            page, &widget_log::signal_reconnect, &ctrl,
            [this, restart](bool) {
                ++reconnects;
                QVERIFY(associate());
                restart();
            },
            Qt::QueuedConnection);
    }

    // The daily archive of a meter with communication firmware 6.4 (and the serial number, when one is given), read
    // by DLMS; a reconnect reads it again.
    void wire_daily_log(widget_log *page, const QByteArray &serial = QByteArray())
    {
        page->set_meter_detected(true);
        page->set_version_comm_soft_meter(Version_Communication_Soft{6, 4});
        if (!serial.isNull())
            page->set_meter_serial_number(serial);
        page->profile_combo()->setCurrentIndex(1); // daily
        wire_log(page, [page] { page->slot_read_log(); });
    }

    int reconnects = 0;
};

QString cell(QWidget *page, const char *name)
{
    auto *e = page->findChild<QLineEdit *>(QString::fromLatin1(name));
    return e ? e->text() : QString();
}

bool wait_unlock(QObject *page, std::function<void()> start)
{
    QSignalSpy unlock(page, SIGNAL(signal_disable_tab_kn(bool, int)));
    start();
    return unlock.wait(30000) || unlock.count() > 0;
}

// The daily archive read by DLMS from a meter whose day profile holds one record of that time, and the table saved
// as a workbook; the cells of its first sheet and their types.
struct DayRecordExport
{
    explicit DayRecordExport(const cosem::DateTime &stamp, const QByteArray &serial = QByteArray("123456"))
    {
        ok = rig.sim->setProfileRows("1.0.98.2.0.255", {{cosem::Value::octetString(stamp.toBytes()),
                                                         cosem::Value::uint32(100), cosem::Value::uint32(200)}});
        rig.wire_daily_log(&page, serial);
        ok = ok && rig.associate() && wait_unlock(&page, [this] { page.slot_read_log(); }) &&
             page.model_pdu()->rowCount() == 1;
        if (!ok)
            return;
        const QString file = dir.filePath(QStringLiteral("archive.xlsx"));
        MessageBoxes::set_file_name_provider([file](const MessageBoxes::FileQuestion &) { return file; });
        page.save_button()->click();
        MessageBoxes::set_file_name_provider(nullptr);
        const QJsonObject book = read_xlsx(file);
        cells = book.value(QStringLiteral("cells")).toObject();
        types = book.value(QStringLiteral("types")).toObject();
    }

    QString shown(int column) const { return page.model_pdu()->index(0, column).data().toString(); }

    Rig rig;
    widget_log page;
    QTemporaryDir dir;
    bool ok = false;
    QJsonObject cells;
    QJsonObject types;
};

} // namespace

class TestReadingPagesSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBoxes::set_automatic(true); }
    void init() { MessageBoxes::clear(); }

    void three_phase_values()
    {
        Rig rig;
        metersim::installInstantValues(rig.sim->model(), rig.sim->clock(), metersim::PhaseKind::Three);
        widget_power_data_3f page;
        page.set_meter_detected(true);
        rig.wire(&page);
        QVERIFY(rig.associate());
        QVERIFY(wait_unlock(&page, [&] { page.slot_start_pdata(); }));
        QCOMPARE(cell(&page, "leVoltageA"), QStringLiteral("230.500"));
        QCOMPARE(cell(&page, "leAmperageA"), QStringLiteral("5.123"));
        QCOMPARE(cell(&page, "leActivePowerA"), QStringLiteral("1000"));
        QCOMPARE(cell(&page, "leReactivePowerC"), QStringLiteral("-300"));
        QCOMPARE(cell(&page, "leFrequency"), QStringLiteral("50.012"));
        QCOMPARE(cell(&page, "le_freq_deviation"), QStringLiteral("0.012"));
        QCOMPARE(cell(&page, "leAngleVoltageAC"), QStringLiteral("120.000"));
        QCOMPARE(cell(&page, "leU_AB"), QStringLiteral("399.500"));
        QCOMPARE(cell(&page, "le_matched_voltage"), QStringLiteral("230"));
        QCOMPARE(cell(&page, "leDeviationUA"), QStringLiteral("0.2174"));
        QCOMPARE(cell(&page, "le_zero_wire_amperage"), QStringLiteral("0.012"));
    }

    void single_phase_values()
    {
        Rig rig;
        metersim::installInstantValues(rig.sim->model(), rig.sim->clock(), metersim::PhaseKind::Single);
        widget_power_data_1f page;
        rig.wire(&page);
        QVERIFY(rig.associate());
        QVERIFY(wait_unlock(&page, [&] { page.slot_start_pdata_1f(); }));
        QCOMPARE(cell(&page, "le_voltage"), QStringLiteral("235.600"));
        QCOMPARE(cell(&page, "le_differential_current"), QStringLiteral("50"));
        QCOMPARE(cell(&page, "le_differential_percent"), QStringLiteral("10"));
        QCOMPARE(cell(&page, "le_voltage_deviation"), QStringLiteral("2.435"));
        QCOMPARE(cell(&page, "le_frequency"), QStringLiteral("50.012"));
    }

    // The maker's by-entry reads of the day profile: one entry per request, newest first.
    void archive_by_dlms()
    {
        Rig rig;
        widget_log page;
        rig.wire_daily_log(&page);
        QVERIFY(rig.associate());
        rig.sim->clearRequests();
        QVERIFY(wait_unlock(&page, [&] { page.slot_read_log(); }));
        QCOMPARE(page.model_pdu()->rowCount(), 60);
        QCOMPARE(page.model_pdu()->columnCount(), 6);
        int entry_reads = 0;
        for (const auto &r : rig.sim->requests())
            if (r.kind == metersim::RequestKind::Get && r.access.present && r.access.selector == 2)
                ++entry_reads;
        QCOMPARE(entry_reads, 60);
        // the newest entry (60) first, its A+ in kWh
        QCOMPARE(page.model_pdu()->index(0, 4).data().toDouble(), 12345.678);
        QCOMPARE(page.model_pdu()->index(59, 4).data().toDouble(), 12345.678 - 59 * 5.0);
    }

    // A record time with fields not specified: its wall time is shown unless its date or time of day is incomplete.
    void archive_record_time_fields_data() { date_time_fields::add_rows(); }
    void archive_record_time_fields()
    {
        QFETCH(int, field_case);
        const date_time_fields::Case &c = date_time_fields::cases()[size_t(field_case)];
        cosem::DateTime stamp = date_time_fields::complete(2026, 12, 14, 10, 20, 30, 1);
        c.change(stamp);
        Rig rig;
        QVERIFY(rig.sim->setProfileRows("1.0.98.2.0.255", {{cosem::Value::octetString(stamp.toBytes()),
                                                            cosem::Value::uint32(100), cosem::Value::uint32(200)}}));
        widget_log page;
        rig.wire_daily_log(&page);
        QVERIFY(rig.associate());
        QVERIFY(wait_unlock(&page, [&] { page.slot_read_log(); }));
        QCOMPARE(page.model_pdu()->rowCount(), 1);
        QCOMPARE(page.model_pdu()->index(0, 3).data().toString(),
                 c.wall_time_kept ? QStringLiteral("14.12.2026 10:20:30") : QString());
    }

    // A record at a wall time that the computer's zone skips in its spring-forward hour is shown and saved as it is.
    void archive_time_in_the_computers_spring_gap_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::newRow("Europe/Berlin, 29.03.2026 02:30") << QByteArray("Europe/Berlin") << 3 << 29;
        QTest::newRow("America/New_York, 08.03.2026 02:30") << QByteArray("America/New_York") << 3 << 8;
    }
    void archive_time_in_the_computers_spring_gap()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, month);
        QFETCH(int, day);
        ComputerTimeZone computer(zone.constData());
        const DayRecordExport x(date_time_fields::complete(2026, uint8_t(month), uint8_t(day), 2, 30, 0, 7));
        QVERIFY(x.ok);
        const QString expected =
            QStringLiteral("%1.%2.2026 02:30:00").arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
        QCOMPARE(x.shown(3), expected);
        QCOMPARE(x.cells.value(QStringLiteral("D2")).toString(), expected);
    }

    // The serial number in the workbook: a plain decimal number stays a number, any other is its text as given.
    void archive_export_serial_number_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QString>("type");
        QTest::newRow("plain decimal") << QByteArray("12345678") << "n";
        QTest::newRow("leading zero") << QByteArray("012345678") << "s";
        QTest::newRow("letters and a dash") << QByteArray("AB12CD-7") << "s";
        QTest::newRow("beyond 32 bits") << QByteArray("12345678901") << "s";
    }
    void archive_export_serial_number()
    {
        QFETCH(QByteArray, serial);
        QFETCH(QString, type);
        const DayRecordExport x(date_time_fields::complete(2026, 12, 14, 0, 0, 0, 1), serial);
        QVERIFY(x.ok);
        QCOMPARE(x.cells.value(QStringLiteral("A2")).toString(), QString::fromLatin1(serial));
        QCOMPARE(x.types.value(QStringLiteral("A2")).toString(), type);
        QCOMPARE(x.shown(0), QString::fromLatin1(serial));
    }

    // The vendor load profile: the hour records, then the daily archive whose ring has wrapped; the table shows the
    // hours with the day's registers.
    void archive_by_tervo5_load_profile()
    {
        Rig rig;
        metersim::VendorArchives archives;
        archives.fillDefault(rig.sim->clock());
        archives.install(*rig.sim);
        widget_log page;
        page.set_meter_detected(true);
        page.set_version_comm_soft_meter(Version_Communication_Soft{5, 7});
        page.set_date_time_from_meter(QDateTime::fromSecsSinceEpoch(rig.sim->clock(), Qt::UTC));
        page.profile_combo()->setCurrentIndex(2);
        rig.wire_log(&page, [&] { page.slot_read_log(); });
        QVERIFY(rig.associate());
        QVERIFY(wait_unlock(&page, [&] { page.slot_read_log(); }));
        QList<int> day_slots;
        for (const QByteArray &c : rig.vendor_commands())
            if (c.size() == 5 && uint8_t(c.at(2)) == 0x0E)
                day_slots.append(((uint8_t(c.at(3)) << 8) | uint8_t(c.at(4))) >> 4);
        QCOMPARE(day_slots.size(), 15 + 24);
        QCOMPARE(day_slots.mid(13, 4), (QList<int>{1, 0, 39, 38}));
        QCOMPARE(day_slots.last(), 16);
        QCOMPARE(archives.recordRequests(), 48 + 39);
        QCOMPARE(page.model_log()->rowCount(), 48);
        QCOMPARE(page.model_log()->index(0, 1).data().toString(), QStringLiteral("1.0.99.1.0.255"));
        QCOMPARE(MessageBoxes::shown().size(), 0);
    }

    // Answers of a vendor record read are lost: the page asks for one reconnect and goes on at its front index.
    void archive_by_tervo5_resumes()
    {
        Rig rig;
        metersim::VendorArchives archives;
        archives.fillDefault(rig.sim->clock());
        archives.install(*rig.sim);
        widget_log page;
        page.set_meter_detected(true);
        page.set_version_comm_soft_meter(Version_Communication_Soft{6, 1});
        page.set_date_time_from_meter(QDateTime::fromSecsSinceEpoch(rig.sim->clock(), Qt::UTC));
        rig.wire_log(&page, [&] { page.slot_read_log(); });
        QVERIFY(rig.associate());

        // After the descriptor and two records every answer is dropped, the client's resends included.
        QSignalSpy unlock(&page, &widget_log::signal_disable_tab_kn);
        int record_answers = 0;
        QObject::connect(&rig.ctrl, &GuruxController::signal_data_from_device, &page, [&](const QVariant &v) {
            if (v.toByteArray().startsWith(char(0x46)) && ++record_answers == 2)
                for (int n = 1; n <= 3; ++n)
                    rig.sim->injectFault(metersim::FaultKind::DropAnswer, n);
        });
        page.slot_read_log();
        QVERIFY(unlock.wait(60000) || unlock.count() > 0);
        QCOMPARE(rig.reconnects, 1);
        QCOMPARE(page.model_log()->rowCount(), 24);
        QList<int> asked;
        for (const auto &r : rig.sim->requests())
            if (r.kind == metersim::RequestKind::Vendor && r.command.size() == 5)
                asked.append(((r.command[3] << 8) | r.command[4]) >> 4);
        // 23, 22, then 21 until the client gives up, and 21 again after the reconnect
        QCOMPARE(asked.mid(0, 2), (QList<int>{23, 22}));
        QCOMPARE(asked.count(21), 2);
        QCOMPARE(asked.last(), 0);
        QCOMPARE(MessageBoxes::shown().size(), 0);
    }
};

} // namespace tst_reading_pages_sim

KESTOR_TEST_MAIN(tst_reading_pages_sim::TestReadingPagesSim)
#include "tst_reading_pages_sim.moc"
