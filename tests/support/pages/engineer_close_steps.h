#pragma once
// The engineer ends the link under an exchange, as in the main window: "Отключить" on the panel, or the window
// closed. The steps wait until the meter has heard the DISC and the link is gone, so that nothing can reach the meter
// after they return, and give the texts of the boxes shown since the cut.

#include "core/message_boxes.h"
#include "support/pages/mainwindow_fixture.h"

#include <QStringList>
#include <QtTest>

#include <algorithm>

namespace engineer_close_steps {

// The rows of a table of such ends: clients 16, 32 and 48 × "Отключить" / "window closed".
inline void add_rows_by_client_and_way()
{
    QTest::addColumn<uint>("client");
    QTest::addColumn<QString>("how");
    for (uint client : {16u, 32u, 48u})
        for (const char *how : {"Отключить", "window closed"})
            QTest::addRow("client %u, %s", client, how) << client << QString::fromUtf8(how);
}

// The window connects as this client, with the password client 48 needs.
inline void use_client(MainWindowOnSim &f, uint client)
{
    f.client = client;
    if (client == 48)
        f.password = QStringLiteral("1234567812345678");
}

// How the engineer ends the link: "Отключить" or "window closed".
inline void close_link(MainWindowOnSim &f, const QString &how)
{
    if (how == QLatin1String("window closed")) {
        f.window->set_close_waits_ms(0, 0);
        f.window->close();
    } else {
        f.controller()->btnConnectToDeviceClicked(false);
    }
}

// The link is ended by the engineer the moment the DLMS client hands the next answer to the pages: the page that
// asked for it has its next request under way when the link is released.
inline void close_link_at_next_answer(MainWindowOnSim &f, const QString &how)
{
    auto *once = new QObject(f.gurux());
    QObject::connect(
        f.gurux(), &GuruxController::signal_data_from_device, once,
        [&f, how, once] {
            once->deleteLater();
            QObject::disconnect(f.gurux(), nullptr, once, nullptr);
            close_link(f, how);
        },
        Qt::DirectConnection);
}

// The link released once, with the DISC the last request the meter heard, and the transport closed.
inline bool released_once(MainWindowOnSim &f, size_t released_before)
{
    if (!QTest::qWaitFor([&] { return f.sim.releasedLinks() == released_before + 1; }, MainWindowOnSim::long_wait_ms))
        return false;
    if (!QTest::qWaitFor([&] { return !f.server.hasClient(); }, MainWindowOnSim::long_wait_ms))
        return false;
    const std::vector<metersim::RequestRecord> &requests = f.sim.requests();
    return f.sim.releasedLinks() == released_before + 1 && !requests.empty() &&
           requests.back().kind == metersim::RequestKind::Disc;
}

// The texts of the boxes and dialogs shown after the first `shown_before` ones.
inline QStringList texts_since(int shown_before)
{
    QStringList all;
    for (const MessageBoxes::Record &r : MessageBoxes::shown().mid(shown_before))
        all << r.text;
    return all;
}

// No box since the cut says that the password is wrong.
inline bool no_wrong_password(int shown_before)
{
    const QStringList texts = texts_since(shown_before);
    return std::none_of(texts.begin(), texts.end(),
                        [](const QString &t) { return t.contains(QStringLiteral("Некорректный пароль")); });
}

} // namespace engineer_close_steps
