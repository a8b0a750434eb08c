#pragma once
// Display page of the settings tab: the lists of values that the meter's display scrolls automatically or shows on
// a button press, for single-phase and three-phase meters. Each list is a fixed row of boxes, one per OBIS code, in
// the order below; the page keeps which boxes are ticked.

#include "core/common_functions.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

class MainWidgetDisplayDataWgt : public QWidget
{
    Q_OBJECT
public:
    // One list of boxes: the codes in box order and their ticks.
    struct BoxList
    {
        std::vector<OBIS> codes;
        std::vector<bool> ticked;

        explicit BoxList(std::vector<OBIS> c = {}) : codes(std::move(c)), ticked(codes.size(), false) {}
        std::vector<OBIS> ticked_codes() const
        {
            std::vector<OBIS> out;
            for (size_t i = 0; i < codes.size(); ++i)
                if (ticked[i])
                    out.push_back(codes[i]);
            return out;
        }
        bool all_ticked() const
        {
            for (bool t : ticked)
                if (!t)
                    return false;
            return !ticked.empty();
        }
        void clear() { ticked.assign(codes.size(), false); }
        void tick(const QString &code_text)
        {
            for (size_t i = 0; i < codes.size(); ++i)
                if (get_string_OBIS_from_OBIS(codes[i]) == code_text)
                    ticked[i] = true;
        }
    };

    // The manual list's groups in command order: info, energy use, grid (common), grid (per phase), date and time,
    // quality pages, consumed power.
    enum ManualGroup
    {
        GroupInfo,
        GroupEnergyUse,
        GroupGridCommon,
        GroupGridPhase,
        GroupDateTime,
        GroupQualityPages,
        GroupConsumedPower,
        ManualGroupCount
    };

    explicit MainWidgetDisplayDataWgt(QWidget *parent = nullptr) : QWidget(parent)
    {
        auto3f = BoxList(auto_codes(true));
        auto1f = BoxList(auto_codes(false));
        for (int g = 0; g < ManualGroupCount; ++g) {
            manual1f.push_back(BoxList(manual_codes(ManualGroup(g), false)));
            manual3f.push_back(BoxList(manual_codes(ManualGroup(g), true)));
        }
    }

    static std::vector<OBIS> auto_codes(bool three_phase)
    {
        std::vector<OBIS> c{{0, 0, 96, 1, 0, 255}, {1, 0, 1, 8, 0, 255}, {1, 0, 1, 8, 1, 255}, {1, 0, 1, 8, 2, 255},
                            {1, 0, 1, 8, 3, 255},  {1, 0, 1, 8, 4, 255}, {1, 0, 11, 7, 0, 255}, {1, 0, 1, 7, 0, 255}};
        if (three_phase)
            c.insert(c.end(), {{1, 0, 32, 7, 0, 255}, {1, 0, 52, 7, 0, 255}, {1, 0, 72, 7, 0, 255}});
        else
            c.push_back({1, 0, 12, 7, 0, 255});
        c.insert(c.end(), {{0, 0, 0, 9, 1, 255}, {0, 0, 0, 9, 2, 255}});
        return c;
    }
    static std::vector<OBIS> manual_codes(ManualGroup group, bool three_phase)
    {
        switch (group) {
        case GroupInfo:
            return {{0, 0, 96, 1, 0, 255}, {0, 0, 0, 2, 1, 255}, {0, 0, 0, 2, 5, 255}, {0, 0, 96, 1, 2, 255}};
        case GroupEnergyUse:
            return {{1, 0, 1, 8, 0, 255}, {1, 0, 1, 8, 1, 255}, {1, 0, 1, 8, 2, 255}, {1, 0, 1, 8, 3, 255},
                    {1, 0, 1, 8, 4, 255}, {1, 0, 2, 8, 0, 255}, {1, 0, 3, 8, 0, 255}, {1, 0, 4, 8, 0, 255}};
        case GroupGridCommon: {
            std::vector<OBIS> c{{1, 0, 11, 7, 0, 255}};
            if (!three_phase)
                c.push_back({1, 0, 12, 7, 0, 255});
            c.insert(c.end(), {{1, 0, 1, 7, 0, 255},
                               {1, 0, 3, 7, 0, 255},
                               {1, 0, 9, 7, 0, 255},
                               {1, 0, 14, 7, 0, 255},
                               {1, 0, 13, 7, 0, 255}});
            return c;
        }
        case GroupGridPhase:
            if (!three_phase)
                return {};
            return {{1, 0, 31, 7, 0, 255}, {1, 0, 51, 7, 0, 255}, {1, 0, 71, 7, 0, 255}, {1, 0, 32, 7, 0, 255},
                    {1, 0, 52, 7, 0, 255}, {1, 0, 72, 7, 0, 255}, {1, 0, 21, 7, 0, 255}, {1, 0, 41, 7, 0, 255},
                    {1, 0, 61, 7, 0, 255}, {1, 0, 23, 7, 0, 255}, {1, 0, 43, 7, 0, 255}, {1, 0, 63, 7, 0, 255}};
        case GroupDateTime:
            return {{0, 0, 0, 9, 1, 255}, {0, 0, 0, 9, 2, 255}};
        case GroupQualityPages:
            return {{0, 0, 96, 5, 1, 255}, {0, 0, 96, 5, 2, 255}, {0, 0, 96, 5, 3, 255}};
        case GroupConsumedPower:
            return {{1, 0, 1, 18, 0, 255}, {1, 0, 1, 18, 1, 255}, {1, 0, 1, 18, 2, 255}, {1, 0, 1, 18, 3, 255},
                    {1, 0, 1, 18, 4, 255}};
        default:
            return {};
        }
    }

