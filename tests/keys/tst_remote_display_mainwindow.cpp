// The "Дисплей" page through the real main window: after a login against the local HTTPS server, the page reads
// the simulated display over the remote-display link and binds a meter from the key folder, and binds another with
// a key downloaded with the login's cookie.

#include "core/common_definitions.h"
#include "core/message_boxes.h"
#include "core/settingswgt.h"
#include "key_folder.h"
#include "https_fixture/login_token.h"
#include "server/login_dialog.h"
#include "server/remotedisplaywidget.h"
#include "support/device_sims/display_sim.h"
#include "support/key_documents/key_server.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/socat_pty_pair.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

#include "connection/link_input_wgts.h"

namespace tst_remote_display_mainwindow {

using namespace test_login;

namespace {
const quint32 kMeter = 8018622;
const quint32 kOnlineMeter = 4242;
const QByteArray kKey = QByteArray::fromHex("112233445566778899aabbccddeeff00");
const QByteArray kOnlineKey = QByteArray::fromHex("cafebabe");

} // namespace

class tst_remote_display_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void afterLogin_readsTheDisplayAndBindsMeters();
    void folderChosenInSettings_isListedAtOnceAndWatched();
};

void tst_remote_display_mainwindow::initTestCase()
{
    HttpsFixture::trust_in_default_configuration();
}

