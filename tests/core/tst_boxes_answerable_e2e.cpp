// Every box an end of the link brings is one a person can answer, through the real main window on the meter
// simulator over loopback TCP. A person takes a while to read a box: here every box and dialog stays up while the
// program's events run on (as a modal loop runs them), so a box that an end makes meanwhile must wait its turn
// rather than open inside the first one. The seam fails the test at once for a box no person could answer (disabled,
// under another window, inside another box's loop); each case also checks that after the last box the connection
// panel takes input and that a new connect and read work.

#include "core/message_boxes.h"
#include "journals/widget_log_event.h"
#include "meter_sim/journal_objects.h"
#include "meter_sim/settings_objects.h"
#include "reading/pdf_reporter.h"
#include "reading/request_walker.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log.h"
#include "settings/settings_type.h"
#include "settings/spodes_params_settings.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/archive_steps.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/settings_tab_steps.h"
#include "tariffs/widget_tarifs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace tst_boxes_answerable_e2e {

namespace {

// How long the person of these tests looks at a box before answering it: long enough for the events of an end to
// run meanwhile. It models the person, and no check waits for it.
constexpr int reading_ms = 150;
// The DLMS client's answer time: a frozen meter is given up within a few rounds of it.
constexpr int answer_ms = 300;
// A deadline only, far behind the ends these tests make.
constexpr int bound_ms = 60000;

// Every box and dialog stays up a while, events running, and is then answered as preset.
void answer_like_a_person()
{
    MessageBoxes::set_box_handler([](const MessageBoxes::Record &) {
        QTest::qWait(reading_ms);
        return QMessageBox::NoButton;
    });
    MessageBoxes::set_dialog_handler([](QDialog *dialog) {
        QTest::qWait(reading_ms);
        dialog->accept();
    });
}

// The boxes no person could have answered, with the reason.
QStringList unanswerable_boxes()
{
    QStringList out;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (!r.unanswerable.isEmpty())
            out << QStringLiteral("\"%1\" (%2): %3").arg(r.title, r.text, r.unanswerable);
    return out;
}

QString boxes_shown()
{
    QStringList out;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        out << r.title + QStringLiteral(": ") + r.text;
    return out.join(QStringLiteral(" | "));
}

int boxes_titled(const QString &title)
{
    int n = 0;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        n += r.title == title ? 1 : 0;
    return n;
}

// The connection panel is up and nothing of the program stands over it: it takes the engineer's input.
bool panel_takes_input()
{
    DeviceConnectorWgt *panel = MainWindowOnSim::panel();
    return panel && panel->isVisible() && panel->isEnabled() && QApplication::activeModalWidget() == panel &&
           MessageBoxes::open_count() == 0 && MessageBoxes::pending_count() == 0;
}

enum class Read
{
    ArchiveAll,
    ArchiveCount,
    ArchiveRange,
    Journals,
    Tariffs,
    Settings
};

enum class End
{
    Frozen,    // the meter stops answering on an open link
    LinkLost,  // the link goes
    Disconnect // the engineer presses "Отключить" on the panel
};

// The main window on the simulator shaped for one read, connected, the short answer time set.
class Rig
{
public:
    // Declared before the window, so that the simulator never calls them after their end.
    metersim::SettingsCommands settings_commands;
    std::unique_ptr<MainWindowOnSim> f;
    Read read = Read::ArchiveAll;

    bool connect(Read r)
    {
        read = r;
        metersim::MeterSimConfig config;
        config.loadProfileRows = 200;
        if (r == Read::Journals) {
            config.identity.communicationVersion = "1.2.8.0";
            config.entriesFromZero = true;
        } else if (r == Read::Settings) {
            config.identity.communicationVersion = "1.2.7.6";
        }
        f = std::make_unique<MainWindowOnSim>(config);
        if (r == Read::Journals) {
            auto journals = std::make_shared<metersim::VendorJournals>();
            for (uint8_t t = 0; t < 10; ++t)
                journals->fillRing(t, 40, 20, 0, uint32_t(f->sim.clock() - t * 100));
            metersim::installVendorJournals(f->sim, journals);
        }
        if (r == Read::Settings) {
            settings_commands.install(f->sim);
            f->client = 48;
            f->password = QStringLiteral("1234567812345678");
        }
        if (!f->connect_and_wait_ready())
            return false;
        if (r == Read::Journals) {
            f->meter_tabs()->setCurrentIndex(MainWindow::TAB_EVENT_JOURNALS);
            if (!QTest::qWaitFor([this] { return f->status() == QStringLiteral("Готов"); }, bound_ms))
                return false;
        }
        f->gurux()->set_tmr_wait_answer_interval(answer_ms);
        RequestWalker::set_link_answer_time(10 * answer_ms);
        f->sim.setAnswerDelayMs(20);
        f->child<widget_meter_settings>()->set_answer_time_ms(RequestWalker::default_answer_time());
        MessageBoxes::clear();
        return true;
    }

