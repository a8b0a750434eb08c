#pragma once
// The controls of a meter page that change the meter, as main-window tests find them: writes, resets, reboots,
// relay switching, activation, pushes and password changes, named by object name or by the box around them.

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace write_controls {

// A button that changes the meter.
inline bool is_write_control(const QAbstractButton *b)
{
    if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b))
        return false;
    static const QRegularExpression words(QStringLiteral("^(Записать|Сброс|Перезагрузить|Отключить|Включить|"
                                                         "Активировать|Послать|Передать|Разрешить|Установить|"
                                                         "Низкий уровень доступа|Высокий уровень доступа)"));
    // The IEC filter's untick-all only changes its boxes.
    return words.match(b->text()).hasMatch() && b->text() != QStringLiteral("Сбросить все");
}

// A button by its object name, or else by the nearest named or titled box around it and its text.
inline QString control_name(const QAbstractButton *b, const QWidget *page)
{
    if (!b->objectName().isEmpty())
        return b->objectName();
    for (const QWidget *w = b->parentWidget(); w && w != page; w = w->parentWidget()) {
        if (const auto *box = qobject_cast<const QGroupBox *>(w); box && !box->title().isEmpty())
            return box->title() + QLatin1Char('/') + b->text().simplified();
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return w->objectName() + QLatin1Char('/') + b->text().simplified();
    }
    return b->text().simplified();
}

// The write controls the engineer sees on the page (shown when the page is).
inline QList<QAbstractButton *> shown(QWidget *page)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(page) && is_write_control(b))
            out << b;
    return out;
}

// The names of the shown write controls that are enabled, sorted.
inline QStringList enabled(QWidget *page)
{
    QStringList out;
    for (QAbstractButton *b : shown(page))
        if (b->isEnabled())
            out << control_name(b, page);
    out.sort();
    return out;
}

} // namespace write_controls
