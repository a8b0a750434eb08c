/*
 * Pairs the page numbers of the settings tab with their translated titles. The tab uses a title
 * both as the label of a list entry and as the key by which it finds that entry again, so no two
 * titles may be equal.
 */
#include "settings/settings_type.h"

#include <QObject>

const std::unordered_map<int, QString> &umapSettingsNames()
{
    // Filled on the first call, so the titles keep the language of the translator installed at
    // that moment. The keys run from 0 to 19 without a gap, because the tab looks titles up with
    // at(), which throws on a missing key.
    static const std::unordered_map<int, QString> names = {
        {0, QObject::tr("Настройки импульсных выходов")},
        {1, QObject::tr("Настройки NB-Fi")},
        {2, QObject::tr("Смена пароля")},
        {3, QObject::tr("Поправка точности хода часов")},
        {4, QObject::tr("Установка даты и времени")},
        {5, QObject::tr("Управление нагрузкой")},
        {6, QObject::tr("Установка данных дисплея")},
        {7, QObject::tr("Настройки модуля/модема связи")},
        {8, QObject::tr("Настройка профиля нагрузки")},
        {9, QObject::tr("Настройка отправки событий")},
        {10, QObject::tr("Расчетный день и час")},
        {11, QObject::tr("Перезагрузка ПУ")},
        {12, QObject::tr("Параметры СПОДЭС")},
        {13, QObject::tr("Паспортные данные")},
        {14, QObject::tr("Дифференциальный ток")},
        {15, QObject::tr("Счетчики вмешательств")},
        {16, QObject::tr("Показатели качества электроэнергии")},
        {17, QObject::tr("Настройки МЭК 104")},
        {18, QObject::tr("Настройки Push-уведомлений")},
        {19, QObject::tr("Настройки шифрования")},
    };
    return names;
}