    // Starts the read as the engineer does.
    void start()
    {
        widget_log *archive = f->child<widget_log>();
        switch (read) {
        case Read::ArchiveAll:
            archive_steps::choose_load_profile(archive);
            archive_steps::read_profiles(*f);
            break;
        case Read::ArchiveCount:
            archive_steps::choose_load_profile(archive, 150);
            archive_steps::read_profiles(*f);
            break;
        case Read::ArchiveRange:
            archive_steps::choose_load_profile(archive);
            archive->radio_interval()->setChecked(true);
            archive->edit_from()->setDateTime(QDateTime::currentDateTime().addYears(-1));
            archive->edit_to()->setDateTime(QDateTime::currentDateTime().addDays(1));
            archive_steps::read_profiles(*f);
            break;
        case Read::Journals:
            f->child<widget_log_event>()->journal_chooser()->setCurrentIndex(0);
            f->window->slot_action_read_data();
            break;
        case Read::Tariffs:
            f->meter_tabs()->setCurrentIndex(MainWindow::TAB_TARIFFS);
            break;
        case Read::Settings:
            f->meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
            break;
        }
    }

    bool page_busy() const
    {
        switch (read) {
        case Read::ArchiveAll:
        case Read::ArchiveCount:
        case Read::ArchiveRange:
            return f->child<widget_log>()->transmitt();
        case Read::Journals:
            return f->child<widget_log_event>()->transmitt();
        case Read::Tariffs:
            return f->child<widget_tarifs>()->transmitt();
        case Read::Settings:
            return f->child<widget_meter_settings>()->transmitt();
        }
        return false;
    }

    bool pages_idle() const
    {
        return !f->reader()->transmitt() && !f->child<widget_log>()->transmitt() &&
               !f->child<widget_log_event>()->transmitt() && !f->child<widget_tarifs>()->transmitt() &&
               !f->child<widget_meter_settings>()->transmitt();
    }
};

// The engineer ends the link: "Отключить" on the connection panel, opened for it.
void press_disconnect(MainWindowOnSim &f)
{
    f.child<QAction>("action_connect")->trigger();
    f.controller()->btnConnectToDeviceClicked(false);
}

} // namespace