    void set_current_meter_type(Meter_type type) { meter_type = type; }
    Meter_type current_meter_type() const { return meter_type; }

    std::vector<OBIS> get_auto_data1f() const { return auto1f.ticked_codes(); }
    std::vector<OBIS> get_auto_data3f() const { return auto3f.ticked_codes(); }
    std::vector<OBIS> get_manual_data_obis_info1f() const { return manual1f[GroupInfo].ticked_codes(); }
    std::vector<OBIS> get_manual_data_obis_info3f() const { return manual3f[GroupInfo].ticked_codes(); }
    std::vector<OBIS> get_manual_data_obis_energy_use1f() const { return manual1f[GroupEnergyUse].ticked_codes(); }
    std::vector<OBIS> get_manual_data_obis_energy_use3f() const { return manual3f[GroupEnergyUse].ticked_codes(); }
    std::vector<OBIS> get_manual_data_obis_electric_grid_common1f() const
    {
        return manual1f[GroupGridCommon].ticked_codes();
    }
    std::vector<OBIS> get_manual_data_obis_electric_grid_common3f() const
    {
        return manual3f[GroupGridCommon].ticked_codes();
    }
    std::vector<OBIS> get_manual_data_obis_electric_grid_phase3f() const
    {
        return manual3f[GroupGridPhase].ticked_codes();
    }
    std::vector<OBIS> get_manual_data_obis_date_time1f() const { return manual1f[GroupDateTime].ticked_codes(); }
    std::vector<OBIS> get_manual_data_obis_date_time3f() const { return manual3f[GroupDateTime].ticked_codes(); }
    std::vector<OBIS> get_manual_data_obis_quality_pages1f() const
    {
        return manual1f[GroupQualityPages].ticked_codes();
    }
    std::vector<OBIS> get_manual_data_obis_quality_pages3f() const
    {
        return manual3f[GroupQualityPages].ticked_codes();
    }
    std::vector<OBIS> get_manual_data_obis_consumed_power1f() const
    {
        return manual1f[GroupConsumedPower].ticked_codes();
    }
    std::vector<OBIS> get_manual_data_obis_consumed_power3f() const
    {
        return manual3f[GroupConsumedPower].ticked_codes();
    }

    // Lists of code texts: every box of the list is cleared, then each box whose code text is in the list ticked.
    void set_auto_data1f(const QList<QVariant> &codes) { fill(auto1f, codes); }
    void set_auto_data3f(const QList<QVariant> &codes) { fill(auto3f, codes); }
    void set_manual_data1f(const QList<QVariant> &codes) { fill(manual1f, codes); }
    void set_manual_data3f(const QList<QVariant> &codes) { fill(manual3f, codes); }

    // Box access for the page's own editors (and tests): tick or clear one code of a list.
    BoxList &auto_list(bool three_phase) { return three_phase ? auto3f : auto1f; }
    BoxList &manual_list(ManualGroup group, bool three_phase)
    {
        return three_phase ? manual3f[size_t(group)] : manual1f[size_t(group)];
    }
    bool auto_select_all_ticked(bool three_phase) const { return (three_phase ? auto3f : auto1f).all_ticked(); }

    void enable_btns_read1f(bool on) { read1f = on; }
    void enable_btns_read3f(bool on) { read3f = on; }
    void enable_btns_write1f(bool on) { write1f = on; }
    void enable_btns_write3f(bool on) { write3f = on; }
    bool btns_read_enabled(bool three_phase) const { return three_phase ? read3f : read1f; }
    bool btns_write_enabled(bool three_phase) const { return three_phase ? write3f : write1f; }

    void clear_auto_data1f() { auto1f.clear(); }
    void clear_auto_data3f() { auto3f.clear(); }
    void clear_manual_data1f()
    {
        for (BoxList &l : manual1f)
            l.clear();
    }
    void clear_manual_data3f()
    {
        for (BoxList &l : manual3f)
            l.clear();
    }

    // Compares the lists with the stored display presets after a read of the page.
    void check_equals_presets() { ++preset_checks; }
    int presets_checked() const { return preset_checks; }

signals:
    void read_display_auto_1f();
    void write_display_auto_1f();
    void read_display_manual_1f();
    void write_display_manual_1f();
    void read_display_auto_3f();
    void write_display_auto_3f();
    void read_display_manual_3f();
    void write_display_manual_3f();
    void write_all_1f();
    void write_all_3f();

private:
    static void fill(BoxList &list, const QList<QVariant> &codes)
    {
        list.clear();
        for (const QVariant &c : codes)
            list.tick(c.toString());
    }
    static void fill(std::vector<BoxList> &lists, const QList<QVariant> &codes)
    {
        for (BoxList &l : lists)
            fill(l, {});
        for (const QVariant &c : codes)
            for (BoxList &l : lists)
                l.tick(c.toString());
    }

    Meter_type meter_type = METER_TYPE_UNKNOWN;
    BoxList auto1f;
    BoxList auto3f;
    std::vector<BoxList> manual1f;
    std::vector<BoxList> manual3f;
    bool read1f = true;
    bool read3f = true;
    bool write1f = false;
    bool write3f = false;
    int preset_checks = 0;
};
