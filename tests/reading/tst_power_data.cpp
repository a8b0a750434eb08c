// Instantaneous-values pages and the phasor diagram: the request walk with its progress, the decoding of the
// instantaneous profile by captured object, the derived quantities and the diagram's geometry.

#include "reading/point_power.h"
#include "reading/widget_power_data.h"
#include "reading/widget_power_data_1f.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

// Drives the three-phase and single-phase pages and the phasor diagram without a real meter, and
// checks what they show. A Meter hooks itself to a page's request signal and answers from a table
// inside the emit, so one call to a page's start slot runs the whole walk before it returns, and
// the test then reads the cells by object name. The diagram is rendered into an image and probed
// for coloured pixels along rays from its centre. The declaration here lets std::optional<float>
// travel through QVariant, which the data columns of the diagram angle test rely on.
Q_DECLARE_METATYPE(std::optional<float>)

namespace tst_power_data {

namespace {

// Answers each request of a page at once from a table of request id to value; ids without an answer get an error.
struct Meter
{
    // The lambda keeps a pointer to this object, so a Meter must stay where it was built for as
    // long as its page can send requests. The page is the context object, which ties the
    // connection to the page's lifetime and not to the Meter's.
    template <class Page> explicit Meter(Page &page)
    {
        QObject::connect(&page, &Page::signal_write_data_via_PDU, &page,
                         [this, &page](Info_Requesting_Data id, Request_Types, const QVariant &, int) {
                             // Recorded before the silent check, so requests that get no reply
                             // still count in sent.
                             sent.append(id);
                             if (silent)
                                 return;
                             // The answer is delivered from inside the page's own emit. The page
                             // therefore moves on to its next request before the emit of the
                             // previous one has returned, and no event loop is needed.
                             auto it = answers.find(id);
                             if (it == answers.end())
                                 page.request_error_occured("1.0.94.7.0.255", DLMS_ERROR_CODE(4), "undefined");
                             else
                                 page.data_from_meter_recieved(it->second);
                         });
    }
    std::map<Info_Requesting_Data, QVariant> answers;
    QList<Info_Requesting_Data> sent;
    bool silent = false;
};

QVariant names(const QStringList &list)
{
    // Each name becomes a QVariant of its own, so the page receives a list of variants and not a
    // QStringList.
    QVariantList out;
    for (const QString &s : list)
        out.append(s);
    return out;
}

QVariant one_row(const QVariantList &cells)
{
    // The row is wrapped in a QVariant explicitly so that it stays nested: the result is a table
    // with one element, the row, and not a flat list of its cells.
    return QVariantList{QVariant(cells)};
}

QString text(const QWidget *page, const char *name)
{
    auto *edit = page->findChild<QLineEdit *>(QString::fromLatin1(name));
    // A missing cell yields a text that names it, so a comparison fails with a readable message
    // instead of the test crashing on a null pointer. An existing but blank cell compares equal to
    // QString().
    return edit ? edit->text() : QStringLiteral("<no cell %1>").arg(QLatin1String(name));
}

void answer_profile(Meter &m, const QStringList &captured, const QVariantList &row, const QVariant &reference)
{
    // Names and cells are matched by position, so captured and row need the same order and length.
    // For example, {"1.0.32.7.0.255"} with {230000} gives a phase voltage of 230 V. Calling this
    // again on the same Meter replaces the earlier answers.
    m.answers[obis_1_0_94_7_0_255_atr3_obis_list] = names(captured);
    m.answers[obis_1_0_94_7_0_255_row_count] = QVariant(1u);
    m.answers[obis_1_0_94_7_0_255_atr2_obis_params] = one_row(row);
    m.answers[matched_voltage] = reference;
}

// The arrows are drawn with a pen half a pixel wide, so their pixels are the phase colour blended into the
// background: a pixel "has" a phase colour when its channels keep that colour's pattern.
enum class Hue
{
    Black,
    Red,    // phase C, #FF0000
    Yellow, // phase A, #BFBF00
    Green,  // phase B, #00BF00
};

bool has_hue(QRgb p, Hue hue)
{
    // Blending over white moves the channels that the colour lacks by equal amounts, which is why
    // the tests compare channels with each other and not with fixed values. Half-covered red is
    // about (255, 128, 128): green equals blue and red leads by 127, well over 60. Over a
    // background that is not grey the equalities would no longer hold.
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    switch (hue) {
    case Hue::Black:
        return r < 40 && g < 40 && b < 40;
    case Hue::Red:
        return r - g > 60 && g == b;
    case Hue::Yellow:
        return r == g && r - b > 60;
    case Hue::Green:
        return g - r > 60 && r == b;
    }
    return false;
}

// Whether a pixel of the hue lies within one pixel of the point.
bool colour_near(const QImage &image, QPointF p, Hue hue)
{
    // Coordinates are truncated to whole pixels and the 3 by 3 block around them is searched,
    // which absorbs rounding in the ray and in the drawing. The point must lie at least one pixel
    // inside the image, because QImage::pixel gives no valid colour outside it.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (has_hue(image.pixel(int(p.x()) + dx, int(p.y()) + dy), hue))
                return true;
    return false;
}

QImage paint(point_power &diagram)
{
    // The size fixes the diagram's centre at (200, 150), the point from which ray() and the
    // literal coordinates in the tests are measured. Changing it here means changing them too.
    diagram.resize(400, 300);
    QImage image(400, 300, QImage::Format_RGB32);
    // A new QImage holds uninitialised memory, and has_hue counts on a grey or white background.
    image.fill(Qt::white);
    diagram.render(&image);
    return image;
}

// Points of the ray at a dial angle from the centre, every 10 pixels from 20 to 100.
QList<QPointF> ray(double dial_angle)
{
    // Dial angles start at the top and grow clockwise, while cos and sin start at the right and
    // grow anticlockwise, hence 90 minus the angle. The minus in the y term accounts for image
    // rows growing downwards. Dial angle 240 becomes -150 degrees, and at radius 100 the point is
    // about (113, 200).
    const double a = (90.0 - dial_angle) * M_PI / 180.0;
    QList<QPointF> out;
    // Gives nine points, where index i lies at radius 20 + 10 * i: at(6) is 80 pixels out and
    // at(8) is 100.
    for (int r = 20; r <= 100; r += 10)
        out.append(QPointF(200 + r * std::cos(a), 150 - r * std::sin(a)));
    return out;
}

} // namespace


// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot of the same name. Each test builds its own pages and diagrams, so the tests do not
// depend on the order in which they run.
class TestPowerData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both are argument types of the request signal. Qt needs them registered by name before
        // it can store such arguments, as a queued call or a signal spy does.
        qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
        qRegisterMetaType<Request_Types>("Request_Types");
    }

    void progress_and_requests_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QList<int>>("progress");
        QTest::addColumn<QList<int>>("ids");
        // A foreign meter gets four requests, so each step adds 25 and the bar already stands at
        // 100 when the closing 100 is sent, which is why that value appears twice. An own meter is
        // not asked 76 and has three steps of 100 / 3, truncated to 33, so the closing 100 is what
        // lifts the bar from 99.
        QTest::newRow("foreign") << false << QList<int>{0, 25, 50, 75, 100, 100} << QList<int>{75, 76, 74, 73};
        QTest::newRow("own") << true << QList<int>{0, 33, 66, 99, 100} << QList<int>{75, 74, 73};
    }
    void progress_and_requests()
    {
        QFETCH(bool, own);
        QFETCH(QList<int>, progress);
        QFETCH(QList<int>, ids);
        widget_power_data_3f page;
        // Has to come before the start, because it decides which requests the walk contains.
        page.set_meter_detected(own);
        Meter m(page);
        answer_profile(m, {QStringLiteral("1.0.32.7.0.255")}, {230000}, 23000);
        QSignalSpy bar(&page, &widget_power_data_3f::signal_progress_bar_value_changed);
        QSignalSpy unlock(&page, &widget_power_data_3f::signal_disable_tab_kn);
        QVERIFY(bar.isValid() && unlock.isValid());
        page.slot_start_pdata();
        QList<int> seen;
        for (const auto &args : bar)
            seen.append(args.at(0).toInt());
        QCOMPARE(seen, progress);
        QList<int> sent;
        for (Info_Requesting_Data id : m.sent)
            sent.append(int(id));
        QCOMPARE(sent, ids);
        // The tabs are released exactly once per reading. The second argument tells the pages
        // apart: 2 from this one, 3 from the single-phase page.
        QCOMPARE(unlock.count(), 1);
        QCOMPARE(unlock.at(0).at(0).toBool(), false);
        QCOMPARE(unlock.at(0).at(1).toInt(), 2);
        QVERIFY(!page.transmitt());
    }

    void reference_voltage_data()
    {
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("deviation"); // of a phase voltage of 235.6 V
        // The raw value is in hundredths of a volt: 23000 is 230 V, and (235.6 - 230) / 230 gives
        // 2.435 percent.
        QTest::newRow("23000") << QVariant(23000) << "230"
                               << "2.435";
        // The fraction is cut off, not rounded: 229.99 V becomes 229, and the deviation is taken
        // from that whole number, 6.6 / 229 = 2.882 percent.
        QTest::newRow("22999") << QVariant(22999) << "229"
                               << "2.882";
        // 4 V lies below the accepted range, so the page falls back to 230 V for both the cell and
        // the deviation.
        QTest::newRow("400 below 5") << QVariant(400) << "230"
                                     << "2.435";
        // The upper limit is judged after truncation. 500.99 V becomes 500 and is accepted, while
        // 50100 in the next row becomes 501 and falls back to 230.
        QTest::newRow("50099") << QVariant(50099) << "500"
                               << "-52.88";
        QTest::newRow("50100 above 500") << QVariant(50100) << "230"
                                         << "2.435";
        // The largest unsigned 32-bit value must end in the fallback as well, whatever integer
        // type the page reads it into.
        QTest::newRow("unsigned 32 bits") << QVariant(4294967295u) << "230"
                                          << "2.435";
    }
    void reference_voltage()
    {
        QFETCH(QVariant, raw);
        QFETCH(QString, shown);
        QFETCH(QString, deviation);
        widget_power_data_3f page;
        Meter m(page);
        answer_profile(m, {QStringLiteral("1.0.32.7.0.255")}, {235600}, raw);
        page.slot_start_pdata();
        QCOMPARE(text(&page, "le_matched_voltage"), shown);
        QCOMPARE(text(&page, "leDeviationUA"), deviation);
        // A voltage the meter did not give has no deviation (not a computed -100 %).
        QCOMPARE(text(&page, "leDeviationUB"), QString());
        QCOMPARE(text(&page, "leDeviationUC"), QString());

        // The single-phase page has to derive the same deviation from its own voltage object, so
        // both pages are held to one table of expectations.
        widget_power_data_1f single;
        Meter m1(single);
        answer_profile(m1, {QStringLiteral("1.0.12.7.0.255")}, {235600}, raw);
        single.slot_start_pdata_1f();
        QCOMPARE(text(&single, "le_voltage_deviation"), deviation);

        widget_power_data_1f without_voltage;
        Meter m2(without_voltage);
        // Only a current is captured here, so the deviation cell has to stay blank even though a
        // reference voltage did arrive.
        answer_profile(m2, {QStringLiteral("1.0.11.7.0.255")}, {5123}, raw);
        without_voltage.slot_start_pdata_1f();
        QCOMPARE(text(&without_voltage, "le_voltage_deviation"), QString());
    }

    // Every column of the three-phase table, by captured object, in an order of the meter's choosing.
    void three_phase_columns()
    {
        widget_power_data_3f page;
        Meter m(page);
        const QStringList captured{"0.0.1.0.0.255",   "1.0.32.7.0.255",  "1.0.52.7.0.255", "1.0.72.7.0.255",
                                   "1.0.31.7.0.255",  "1.0.51.7.0.255",  "1.0.71.7.0.255", "1.0.21.7.0.255",
                                   "1.0.41.7.0.255",  "1.0.61.7.0.255",  "1.0.23.7.0.255", "1.0.43.7.0.255",
                                   "1.0.63.7.0.255",  "1.0.29.7.0.255",  "1.0.49.7.0.255", "1.0.69.7.0.255",
                                   "1.0.1.7.0.255",   "1.0.3.7.0.255",   "1.0.9.7.0.255",  "1.0.14.7.0.255",
                                   "1.0.81.7.10.255", "1.0.81.7.21.255", "1.0.81.7.2.255", "1.0.12.7.1.255",
                                   "1.0.12.7.2.255",  "1.0.12.7.3.255",  "1.0.91.7.0.255", "1.0.99.99.99.255"};
        // The cells follow the order of captured. The types are mixed on purpose of the check:
        // int, unsigned, double and a byte array all have to be taken. The first and last columns,
        // the 12 bytes and the 777, have no cell checked below and must not shift or stop the
        // decoding of the others.
        const QVariantList row{QByteArray(12, char(0x07)),
                               230500,
                               231000u,
                               24999,
                               5123,
                               0,
                               0,
                               1000,
                               0,
                               0,
                               1000,
                               0,
                               0,
                               1414,
                               0,
                               0,
                               1000,
                               -500,
                               1500,
                               50012,
                               120000,
                               120000,
                               240000.0,
                               400000,
                               400000,
                               400000,
                               12,
                               777};
        answer_profile(m, captured, row, 23000);
        page.slot_start_pdata();

        // Voltages, currents, frequency, angles and line voltages arrive in thousandths and are
        // shown with three decimals, so 230500 reads 230.500. Powers are shown as they arrive.
        QCOMPARE(text(&page, "leVoltageA"), QStringLiteral("230.500"));
        QCOMPARE(text(&page, "leVoltageB"), QStringLiteral("231.000"));
        QCOMPARE(text(&page, "leVoltageC"), QStringLiteral("24.999"));
        QCOMPARE(text(&page, "leAmperageA"), QStringLiteral("5.123"));
        QCOMPARE(text(&page, "leActivePowerA"), QStringLiteral("1000"));
        QCOMPARE(text(&page, "leFullPowerA"), QStringLiteral("1414"));
        QCOMPARE(text(&page, "leReactivePower"), QStringLiteral("-500"));
        QCOMPARE(text(&page, "leFullPower"), QStringLiteral("1500"));
        QCOMPARE(text(&page, "leFrequency"), QStringLiteral("50.012"));
        // The deviation is the distance from 50 Hz: 50.012 - 50 = 0.012.
        QCOMPARE(text(&page, "le_freq_deviation"), QStringLiteral("0.012"));
        QCOMPARE(text(&page, "le_zero_wire_amperage"), QStringLiteral("0.012"));
        // phase factor and angle from P = Q = 1000
        QCOMPARE(text(&page, "leCoeffPowerA"), QStringLiteral("0.707107"));
        // The factor is P / sqrt(P² + Q²), here 1000 / 1414.21 = 0.707107. Dividing by the
        // captured full power of 1414 would give 0.707214, so the expected text also proves that
        // the page works from P and Q.
        QCOMPARE(text(&page, "leCoeffPowerDegreesA"), QStringLiteral("45"));
        // Phase B has P = Q = 0, where the quotient is undefined. The page is expected to show a
        // factor of 1 and an angle of 0.
        QCOMPARE(text(&page, "leCoeffPowerB"), QStringLiteral("1"));
        QCOMPARE(text(&page, "leCoeffPowerDegreesB"), QStringLiteral("0"));
        // Total reactive over total active power with the sign kept: -500 / 1000.
        QCOMPARE(text(&page, "le_ratio_power"), QStringLiteral("-0.5"));
        // C below 25 V: what involves C is no data; A and B are present
        QCOMPARE(text(&page, "leAngleVoltageAB"), QStringLiteral("120.000"));
        QCOMPARE(text(&page, "leAngleVoltageBC"), QStringLiteral("Нет данных"));
        QCOMPARE(text(&page, "leAngleVoltageAC"), QStringLiteral("Нет данных"));
        QCOMPARE(text(&page, "leU_AB"), QStringLiteral("400.000"));
        QCOMPARE(text(&page, "leU_BC"), QStringLiteral("Нет данных"));
        // The coefficient is still shown while phase C counts as absent. The three line voltages
        // in the row are equal, and equal voltages give 0.
        QCOMPARE(text(&page, "le_koeff_K2"), QStringLiteral("0"));
        QCOMPARE(text(&page, "le_matched_voltage"), QStringLiteral("230"));
    }

    void voltage_columns_after_angles()
    {
        widget_power_data_3f page;
        Meter m(page);
        // The angle and the line voltage stand before the phase voltages in this row. Cells are
        // handled from left to right, so when AB is decoded neither phase is known to be present
        // yet, and AB reads as no data although both voltages follow.
        answer_profile(m, {"1.0.81.7.10.255", "1.0.12.7.1.255", "1.0.32.7.0.255", "1.0.52.7.0.255"},
                       {120000, 400000, 25000, 230000}, 23000);
        page.slot_start_pdata();
        QCOMPARE(text(&page, "leAngleVoltageAB"), QStringLiteral("Нет данных"));
        QCOMPARE(text(&page, "leU_AB"), QStringLiteral("Нет данных"));
        QCOMPARE(text(&page, "leVoltageA"), QStringLiteral("25.000"));
        // The next reading finds the voltages of the previous one: 25.0 counts as present.
        page.slot_start_pdata();
        // The voltages survive from one reading to the next, so a start must not clear them for
        // this to hold. Phase A at exactly 25.000 V shows that the limit itself counts as present,
        // while 24.999 V in the previous test does not.
        QCOMPARE(text(&page, "leAngleVoltageAB"), QStringLiteral("120.000"));
        QCOMPARE(text(&page, "leU_AB"), QStringLiteral("400.000"));
    }

    void unbalance()
    {
        QCOMPARE(widget_power_data_3f::calculate_koeff_asymmetry(400, 400, 400), 0.0f);
        // With no voltages at all the result is NaN, not 0, so a caller has to test for it before
        // showing or comparing the value.
        QVERIFY(std::isnan(widget_power_data_3f::calculate_koeff_asymmetry(0, 0, 0)));
        // The ratio of negative to positive sequence for sides of 400, 410 and 390 is about 2.9
        // percent. The check is a band, so it confirms the magnitude and the percent scale but not
        // the exact digits.
        const float k2 = widget_power_data_3f::calculate_koeff_asymmetry(400, 410, 390);
        QVERIFY(k2 > 1.0f && k2 < 3.0f);
    }

    void failures_end_the_reading()
    {
        // No answer for 73 (an error) and an empty buffer: the reading still ends.
        widget_power_data_3f page;
        // An own meter is not asked for the row count, so leaving that answer out of the table
        // adds no further error to this walk.
        page.set_meter_detected(true);
        Meter m(page);
        m.answers[obis_1_0_94_7_0_255_atr3_obis_list] = names({"1.0.32.7.0.255"});
        m.answers[obis_1_0_94_7_0_255_atr2_obis_params] = QVariantList{};
        QSignalSpy bar(&page, &widget_power_data_3f::signal_progress_bar_value_changed);
        QSignalSpy unlock(&page, &widget_power_data_3f::signal_disable_tab_kn);
        QVERIFY(bar.isValid() && unlock.isValid());
        page.slot_start_pdata();
        // Errors and empty data must still lead to the same ending as a good reading: a full bar,
        // one release of the tabs and the page no longer in transmission. Otherwise the user would
        // be left with locked tabs.
        QCOMPARE(bar.last().at(0).toInt(), 100);
        QCOMPARE(unlock.count(), 1);
        QVERIFY(!page.transmitt());
        QCOMPARE(text(&page, "leVoltageA"), QString());
        QCOMPARE(text(&page, "le_matched_voltage"), QString());
    }

    void missing_answers()
    {
        widget_power_data_1f page;
        Meter m(page);
        // Requests are recorded but not answered, so the page stays in flight after the start and
        // the test plays the timeouts by hand.
        m.silent = true;
        QSignalSpy reconnect(&page, &widget_power_data_1f::signal_reconnect);
        QSignalSpy drop(&page, &widget_power_data_1f::signal_timer_disconnect_start);
        QSignalSpy unlock(&page, &widget_power_data_1f::signal_disable_tab_kn);
        QVERIFY(reconnect.isValid() && drop.isValid() && unlock.isValid());
        page.slot_start_pdata_1f();
        QVERIFY(page.transmitt());
        page.no_answer_from_meter();
        // The first silence asks for a reconnect and ends the transmission, but does not release
        // the tabs: the unlock count is 1 only after the second silence.
        QCOMPARE(reconnect.count(), 1);
        QVERIFY(!page.transmitt());
        // The reconnect's own first frames go unanswered too: the meter is silent, the page gives up.
        page.no_answer_from_meter();
        QCOMPARE(drop.count(), 1);
        QCOMPARE(drop.at(0).at(0).toInt(), 100);
        QCOMPARE(unlock.count(), 1);
        QCOMPARE(unlock.at(0).at(1).toInt(), 3);
        // Started again and unanswered again (no answer in between): given up again.
        page.slot_start_pdata_1f();
        page.no_answer_from_meter();
        // One silence is enough this time. The page remembers across starts that it has had no
        // answer since the reconnect, so it gives up without asking for another one.
        QCOMPARE(drop.count(), 2);
        QCOMPARE(unlock.count(), 2);
        // A stop while in flight unlocks the tabs; a late answer is ignored.
        page.slot_start_pdata_1f();
        page.slot_stop_reading();
        QCOMPARE(unlock.count(), 3);
        page.data_from_meter_recieved(names({"1.0.12.7.0.255"}));
        // The three starts sent one request each. The late answer would normally trigger the next
        // request, so a count still at 3 shows that it was dropped.
        QCOMPARE(m.sent.size(), 3);
    }

    void differential_current_data()
    {
        QTest::addColumn<QStringList>("captured");
        QTest::addColumn<QVariantList>("row");
        QTest::addColumn<QString>("milliamperes");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("hint");
        // The difference is |500 - 450| = 50 mA, and the percentage relates it to the phase
        // current: 50 / 500 = 10.
        QTest::newRow("0.5 A, neutral 0.45 A")
            << QStringList{"1.0.11.7.0.255", "1.0.91.7.0.255"} << QVariantList{500, 450} << "50"
            << "10" << true;
        QTest::newRow("5 A both") << QStringList{"1.0.11.7.0.255", "1.0.91.7.0.255"} << QVariantList{5000, 5000} << "0"
                                  << "0" << false;
        // The difference is formed when the neutral column is reached. With the neutral first, the
        // phase current is still 0, which gives |0 - 450| = 450 mA, and the percentage stays 0
        // because there is no phase current to divide by. The 5000 that follows does not change
        // either cell.
        QTest::newRow("neutral first") << QStringList{"1.0.91.7.0.255", "1.0.11.7.0.255"} << QVariantList{450, 5000}
                                       << "450"
                                       << "0" << true;
    }
    void differential_current()
    {
        QFETCH(QStringList, captured);
        QFETCH(QVariantList, row);
        QFETCH(QString, milliamperes);
        QFETCH(QString, percent);
        QFETCH(bool, hint);
        widget_power_data_1f page;
        Meter m(page);
        answer_profile(m, captured, row, 23000);
        page.slot_start_pdata_1f();
        QCOMPARE(text(&page, "le_differential_current"), milliamperes);
        QCOMPARE(text(&page, "le_differential_percent"), percent);
        // The page is not shown in this test, so isVisible() would be false in any case.
        // isHidden() reports the widget's own hidden flag and works without a window on screen.
        QCOMPARE(!page.hint()->isHidden(), hint);
        page.slot_disconnect();
        QVERIFY(page.hint()->isHidden());
        QCOMPARE(text(&page, "le_differential_current"), QString());
    }

    void single_phase_columns()
    {
        widget_power_data_1f page;
        Meter m(page);
        // With Q = 0 the power factor is 1000 / sqrt(1000²) = 1 and the ratio of reactive to
        // active power is 0.
        answer_profile(m, {"1.0.12.7.0.255", "1.0.1.7.0.255", "1.0.3.7.0.255", "1.0.9.7.0.255", "1.0.14.7.0.255"},
                       {230000, 1000, 0, 1000, 50012.5}, 23000);
        page.slot_start_pdata_1f();
        QCOMPARE(text(&page, "le_voltage"), QStringLiteral("230.000"));
        QCOMPARE(text(&page, "le_active_power"), QStringLiteral("1000"));
        QCOMPARE(text(&page, "le_full_power"), QStringLiteral("1000"));
        QCOMPARE(text(&page, "le_power_factor"), QStringLiteral("1"));
        QCOMPARE(text(&page, "le_ratio_power"), QStringLiteral("0"));
        // a double keeps its fraction
        QCOMPARE(text(&page, "le_frequency"), QStringLiteral("50.0125"));
        QCOMPARE(text(&page, "le_freq_deviation"), QStringLiteral("0.0125"));
        QCOMPARE(text(&page, "le_voltage_deviation"), QStringLiteral("0"));
    }

    void service_rows_data()
    {
        QTest::addColumn<unsigned>("client");
        QTest::addColumn<bool>("code2");
        QTest::addColumn<bool>("visible");
        // Both conditions are needed: client address 48 and the second service password. The other
        // two rows each take one of them away.
        QTest::newRow("48 with code 2") << 48u << true << true;
        QTest::newRow("48 without") << 48u << false << false;
        QTest::newRow("32 with code 2") << 32u << true << false;
    }
    void service_rows()
    {
        QFETCH(unsigned, client);
        QFETCH(bool, code2);
        QFETCH(bool, visible);
        widget_power_data_3f three;
        widget_power_data_1f one;
        // The service rows start out hidden, before an address or a password has been set.
        QVERIFY(three.cell(QStringLiteral("le_matched_voltage"))->isHidden());
        QVERIFY(one.cell(QStringLiteral("le_freq_deviation"))->isHidden());
        three.set_client_addr(client);
        one.set_client_addr(client);
        three.set_using_service_password2(code2);
        one.set_using_service_password2(code2);
        QCOMPARE(!three.cell(QStringLiteral("le_matched_voltage"))->isHidden(), visible);
        QCOMPARE(!three.cell(QStringLiteral("le_lbl_freq_deviation"))->isHidden(), visible);
        QCOMPARE(!one.cell(QStringLiteral("le_freq_deviation"))->isHidden(), visible);
        QCOMPARE(!one.cell(QStringLiteral("le_lbl_freq_deviation"))->isHidden(), visible);
        // A disconnect hides the rows again, which matters for the data row in which they had been
        // shown.
        three.slot_disconnect();
        QVERIFY(three.cell(QStringLiteral("le_matched_voltage"))->isHidden());
    }

    void diagram_geometry()
    {
        point_power diagram;
        const QImage empty = paint(diagram);
        // The dial: the circle of radius 120 around (200, 150) crosses the axes at (80, 150) and (200, 30).
        QVERIFY(colour_near(empty, QPointF(80, 150), Hue::Black));
        QVERIFY(colour_near(empty, QPointF(200, 30), Hue::Black));
        QVERIFY(colour_near(empty, QPointF(320, 150), Hue::Black));
        // Makes sure the bare dial has no red on this ray, so that red found there later can only
        // come from the arrow of phase C.
        for (const QPointF &p : ray(240))
            QVERIFY(!colour_near(empty, p, Hue::Red));

        // Phases A and C, angle AC absent: Vc on the 240° ray in red.
        diagram.reset_angles_phase_exsist();
        diagram.set_A_exsits(true);
        diagram.set_C_exsits(true);
        const QImage image = paint(diagram);
        int red = 0;
        for (const QPointF &p : ray(240))
            red += colour_near(image, p, Hue::Red) ? 1 : 0;
        // Seven of the nine probed points are enough, which leaves room for two that are covered
        // or blended too faintly to be recognised.
        QVERIFY2(red >= 7, qPrintable(QString::number(red)));
        // Va straight up in the colour of phase A
        QVERIFY(colour_near(image, QPointF(200, 90), Hue::Yellow));
    }

    void diagram_angles_data()
    {
        QTest::addColumn<bool>("a");
        QTest::addColumn<bool>("b");
        QTest::addColumn<std::optional<float>>("ab");
        QTest::addColumn<std::optional<float>>("bc");
        QTest::addColumn<std::optional<float>>("ac");
        QTest::addColumn<double>("vb");
        QTest::addColumn<double>("vc");
        // Without AB, phase B stands at its default of 120, and C follows from it: 120 + 120 =
        // 240.
        QTest::newRow("B and C, AB absent, BC 120")
            << false << true << std::optional<float>() << std::optional<float>(120.0f) << std::optional<float>()
            << 120.0 << 240.0;
        // AC is measured from C onwards to A, so C stands at 360 - 120 = 240. B takes its place
        // from AB, at 110 and not at the default.
        QTest::newRow("AC 120") << true << true << std::optional<float>(110.0f) << std::optional<float>()
                                << std::optional<float>(120.0f) << 110.0 << 240.0;
        // C is placed relative to B and not at a fixed 240: 120 + 100 = 220.
        QTest::newRow("B and C, BC 100") << false << true << std::optional<float>() << std::optional<float>(100.0f)
                                         << std::optional<float>() << 120.0 << 220.0;
    }
    void diagram_angles()
    {
        QFETCH(bool, a);
        QFETCH(bool, b);
        QFETCH(std::optional<float>, ab);
        QFETCH(std::optional<float>, bc);
        QFETCH(std::optional<float>, ac);
        QFETCH(double, vb);
        QFETCH(double, vc);
        point_power diagram;
        diagram.reset_angles_phase_exsist();
        diagram.set_A_exsits(a);
        diagram.set_B_exsits(b);
        diagram.set_C_exsits(true);
        diagram.set_angle_AB(ab);
        diagram.set_angle_BC(bc);
        diagram.set_angle_AC(ac);
        const QImage image = paint(diagram);
        // These points are 100 pixels from the centre, far enough out that arrows at neighbouring
        // angles are well apart.
        const QPointF tip_c = ray(vc).at(8);
        const QPointF tip_b = ray(vb).at(8);
        QVERIFY(colour_near(image, tip_c, Hue::Red));
        QVERIFY(colour_near(image, tip_b, Hue::Green));
    }

    void diagram_current_arrow()
    {
        point_power diagram;
        diagram.set_A_exsits(true);
        diagram.set_power_coef_A(30);
        const QImage image = paint(diagram);
        // Ia (length 84) at dial angle 30: its far part lies clockwise from Va.
        const QPointF p = ray(30).at(6); // 80 px out
        QVERIFY(colour_near(image, p, Hue::Yellow));
    }
};

} // namespace tst_power_data

// The test class is defined in a .cpp file, so the code that moc generates for it has to be
// included here, after the definition.
KESTOR_TEST_MAIN(tst_power_data::TestPowerData)
#include "tst_power_data.moc"
