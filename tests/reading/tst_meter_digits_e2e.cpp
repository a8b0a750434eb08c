// Readings to their last digit, through the real main window on the meter simulator: one value of the meter shown
// by the information page (the total active energy), the three-phase page (the current of phase A) and the load
// profile table (its four columns). Each text shown equals the meter's value in the page's units; a value whose
// register scaler the DLMS client holds shows the scaler's decimals (the information page read again on the same
// association: opening another tab associates anew).

#include "meter_sim/reading_objects.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_info.h"
#include "reading/widget_log.h"
#include "reading/widget_power_data.h"
#include "support/pages/archive_steps.h"
#include "support/pages/mainwindow_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

Q_DECLARE_METATYPE(cosem::Value)

namespace tst_meter_digits_e2e {

namespace {

const char *const energy_register = "1.0.1.8.0.255";
const char *const current_register = "1.0.31.7.0.255";
const char *const profile_columns[] = {"1.0.1.29.0.255", "1.0.2.29.0.255", "1.0.3.29.0.255", "1.0.4.29.0.255"};

// The instantaneous profile's row with `value` as the current of phase A.
std::vector<cosem::Value> instant_row(int64_t now, const cosem::Value &value)
{
    std::vector<cosem::Value> row{metersim::clockValue(now, metersim::MeterTimeZone)};
    for (const auto &q : metersim::instantValues(metersim::PhaseKind::Three))
        row.push_back(QLatin1String(q.first) == QLatin1String(current_register) ? value : q.second);
    return row;
}

// The text a table view draws for a cell.
QString shown(const QTableView *view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    auto *delegate = qobject_cast<QStyledItemDelegate *>(view->itemDelegate());
    return delegate ? delegate->displayText(index.data(), view->locale()) : index.data().toString();
}

// The DLMS client holds the register and its scaler as when it has read its scaler_unit on this association.
void client_knows_scaler(MainWindowOnSim &f, const char *ln, int scaler)
{
    cosem::ObjectList &objects = f.gurux()->client()->objects();
    cosem::CosemObject *object = objects.findByLn(3, std::string(ln));
    cosem::Obis obis{};
    if (!object && cosem::parseObis(ln, obis))
        object = objects.add(3, obis);
    QVERIFY2(object, ln);
    const cosem::Value scaler_unit =
        cosem::Value::structure({cosem::Value::int8(int8_t(scaler)), cosem::Value::enumeration(30)});
    QCOMPARE(object->setAttribute(3, scaler_unit, &objects), int(cosem::Ok));
}

} // namespace

class TestMeterDigitsE2e : public QObject
{
    Q_OBJECT

private slots:
    void readings_keep_the_meters_digits_data()
    {
        QTest::addColumn<cosem::Value>("raw");
        QTest::addColumn<int>("scaler"); // 0: the client knows no scaler and the value is taken in thousandths
        QTest::addColumn<QString>("text");
        using V = cosem::Value;
        QTest::newRow("12345.678") << V::uint32(12345678) << 0 << "12345.678";
        QTest::newRow("123456.789") << V::uint32(123456789) << 0 << "123456.789";
        QTest::newRow("9999999.999") << V::uint64(9999999999ULL) << 0 << "9999999.999";
        QTest::newRow("0.001") << V::uint32(1) << 0 << "0.001";
        QTest::newRow("negative") << V::int32(-12345678) << 0 << "-12345.678";
        QTest::newRow("scaler -2") << V::uint32(1234567) << -2 << "12.34567";
        QTest::newRow("scaler +1") << V::uint32(1234567) << 1 << "12345.670";
    }
    void readings_keep_the_meters_digits()
    {
        QFETCH(cosem::Value, raw);
        QFETCH(int, scaler);
        QFETCH(QString, text);

        metersim::MeterSimConfig config;
        config.identity = metersim::identityWithPhase(metersim::PhaseKind::Three);
        MainWindowOnSim f(config);
        const int64_t now = f.sim.clock();
        metersim::installInstantValues(f.sim.model(), now, metersim::PhaseKind::Three);
        QVERIFY(f.sim.setValue(3, energy_register, 2, raw));
        QVERIFY(f.sim.setValue(3, current_register, 2, raw));
        QVERIFY(f.sim.setProfileRows("1.0.94.7.0.255", {instant_row(now, raw)}));
        std::vector<std::vector<cosem::Value>> profile;
        for (int hour = 3; hour >= 1; --hour)
            profile.push_back({metersim::clockValue(now - hour * 3600, metersim::MeterTimeZone), raw, raw, raw, raw});
        QVERIFY(f.sim.setProfileRows("1.0.99.1.0.255", profile));
        const cosem::Value scaler_unit =
            cosem::Value::structure({cosem::Value::int8(int8_t(scaler)), cosem::Value::enumeration(30)});
        for (const char *ln : {energy_register, current_register})
            QVERIFY(f.sim.setValue(3, ln, 3, scaler_unit));
        for (const char *ln : profile_columns)
            QVERIFY(f.sim.setValue(3, ln, 3, scaler_unit));
        QVERIFY(f.connect_and_wait_ready());

        if (scaler != 0) {
            // The scalers are known from here on: the information page is read again.
            client_knows_scaler(f, energy_register, scaler);
            client_knows_scaler(f, current_register, scaler);
            for (const char *ln : profile_columns)
                client_knows_scaler(f, ln, scaler);
            QSignalSpy ended(f.reader(), &DataInfoController::signal_end_of_read);
            f.reader()->begin_requests();
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, MainWindowOnSim::long_wait_ms);
        }

        // Information page.
        auto *info = f.child<widget_info>();
        QCOMPARE(info->findChild<QLineEdit *>(QStringLiteral("le_active_total_energy"))->text(), text);
        if (scaler != 0)
            return; // every tab opens its own association, whose client holds no scaler

        // Three-phase page.
        auto *values = f.child<widget_power_data_3f>();
        QSignalSpy values_done(values, &widget_power_data_3f::signal_disable_tab_kn);
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_POWER_3F);
        QTRY_COMPARE_WITH_TIMEOUT(values_done.size(), 1, MainWindowOnSim::long_wait_ms);
        QCOMPARE(values->cell(QStringLiteral("leAmperageA"))->text(), text);

        // Load profile, every record: the texts the table draws; sorting and the export keep the number.
        auto *archive = f.child<widget_log>();
        archive_steps::choose_load_profile(archive);
        QSignalSpy archive_done(archive, &widget_log::signal_disable_tab_kn);
        archive_steps::read_profiles(f);
        QTRY_VERIFY_WITH_TIMEOUT(archive_done.size() > 0 && !archive->transmitt(), MainWindowOnSim::long_wait_ms);
        QCOMPARE(archive->model_pdu()->rowCount(), 3);
        for (int row = 0; row < 3; ++row)
            for (int column = 4; column < 8; ++column) {
                QCOMPARE(shown(archive->table(), row, column), text);
                QCOMPARE(archive->model_pdu()->return_m_data().at(row).value(column).toDouble(), text.toDouble());
            }
    }
};

} // namespace tst_meter_digits_e2e

KESTOR_TEST_MAIN(tst_meter_digits_e2e::TestMeterDigitsE2e)
#include "tst_meter_digits_e2e.moc"