void tst_remote_display_mainwindow::afterLogin_readsTheDisplayAndBindsMeters()
{
    HttpsFixture server;
    QVERIFY(server.start());
    server.route("POST", login_path,
                 HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", QString(login_token())}}));
    server.route("GET", "/?action=user-logout", HttpsFixture::Reply::text(200, ""));
    KeyDocuments docs;
    KeyServer keys(server, login_token());
    keys.set_document(kOnlineMeter, docs.v3_document({{kOnlineMeter, kOnlineKey}}));
    KeyFolder folder;
    QVERIFY(folder.add(docs, "keys.db", {{kMeter, kKey}, {1000, "\x01"}}));

    SocatPtyPair pty;
    QVERIFY(pty.start());
    DisplaySim display;
    display.rows.id = 555000111;
    QVERIFY(display.open(pty.end_b()));

    MainWindowOnSim f;
    docs.install_verification_key();
    {
        QSettings s;
        s.beginGroup(kestor_settings_keys::servers_group);
        s.setValue(kestor_settings_keys::auth_server_key, server.host_port());
        s.setValue(kestor_settings_keys::license_server_key, server.url("/"));
        s.endGroup();
        s.setValue("settings_update_soft/EnableAutoUpdate", false);
        s.setValue(SettingsWgt::group_license + "/license_folder", folder.path());
        s.sync();
    }
    f.window = std::make_unique<MainWindow>(QStringLiteral("didazadurare_kestor"));
    MainWindowOnSim::settle();
    auto *page = f.child<RemoteDisplayWidget>();
    auto *list = page->findChild<QListWidget *>();
    QTRY_COMPARE(list->count(), 2); // the key folder is loaded shortly after the start

    // Login through the dialog against the local server.
    int dialogs = 0;
    MessageBoxes::set_dialog_handler([&dialogs](QDialog *d) {
        auto *dialog = qobject_cast<Login_Dialog *>(d);
        if (!dialog || dialogs++ > 0)
            return;
        dialog->findChild<QLineEdit *>("lineEdit_login")->setText("user1");
        dialog->findChild<QLineEdit *>("lineEdit_pass")->setText("pw");
        dialog->findChild<QPushButton *>("pushButton_auth")->click();
    });
    f.window->findChild<QAction *>("action_authorize")->trigger();
    QTRY_COMPARE(f.child<QLabel>("loginLabel")->text(), QStringLiteral("Пользователь user1 авторизован"));

    // The remote-display link: the page reads the display.
    DeviceConnectorWgt *panel = MainWindowOnSim::panel();
    ConnectionMeterParams params;
    params.device_type = DEVICE_REMOTE_DISPLAY;
    params.connection_type = REMOTE_DISPLAY;
    panel->set_connection_params(params);
    for (ComPortViewerWgt *viewer : panel->findChildren<ComPortViewerWgt *>()) {
        auto *box = viewer->findChild<QComboBox *>();
        box->addItem(pty.end_a(), pty.end_a());
        box->setCurrentIndex(box->count() - 1);
    }
    f.controller()->btnConnectToDeviceClicked(true);
    QTRY_COMPARE(page->findChild<QLineEdit *>("editDisplaySerial")->text(), QString("555000111"));
    QTRY_VERIFY(display.command_lines().contains("AT+SR_SERVER_KEY=?"));
    QVERIFY(page->isVisibleTo(f.window.get())); // the window switched to the display page

    // Binding from the key folder, once the page's read is over.
    QTRY_VERIFY(page->findChild<QPushButton *>("btnReadDisplay")->isEnabled());
    int before = display.command_lines().size();
    list->setCurrentRow(1);
    QCOMPARE(list->currentItem()->text(), QString::number(kMeter));
    page->findChild<QPushButton *>("btnBindMeter")->click();
    QTRY_COMPARE(page->findChild<QLineEdit *>("editBoundMeter")->text(), QString::number(kMeter));
    QCOMPARE(display.command_lines().mid(before, 3),
             (QList<QByteArray>{"AT+SR_SERVER_ID=8018622", "AT+SR_SERVER_KEY=" + kKey.toHex(), "AT+RESET"}));
    QCOMPARE(display.rows.server_key, kKey.toHex());

    // Binding online: the key server takes the login's cookie.
    QTRY_VERIFY(display.command_lines().size() >= before + 6);           // the re-read after the binding
    QTRY_VERIFY(display.command_lines().mid(before + 3).contains("AT")); // and the link's check after the reset
    QTRY_VERIFY(page->findChild<QPushButton *>("btnReadDisplay")->isEnabled());
    before = display.command_lines().size();
    page->findChild<QLineEdit *>("editFindMeter")->setText(QString::number(kOnlineMeter));
    QPushButton *online = page->findChild<QPushButton *>("btnBindOnline");
    QVERIFY(online->isEnabled());
    online->click();
    QTRY_COMPARE(display.rows.server_id, kOnlineMeter);
    QTRY_COMPARE(display.rows.resets, 2);
    QCOMPARE(display.command_lines().mid(before, 3),
             (QList<QByteArray>{"AT+SR_SERVER_ID=4242", "AT+SR_SERVER_KEY=" + kOnlineKey.toHex(), "AT+RESET"}));
    QCOMPARE(keys.asked(), QList<QStringList>{QStringList{"4242"}});
    f.controller()->btnConnectToDeviceClicked(false);
}

void tst_remote_display_mainwindow::folderChosenInSettings_isListedAtOnceAndWatched()
{
    KeyDocuments docs;
    KeyFolder first;
    KeyFolder second;
    QVERIFY(first.add(docs, "first.db", {{1000, "\x01"}}));
    QVERIFY(second.add(docs, "second.db", {{2000, "\x02"}, {3000, "\x03"}}));

    MainWindowOnSim f;
    docs.install_verification_key();
    {
        QSettings s;
        s.setValue("settings_update_soft/EnableAutoUpdate", false);
        s.setValue(SettingsWgt::group_license + "/license_folder", first.path());
        s.sync();
    }
    f.window = std::make_unique<MainWindow>(QStringLiteral("didazadurare_kestor"));
    MainWindowOnSim::settle();
    auto *page = f.child<RemoteDisplayWidget>();
    auto *list = page->findChild<QListWidget *>("lstLicenseMeters");
    auto *files = page->findChild<QTableWidget *>("tableLicenseFiles");
    QTRY_COMPARE(list->count(), 1);

    // "Настройки", "Выбрать" (the folder question answered with the second folder), "OK".
    MessageBoxes::set_file_name_provider([&second](const MessageBoxes::FileQuestion &q) {
        return q.kind == MessageBoxes::FileKind::Directory ? second.path() : QString();
    });
    f.window->findChild<QAction *>("action_settings")->trigger();
    SettingsWgt *settings = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<SettingsWgt *>(w))
            settings = found;
    }
    QVERIFY(settings);
    QTRY_VERIFY(settings->isVisible());
    settings->findChild<QPushButton *>("btnChooseLicenseFolder")->click();
    settings->findChild<QPushButton *>("btnOK")->click();
    MessageBoxes::set_file_name_provider(nullptr);

    // At once, without a restart: the page lists the chosen folder's meters and key files.
    QCOMPARE(page->get_license_folder(), second.path());
    QStringList numbers;
    for (int i = 0; i < list->count(); ++i)
        numbers << list->item(i)->text();
    QCOMPARE(numbers, (QStringList{"2000", "3000"}));
    QCOMPARE(files->rowCount(), 1);
    QCOMPARE(files->item(0, 0)->text(), QString("second.db"));

    // The watcher follows the new folder, and only it. The folders' changes come to the window in the order they
    // were made: by the time the second folder's new file is listed, a listing the first folder's change started would
    // have shown its meters.
    QStringList ever_listed;
    const auto note_listed = [list, &ever_listed] {
        for (int i = 0; i < list->count(); ++i)
            ever_listed << list->item(i)->text();
    };
    QAbstractItemModel *model = list->model();
    const QList<QMetaObject::Connection> noting{connect(model, &QAbstractItemModel::rowsInserted, this, note_listed),
                                                connect(model, &QAbstractItemModel::dataChanged, this, note_listed),
                                                connect(model, &QAbstractItemModel::modelReset, this, note_listed),
                                                connect(model, &QAbstractItemModel::layoutChanged, this, note_listed)};
    QVERIFY(first.add(docs, "late_first.db", {{4000, "\x04"}}));
    QVERIFY(second.add(docs, "late_second.db", {{5000, "\x05"}}));
    QTRY_COMPARE(list->count(), 3);
    for (const QMetaObject::Connection &c : noting)
        disconnect(c);
    QVERIFY2(!ever_listed.contains("4000") && !ever_listed.contains("1000"), qPrintable(ever_listed.join(' ')));
    QStringList listed;
    for (int i = 0; i < list->count(); ++i)
        listed << list->item(i)->text();
    QCOMPARE(listed, (QStringList{"2000", "3000", "5000"}));
}

} // namespace tst_remote_display_mainwindow

KESTOR_TEST_MAIN(tst_remote_display_mainwindow::tst_remote_display_mainwindow)
#include "tst_remote_display_mainwindow.moc"
