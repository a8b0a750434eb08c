/*
 * Supplies the fixed lists of meter display codes, each entry pairing six code numbers with a
 * Russian text. auto_codes gives one flat list and manual_groups a list of groups, both in a
 * one-phase and a three-phase form chosen by the argument. Entries used in several lists are
 * constants at the top, so their texts agree everywhere. The lists are built once, on the first
 * call, and handed out by reference, in the order written here.
 */
#include "display_codes.h"

namespace {

// The text repeats the six numbers, so a change to a code must be made in both places. Two blanks
// separate code and description here, unlike the consumed group below.
const DisplayCode serial{{0, 0, 96, 1, 0, 255}, "0.0.96.1.0.255  заводской номер ПУ"};
const DisplayCode energy_import{{1, 0, 1, 8, 0, 255}, "1.0.1.8.0.255  активная энергия, импорт"};
// The fifth number tells the tariff, 1 to 4; energy_import has 0 there and differs in nothing else
// of its code.
const DisplayCode tariff1{{1, 0, 1, 8, 1, 255}, "1.0.1.8.1.255  активная энергия Т1"};
const DisplayCode tariff2{{1, 0, 1, 8, 2, 255}, "1.0.1.8.2.255  активная энергия Т2"};
const DisplayCode tariff3{{1, 0, 1, 8, 3, 255}, "1.0.1.8.3.255  активная энергия Т3"};
const DisplayCode tariff4{{1, 0, 1, 8, 4, 255}, "1.0.1.8.4.255  активная энергия Т4"};
const DisplayCode current{{1, 0, 11, 7, 0, 255}, "1.0.11.7.0.255  ток"};
// Used in the one-phase lists alone; the three-phase lists name the voltage of each phase with
// codes of their own.
const DisplayCode voltage{{1, 0, 12, 7, 0, 255}, "1.0.12.7.0.255  напряжение фазы"};
const DisplayCode active_power{{1, 0, 1, 7, 0, 255}, "1.0.1.7.0.255  активная мощность суммарная"};
const DisplayCode time_code{{0, 0, 0, 9, 1, 255}, "0.0.0.9.1.255  время"};
const DisplayCode date_code{{0, 0, 0, 9, 2, 255}, "0.0.0.9.2.255  дата"};

} // namespace

