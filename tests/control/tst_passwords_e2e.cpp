// Changing the meter's passwords through the real main window, connected as the high-level client to the meter
// simulator over loopback TCP: the dialog is filled in as the engineer would, the meter's association objects take
// the new secret, and the next association needs it.

#include "meter_sim/password_objects.h"
#include "meter_sim/settings_objects.h"
#include "meter_sim/sim_client.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/mainwindow_fixture.h"

#include "core/message_boxes.h"
#include "settings/settings_type.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace tst_passwords_e2e {

namespace {

const QByteArray high_secret("1234567812345678");

// Types the new password twice and the confirmation, then presses OK.
MessageBoxes::DialogHandler fill_in(const QString &fresh, const QString &confirmation)
{
    return [fresh, confirmation](QDialog *dialog) {
        const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
        if (edits.size() != 3)
            return;
        edits[0]->setText(fresh);
        edits[1]->setText(fresh);
        edits[2]->setText(confirmation);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    };
}

bool shown(MessageBoxes::Kind kind, const QString &text)
{
    for (const MessageBoxes::Record &r : MessageBoxes::shown()) {
        if (r.kind == kind && r.text == text)
            return true;
    }
    return false;
}

// A fresh association on the simulator with the given client and secret.
int associate(metersim::MeterSimulator &sim, uint32_t client, const QByteArray &secret)
{
    metersim::RelayLink link(sim);
    cosem::ClientSettings s;
    s.clientAddress = client;
    s.authentication = client == 48 ? cosem::Authentication::High : cosem::Authentication::Low;
    s.password = cosem::Bytes(secret.begin(), secret.end());
    metersim::SimClient c(link, s);
    c.setTimeoutMs(50);
    const int rc = c.connect();
    c.disconnect();
    return rc;
}

// The engineer opens the settings tab: the window checks the meter's serial number again before the tab is used.
void open_settings_tab(MainWindowOnSim &f)
{
    f.sim.clearRequests();
    f.meter_tabs()->setCurrentIndex(1);
    const auto serial_read = [&f] {
        for (const metersim::RequestRecord &r : f.sim.requests()) {
            if (r.kind == metersim::RequestKind::Get && r.target.ln == metersim::obis("0.0.96.1.0.255"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(serial_read() && f.sim.associated() && f.meter_tabs()->isTabEnabled(0),
                             MainWindowOnSim::long_wait_ms);
}

// The engineer chooses "Смена пароля" once the tab's own read has ended (the page's buttons come back then) and
// presses the button of the level.
void press_change(MainWindowOnSim &f, int level)
{
    auto *settings = f.child<widget_meter_settings>();
    settings->page_list()->setCurrentRow(SETTINGS_CHANGE_PASSWORDS);
    QPushButton *button = f.child<QPushButton>(level == 0 ? "btn_change_low_password" : "btn_change_high_password");
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled() && !settings->transmitt(), MainWindowOnSim::long_wait_ms);
    button->click();
}

} // namespace

class TestPasswordsE2e : public QObject
{
    Q_OBJECT

private slots:
    void change_through_the_window_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("request");
        // Older meters tell their high password and take the new one by vendor command; from 7.6 on the window
        // takes the association's password and writes the association object.
        QTest::newRow("6.4 low by command") << "1.2.6.4" << 0 << int(metersim::RequestKind::Vendor);
        QTest::newRow("7.6 low by SET") << "1.2.7.6" << 0 << int(metersim::RequestKind::Set);
        QTest::newRow("7.6 high by method") << "1.2.7.6" << 1 << int(metersim::RequestKind::Action);
    }
    void change_through_the_window()
    {
        QFETCH(QString, version);
        QFETCH(int, level);
        QFETCH(int, request);
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = version.toStdString();
        metersim::SettingsCommands settings_commands; // the settings tab reads its first page meanwhile
        MainWindowOnSim f(config);
        f.client = 48;
        f.password = QString::fromLatin1(high_secret);
        settings_commands.install(f.sim);
        metersim::installPasswordObjects(f.sim);
        // Exchanges are optimised unless the engineer says otherwise; only then do newer meters take DLMS writes.
        QCheckBox *optimize = nullptr;
        for (QWidget *w : QApplication::allWidgets())
            optimize =
                w->objectName() == QLatin1String("chkOptimizeExchange") ? qobject_cast<QCheckBox *>(w) : optimize;
        QVERIFY(optimize);
        optimize->setChecked(request == int(metersim::RequestKind::Vendor));
        QVERIFY(f.connect_and_wait_ready());
        open_settings_tab(f);
        f.sim.clearRequests();

        const QString fresh = level == 0 ? QStringLiteral("newlow") : QStringLiteral("newhigh");
        MessageBoxes::set_dialog_handler(fill_in(fresh, QString::fromLatin1(high_secret)));
        press_change(f, level);
        const QString done = level == 0 ? QStringLiteral("Пароль низкого уровня изменен.")
                                        : QStringLiteral("Пароль высокого уровня изменен.");
        QTRY_VERIFY_WITH_TIMEOUT(shown(MessageBoxes::Kind::Information, done), MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(f.meter_tabs()->isTabEnabled(0), MainWindowOnSim::long_wait_ms);

        bool written = false;
        for (const metersim::RequestRecord &r : f.sim.requests())
            written = written || (int(r.kind) == request && r.result == 0);
        QVERIFY(written);

        const uint32_t client = level == 0 ? 32 : 48;
        const QByteArray old = level == 0 ? QByteArray("12345678") : high_secret;
        const auto &secret = f.sim.config().clients[client].secret;
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(secret.data()), int(secret.size())), fresh.toLatin1());
        QVERIFY(associate(f.sim, client, old) != 0);
        QCOMPARE(associate(f.sim, client, fresh.toLatin1()), 0);
    }

    void refused_write_is_reported()
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.7.6";
        metersim::SettingsCommands settings_commands;
        MainWindowOnSim f(config);
        f.client = 48;
        f.password = QString::fromLatin1(high_secret);
        settings_commands.install(f.sim);
        metersim::installPasswordObjects(f.sim);
        f.sim.setAttributeResult(15, "0.0.40.0.2.255", 7, 3); // read-write denied
        QCheckBox *optimize = nullptr;
        for (QWidget *w : QApplication::allWidgets())
            optimize =
                w->objectName() == QLatin1String("chkOptimizeExchange") ? qobject_cast<QCheckBox *>(w) : optimize;
        QVERIFY(optimize);
        optimize->setChecked(false);
        QVERIFY(f.connect_and_wait_ready());
        open_settings_tab(f);
        MessageBoxes::set_dialog_handler(fill_in(QStringLiteral("newlow"), QString::fromLatin1(high_secret)));
        press_change(f, 0);
        const auto refused = [] {
            for (const MessageBoxes::Record &r : MessageBoxes::shown())
                if (r.kind == MessageBoxes::Kind::Critical &&
                    r.text.startsWith(QStringLiteral("Пароль не изменен. Причина: ")))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(refused(), MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(f.meter_tabs()->isTabEnabled(0), MainWindowOnSim::long_wait_ms);
        QVERIFY(!shown(MessageBoxes::Kind::Information, QStringLiteral("Пароль низкого уровня изменен.")));
        QCOMPARE(associate(f.sim, 32, "12345678"), 0);
    }

    void refused_confirmation_leaves_the_meter_alone()
    {
        metersim::SettingsCommands settings_commands;
        MainWindowOnSim f;
        f.client = 48;
        f.password = QString::fromLatin1(high_secret);
        settings_commands.install(f.sim);
        metersim::installPasswordObjects(f.sim);
        QVERIFY(f.connect_and_wait_ready());
        open_settings_tab(f);
        // A wrong confirmation keeps the form open; the handler leaves it, so the change counts as cancelled.
        MessageBoxes::set_dialog_handler(fill_in(QStringLiteral("newlow"), QStringLiteral("wrong")));
        press_change(f, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!MessageBoxes::shown().isEmpty() &&
                                     MessageBoxes::shown().last().kind == MessageBoxes::Kind::Dialog,
                                 MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(f.meter_tabs()->isTabEnabled(0), MainWindowOnSim::long_wait_ms);
        QCOMPARE(associate(f.sim, 32, "12345678"), 0);
    }
};

} // namespace tst_passwords_e2e

KESTOR_TEST_MAIN(tst_passwords_e2e::TestPasswordsE2e)
#include "tst_passwords_e2e.moc"