class TestBoxesAnswerableE2e : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        RequestWalker::set_link_answer_time(RequestWalker::default_link_answer_ms);
        MessageBoxes::clear();
    }

    // A read ended under the page by a frozen meter, a lost link or "Отключить": every box answerable, one after
    // the other; the panel takes input after the last one; a new connect and read work.
    void end_under_a_read_data()
    {
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("end");
        const QList<QPair<const char *, Read>> reads = {{"archive, all time", Read::ArchiveAll},
                                                        {"archive, by count", Read::ArchiveCount},
                                                        {"archive, by range", Read::ArchiveRange},
                                                        {"journals", Read::Journals},
                                                        {"tariffs", Read::Tariffs},
                                                        {"settings", Read::Settings}};
        const QList<QPair<const char *, End>> ends = {
            {"frozen meter", End::Frozen}, {"lost link", End::LinkLost}, {"Отключить", End::Disconnect}};
        for (const auto &r : reads)
            for (const auto &e : ends)
                QTest::addRow("%s, %s", r.first, e.first) << int(r.second) << int(e.second);
    }
    void end_under_a_read()
    {
        QFETCH(int, read);
        QFETCH(int, end);
        Rig rig;
        QVERIFY(rig.connect(Read(read)));
        MainWindowOnSim &f = *rig.f;
        answer_like_a_person();

        // The end comes in the middle of the page's read, as one of its requests leaves.
        int sent = 0;
        bool ended = false;
        QObject guard;
        QObject::connect(f.gurux(), &GuruxController::signal_HDLC_to_device, &guard, [&] {
            // The tariff page and the settings tab ask few questions: the end comes under the first.
            const int nth = Read(read) == Read::Tariffs || Read(read) == Read::Settings ? 1 : 3;
            if (ended || !rig.page_busy() || ++sent < nth)
                return;
            ended = true;
            switch (End(end)) {
            case End::Frozen:
                f.server.setFrozen(true);
                break;
            case End::LinkLost:
                QTimer::singleShot(0, &guard, [&f] { f.server.dropClient(); });
                break;
            case End::Disconnect:
                QTimer::singleShot(0, &guard, [&f] { press_disconnect(f); });
                break;
            }
        });
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(ended, bound_ms);

        // The link is gone, every box answered, no page busy.
        QTRY_VERIFY2_WITH_TIMEOUT(!f.controller()->is_connected() && f.status() == QStringLiteral("Отключено") &&
                                      rig.pages_idle() && MessageBoxes::open_count() == 0 &&
                                      MessageBoxes::pending_count() == 0,
                                  qPrintable(f.status() + QStringLiteral(" | ") + boxes_shown()), bound_ms);
        if (End(end) == End::Frozen)
            QTRY_COMPARE_WITH_TIMEOUT(boxes_titled(QStringLiteral("Нет связи")), 1, bound_ms);
        f.settle();
        QVERIFY2(unanswerable_boxes().isEmpty(), qPrintable(unanswerable_boxes().join(QStringLiteral(" | "))));

        // After the last box the panel takes input (opened by the engineer where the end did not open it).
        if (!MainWindowOnSim::panel()->isVisible())
            f.child<QAction>("action_connect")->trigger();
        QTRY_VERIFY2_WITH_TIMEOUT(panel_takes_input(), qPrintable(boxes_shown()), bound_ms);

        // A new connect and read work.
        f.server.setFrozen(false);
        MessageBoxes::clear();
        QVERIFY(f.reconnect_and_wait_ready());
        QVERIFY(f.exchange_once());
        QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(boxes_shown()));
    }

    // "Параметры СПОДЭС" written: the meter restarts, the link is closed and the panel opens; the box that says so
    // is answerable over the panel, and the panel takes input after it.
    void spodes_write_and_the_meters_restart()
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "3.2.7.8";
        metersim::SettingsCommands settings;
        MainWindowOnSim f(config);
        settings.install(f.sim);
        f.client = 48;
        f.password = QStringLiteral("1234567812345678");
        QVERIFY(f.connect_and_wait_ready());
        auto *tab = f.child<widget_meter_settings>();
        QSignalSpy locks(tab, &widget_meter_settings::signal_disable_tab_kn);
        QVERIFY(settings_steps::open_tab(f, tab, locks));
        QVERIFY(settings_steps::open_page(tab, SETTINGS_SPODES_PARAMS, locks));
        MessageBoxes::clear();
        answer_like_a_person();

        tab->spodes_page()->findChild<QPushButton *>(QStringLiteral("btn_write"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(boxes_titled(QStringLiteral("Параметры СПОДЭС")) == 1 && !f.sim.associated() &&
                                     MessageBoxes::open_count() == 0 && MessageBoxes::pending_count() == 0,
                                 bound_ms);
        f.settle();
        QVERIFY2(unanswerable_boxes().isEmpty(), qPrintable(unanswerable_boxes().join(QStringLiteral(" | "))));
        QTRY_VERIFY2_WITH_TIMEOUT(panel_takes_input(), qPrintable(boxes_shown()), bound_ms);

        // The meter is back after its restart: a new connect and read work.
        MessageBoxes::clear();
        QVERIFY(f.reconnect_and_wait_ready());
        QVERIFY(f.exchange_once());
    }

    // The window is closed while the archive's PDF is written, and the link is lost while the engineer reads the
    // question "Дождаться окончания сохранения?": the boxes of that end come after the question is answered, each
    // answerable, and the window closes once the file is written.
    void link_lost_during_the_pdf_question()
    {
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        f.window->show();
        auto *page = f.child<widget_log>();
        QSignalSpy read(page, &widget_log::signal_disable_tab_kn);
        archive_steps::read_profiles(f);
        QTRY_VERIFY_WITH_TIMEOUT(read.count() > 0 && !page->transmitt(), bound_ms);
        QVERIFY(page->model_pdu()->rowCount() > 0);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("archive.pdf"));
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &) { return file; });
        // The writer is held at its first progress report until it is released.
        QSemaphore release;
        QAtomicInt writing;
        archive_steps::hold_pdf_writer(page, release, writing);
        page->save_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(writing.loadAcquire() == 1, bound_ms);
        MessageBoxes::clear();

        // While the question is up the link is lost and the window handles it; then the engineer waits for the file.
        bool asked = false;
        MessageBoxes::set_box_handler([&](const MessageBoxes::Record &box) {
            if (asked || box.kind != MessageBoxes::Kind::Question)
                return QMessageBox::NoButton;
            asked = true;
            // The meter stops answering: the keep-alive goes unanswered and the link is dropped ("Нет связи").
            f.server.setFrozen(true);
            f.gurux()->set_keep_alive_interval(answer_ms);
            if (!QTest::qWaitFor([&] { return !f.controller()->is_connected(); }, bound_ms))
                qWarning("the link stayed up under the question");
            QTest::qWait(reading_ms);
            release.release();
            return QMessageBox::Yes;
        });
        MessageBoxes::set_dialog_handler([](QDialog *dialog) {
            QTest::qWait(reading_ms);
            dialog->accept();
        });
        QVERIFY(!f.window->close());
        QVERIFY(asked);
        QTRY_VERIFY_WITH_TIMEOUT(
            !f.window->isVisible() && MessageBoxes::open_count() == 0 && MessageBoxes::pending_count() == 0, bound_ms);
        f.settle();
        const QList<MessageBoxes::Record> boxes = MessageBoxes::shown();
        QVERIFY2(boxes.size() >= 2, qPrintable(boxes_shown()));
        QCOMPARE(boxes.first().kind, MessageBoxes::Kind::Question);
        QCOMPARE(boxes_titled(QStringLiteral("Нет связи")), 1);
        QVERIFY2(unanswerable_boxes().isEmpty(), qPrintable(unanswerable_boxes().join(QStringLiteral(" | "))));
        QVERIFY(QFileInfo::exists(file));
    }
};

} // namespace tst_boxes_answerable_e2e

KESTOR_TEST_MAIN(tst_boxes_answerable_e2e::TestBoxesAnswerableE2e)
#include "tst_boxes_answerable_e2e.moc"