namespace display_codes {

const std::vector<DisplayCode> &auto_codes(bool three_phase)
{
    // Here active power comes before voltage, while the one-phase group in manual_groups has
    // voltage first, so the two orders cannot be derived from each other.
    static const std::vector<DisplayCode> one_phase{serial,  energy_import, tariff1, tariff2,   tariff3,  tariff4,
                                                    current, active_power,  voltage, time_code, date_code};
    // The "А" of phase A is Cyrillic, the "B" and "C" are Latin, as the meter's own texts have them.
    static const std::vector<DisplayCode> three{serial,
                                                energy_import,
                                                tariff1,
                                                tariff2,
                                                tariff3,
                                                tariff4,
                                                current,
                                                active_power,
                                                {{1, 0, 32, 7, 0, 255}, "1.0.32.7.0.255  напряжение фазы А"},
                                                {{1, 0, 52, 7, 0, 255}, "1.0.52.7.0.255  напряжение фазы B"},
                                                {{1, 0, 72, 7, 0, 255}, "1.0.72.7.0.255  напряжение фазы C"},
                                                time_code,
                                                date_code};
    // Both lists are static and are filled on the first call whatever the argument, so the
    // reference stays valid after the return and repeated calls give the same object.
    return three_phase ? three : one_phase;
}

const std::vector<DisplayCodeGroup> &manual_groups(bool three_phase)
{
    // The doubled braces are needed: the outer pair makes the group, the inner pair its list of
    // codes.
    const DisplayCodeGroup info{{serial,
                                 {{0, 0, 0, 2, 1, 255}, "0.0.0.2.1.255  версия ПО счетчика"},
                                 {{0, 0, 0, 2, 5, 255}, "0.0.0.2.5.255  версия конструкции счетчика"},
                                 {{0, 0, 96, 1, 2, 255}, "0.0.96.1.2.255  версия метрологического ПО"}}};
    // Begins with the same five energy entries as the automatic lists, then adds export and
    // reactive energy, which those lists do not have.
    const DisplayCodeGroup energy_use{{energy_import,
                                       tariff1,
                                       tariff2,
                                       tariff3,
                                       tariff4,
                                       {{1, 0, 2, 8, 0, 255}, "1.0.2.8.0.255  активная энергия, экспорт"},
                                       {{1, 0, 3, 8, 0, 255}, "1.0.3.8.0.255  реактивная энергия, импорт"},
                                       {{1, 0, 4, 8, 0, 255}, "1.0.4.8.0.255  реактивная энергия, экспорт"}}};
    // The part common to both grid groups, kept as a plain vector so that it can be appended to
    // either; a code added here shows up in the one-phase and the three-phase form.
    const std::vector<DisplayCode> grid_tail{active_power,
                                             {{1, 0, 3, 7, 0, 255}, "1.0.3.7.0.255  суммарная реактивная мощность"},
                                             {{1, 0, 9, 7, 0, 255}, "1.0.9.7.0.255  суммарная полная мощность"},
                                             {{1, 0, 14, 7, 0, 255}, "1.0.14.7.0.255  частота сети"},
                                             {{1, 0, 13, 7, 0, 255}, "1.0.13.7.0.255  коэффициент мощности"}};
    // Not const, because the tail is appended next: 2 codes of its own and 5 from the tail make 7.
    DisplayCodeGroup grid_common1{{current, voltage}};
    grid_common1.codes.insert(grid_common1.codes.end(), grid_tail.begin(), grid_tail.end());
    // The general voltage is left out, as grid_phase lists the voltage of each phase. That leaves
    // 1 + 5 = 6 codes.
    DisplayCodeGroup grid_common3{{current}};
    grid_common3.codes.insert(grid_common3.codes.end(), grid_tail.begin(), grid_tail.end());
    // All phase letters of this group are Cyrillic.
    const DisplayCodeGroup grid_phase{{{{1, 0, 31, 7, 0, 255}, "1.0.31.7.0.255  ток фазы А"},
                                       {{1, 0, 51, 7, 0, 255}, "1.0.51.7.0.255  ток фазы В"},
                                       {{1, 0, 71, 7, 0, 255}, "1.0.71.7.0.255  ток фазы С"},
                                       {{1, 0, 32, 7, 0, 255}, "1.0.32.7.0.255  напряжение фазы А"},
                                       {{1, 0, 52, 7, 0, 255}, "1.0.52.7.0.255  напряжение фазы В"},
                                       {{1, 0, 72, 7, 0, 255}, "1.0.72.7.0.255  напряжение фазы С"},
                                       {{1, 0, 21, 7, 0, 255}, "1.0.21.7.0.255  активная мощность фазы А"},
                                       {{1, 0, 41, 7, 0, 255}, "1.0.41.7.0.255  активная мощность фазы В"},
                                       {{1, 0, 61, 7, 0, 255}, "1.0.61.7.0.255  активная мощность фазы С"},
                                       {{1, 0, 23, 7, 0, 255}, "1.0.23.7.0.255  реактивная мощность фазы А"},
                                       {{1, 0, 43, 7, 0, 255}, "1.0.43.7.0.255  реактивная мощность фазы В"},
                                       {{1, 0, 63, 7, 0, 255}, "1.0.63.7.0.255  реактивная мощность фазы С"}}};
    // Time comes before date, as at the end of both automatic lists.
    const DisplayCodeGroup date_time{{time_code, date_code}};
    const DisplayCodeGroup quality{{{{0, 0, 96, 5, 1, 255}, "0.0.96.5.1.255  отклонения напряжения и частоты"},
                                    {{0, 0, 96, 5, 2, 255}, "0.0.96.5.2.255  провалы напряжения"},
                                    {{0, 0, 96, 5, 3, 255}, "0.0.96.5.3.255  перенапряжения"}}};
    // One blank after the code and two before "расчетного", as the meter's texts have them.
    const DisplayCodeGroup consumed{
        {{{1, 0, 1, 18, 0, 255},
          "1.0.1.18.0.255 потребленная активная электроэнергия на конец  расчетного периода суммарно"},
         {{1, 0, 1, 18, 1, 255},
          "1.0.1.18.1.255 потребленная активная электроэнергия на конец  расчетного периода по 1 тарифу"},
         {{1, 0, 1, 18, 2, 255},
          "1.0.1.18.2.255 потребленная активная электроэнергия на конец  расчетного периода по 2 тарифу"},
         {{1, 0, 1, 18, 3, 255},
          "1.0.1.18.3.255 потребленная активная электроэнергия на конец  расчетного периода по 3 тарифу"},
         {{1, 0, 1, 18, 4, 255},
          "1.0.1.18.4.255 потребленная активная электроэнергия на конец  расчетного периода по 4 тарифу"}}};
    // The groups above are locals made anew on each call, but the static lists copy them on the
    // first call alone, so later calls cannot change what was handed out.
    static const std::vector<DisplayCodeGroup> one_phase{info, energy_use, grid_common1, date_time, quality, consumed};
    // Has one group more than the one-phase list, 7 against 6: grid_phase follows the common grid
    // group. Its voltage entries carry the same numbers as those in auto_codes, but with other
    // letters for phases B and C, so the same code can have two texts; compare entries by the
    // numbers and not by the text.
    static const std::vector<DisplayCodeGroup> three{info,      energy_use, grid_common3, grid_phase,
                                                     date_time, quality,    consumed};
    return three_phase ? three : one_phase;
}

} // namespace display_codes
