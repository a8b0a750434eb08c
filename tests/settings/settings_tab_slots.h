#pragma once
// The settings tab's slots for the DLMS client's signals, as the main window connects them.

#include "settings/widget_meter_settings.h"
#include "support/pages/page_rig.h"

inline PageSlots<widget_meter_settings> tab_slots()
{
    PageSlots<widget_meter_settings> w;
    w.answer = &widget_meter_settings::data_from_meter_recieved;
    w.error = &widget_meter_settings::request_error_occured;
    w.missing = &widget_meter_settings::no_answer_from_meter;
    w.empty_vendor = &widget_meter_settings::slot_empty_arr;
    w.set_done = &widget_meter_settings::set_request_spodes_done;
    w.method_done = &widget_meter_settings::method_request_spodes_done;
    return w;
}
