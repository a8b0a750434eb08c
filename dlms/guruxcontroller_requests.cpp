// The request side of the DLMS client: request ids into get, set and action requests, the answers into Qt values,
// and the vendor command channel.

#include "dlms/guruxcontroller.h"

#include "dlms/dlms_error_code.h"
#include "dlms/dlms_log.h"
#include "dlms/dlms_logical_names.h"
#include "dlms/request_table.h"
#include "dlms/uspd_helper.h"

#include <algorithm>

namespace {

// Names are compared in parsed form, not as text. A null object or a name that does not parse
// gives false, so handle_undefined_objects may pass the current object without testing it first.
bool same_ln(const cosem::CosemObject *object, const std::string &ln)
{
    cosem::Obis other{};
    return object && cosem::parseObis(ln, other) && object->logicalName() == other;
}

// Hex text of a key in a key-transfer map; false when the text is not hexadecimal.
bool key_bytes(const QVariantMap &map, const char *name, cosem::Bytes &out)
{
    // key_transfer reuses one buffer for several keys, so it is emptied first. Otherwise an absent
    // entry would come back holding the key parsed before it.
    out.clear();
    const QString text = map.value(QLatin1String(name)).toString().trimmed();
    // An absent or blank entry is a success with no bytes, not an error. key_transfer takes this
    // to mean that the key is not to be changed and leaves it out of the list.
    if (text.isEmpty())
        return true;
    return cosem::fromHex(text.toStdString(), out);
}

// clear() alone sets the size to zero and leaves the old bytes in the buffer, so they are
// overwritten with zeros first.
void wipe(cosem::Bytes &b)
{
    std::fill(b.begin(), b.end(), uint8_t(0));
    b.clear();
}

} // namespace

// Ends a request for which no frame was built. Its callers here reach it before
// begin_page_request, so no answer is being awaited for it. The vendor mark goes as well, because
// slot_tervo5_to_device sets it before it tries to build the write.
void GuruxController::report_unbuilt_request(const std::string &obis, int code)
{
    assoc.current.vendor = false;
    tell_refused(assoc.current.caller, obis, DLMS_ERROR_CODE(code), cosem::errorText(code));
}

// ============================================================================================== requests

void GuruxController::request_object(Info_Requesting_Data id, Request_Types type, const QVariant &value,
                                     int method_index)
{
    if (refused_after_release("Request"))
        return;
    const auto row = umapRequests.find(id);
    // When another request holds the wire, the lambda keeps copies of the arguments and enters
    // this method again at its turn. The lookup, the type conversion and the frames are therefore
    // made then, not now. An id without a row waits under an empty name and is refused by
    // find_request_object when it runs.
    if (wait_for_flight([this, id, type, value, method_index] { request_object(id, type, value, method_index); },
                        row == umapRequests.end() ? std::string() : row->second.logical_name))
        return;

    // This overwrites the object and attribute of assoc.current, so it must stay behind
    // wait_for_flight. Done earlier, it would change what the request on the wire is about, and
    // update_value would store that answer in the wrong object.
    if (!find_request_object(id))
        return;
    cosem::CosemObject *object = assoc.current.object;

    if (type == REQUEST_WRITE || type == REQUEST_METHOD) {
        // Method 2 of this security setup object takes a map of hex keys, which the generic
        // conversion below does not handle, so key_transfer builds the request from it. Other
        // methods, and method 2 of other objects, go on with the value as given.
        if (type == REQUEST_METHOD && method_index == 2 && object->classId() == 64 &&
            same_ln(object, OBIS_SECURITY_SETUP_DIDAZADURARE)) {
            key_transfer(value);
            return;
        }
        // An attribute read on this association is written in the types the meter gave for it.
        const cosem::Value given = USPD_Helper::Convert_QVariant_to_DLMSVariant(value);
        const cosem::Value converted =
            type == REQUEST_WRITE ? meter_client->in_read_types(object->logicalName(), assoc.current.attribute, given)
                                  : given;
        cosem::Frames frames;
        int rc;
        // Writes of an association's secret, method calls (keys) and vendor data are kept out of the log.
        bool secret = type == REQUEST_METHOD || object->classId() == 15 || object->classId() == 64;
        if (type == REQUEST_METHOD) {
            // A null value means a call without a parameter, told to the engine by a null pointer
            // instead of a pointer to an empty value.
            rc = meter_client->method(*object, method_index, converted.isNull() ? nullptr : &converted, frames);
            if (rc != cosem::Ok)
                qCDebug(lcDlms).nospace() << "Failed generate message for call method for object "
                                          << object->name().c_str() << " Error: " << dlms_error_text(rc);
        } else {
            rc = meter_client->write(*object, assoc.current.attribute, converted, frames);
            // The vendor object can also be written through this path, and its data is kept out of
            // the log here just as slot_tervo5_to_device does it.
            if (same_ln(object, TERVO5_OBIS))
                secret = true;
            if (rc != cosem::Ok)
                qCDebug(lcDlms).nospace() << "Failed generate message for write object " << object->name().c_str()
                                          << " Error: " << dlms_error_text(rc);
        }
        if (rc != cosem::Ok) {
            // The write queue is emptied before the refusal is told, because a directly connected
            // slot runs inside the emit and may ask for something new at once.
            clear_queue_write_to_meter();
            report_unbuilt_request(object->name(), rc);
            return;
        }
        // Reached only when the frames were built, so a request that could not be built never
        // starts the wait for an answer. The request is marked as the one on the wire before its
        // first frame goes out.
        begin_page_request();
        send_queued(frames, secret);
        return;
    }

    // Attribute 2 of a profile is its buffer, which can be read whole or in part, so `value`
    // matters for it. Higher attributes, such as 3 (captured columns) or 4 (capture period), take
    // the plain read below, where `value` is not used.
    if (object->classId() == 7 && assoc.current.attribute <= 2) {
        read_profile_buffer(id, value);
        return;
    }

    cosem::Frames frames;
    const int rc = meter_client->read(*object, assoc.current.attribute, frames);
    if (rc != cosem::Ok) {
        qCDebug(lcDlms).nospace() << "Failed generate message for read object " << object->name().c_str()
                                  << " Error: " << dlms_error_text(rc);
        report_unbuilt_request(object->name(), rc);
        return;
    }
    qCDebug(lcDlms) << "Request" << request_to_str(id);
    begin_page_request();
    send_data(frames);
}

// The shape of `value` picks the kind of read: an invalid value asks for the whole buffer, "from"
// and "to" for a time range, "from_row_index" and "count_rows" for a run of entries. The time
// range is tested first and wins when a map has both pairs. The cast relies on request_object
// having checked for class 7.
void GuruxController::read_profile_buffer(Info_Requesting_Data id, const QVariant &value)
{
    auto *profile = static_cast<cosem::ProfileGenericObject *>(assoc.current.object);
    cosem::Frames frames;
    int rc = cosem::Ok;
    if (value.isValid()) {
        const QVariantMap map = value.toMap();
        if (map.contains("from") && map.contains("to")) {
            // Both bounds are Unix seconds in UTC, read as unsigned 32-bit numbers, so they reach
            // 4294967295, early in 2106, instead of ending in 2038.
            const cosem::DateTime from = cosem::DateTime::fromUnixUtc(map.value("from").toUInt());
            const cosem::DateTime to = cosem::DateTime::fromUnixUtc(map.value("to").toUInt());
            rc = meter_client->readRowsByRange(*profile, from, to, frames);
            if (rc != cosem::Ok) {
                qCDebug(lcDlms).nospace() << "Failed generate message for read profile generic object by range "
                                          << profile->name().c_str() << " Error: " << dlms_error_text(rc);
                report_unbuilt_request(profile->name(), rc);
                return;
            }
        } else if (map.contains("from_row_index") && map.contains("count_rows")) {
            rc = meter_client->readRowsByEntry(*profile, uint32_t(map.value("from_row_index").toInt()),
                                               uint32_t(map.value("count_rows").toInt()), frames);
            if (rc != cosem::Ok) {
                qCDebug(lcDlms).nospace() << "Failed generate message for read profile generic object "
                                          << profile->name().c_str() << " Error: " << dlms_error_text(rc);
                report_unbuilt_request(profile->name(), rc);
                return;
            }
            qCDebug(lcDlms) << "Request" << request_to_str(id);
        } else {
            qCDebug(lcDlms) << "No data to generate message for read profile generic";
            // A value was given but holds neither complete pair, for example "from" without "to".
            // It is refused instead of falling back to reading the whole buffer, which could be
            // far more than the caller wanted.
            report_unbuilt_request(profile->name(), cosem::InvalidParameter);
            return;
        }
    } else {
        // All records: the attribute itself, which is the whole buffer whether the meter numbers its entries from
        // 1 or from 0.
        rc = meter_client->readAllRows(*profile, frames);
        if (rc != cosem::Ok) {
            qCDebug(lcDlms).nospace() << "Failed generate message for read profile generic object "
                                      << profile->name().c_str() << " Error: " << dlms_error_text(rc);
            report_unbuilt_request(profile->name(), rc);
            return;
        }
        qCDebug(lcDlms) << "Request" << request_to_str(id);
    }
    begin_page_request();
    send_data(frames);
}

// Builds the transfer of new keys from hex texts: "kek_for_encrypt" is the key handed to the
// engine beside the list, the other names are the new keys. With "kek_for_encrypt" and
// "block_cipher_key" given, the list has one entry, UnicastEncryption. The cast relies on
// request_object having checked for class 64.
void GuruxController::key_transfer(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    cosem::Bytes kek;
    cosem::Bytes key;
    std::vector<std::pair<cosem::GlobalKeyId, cosem::Bytes>> keys;
    bool ok = key_bytes(map, "kek_for_encrypt", kek);
    const std::pair<const char *, cosem::GlobalKeyId> names[] = {
        {"kek", cosem::GlobalKeyId::Master},
        {"block_cipher_key", cosem::GlobalKeyId::UnicastEncryption},
        {"authenticate_key", cosem::GlobalKeyId::Authentication},
    };
    for (const auto &n : names) {
        // One entry that is not hex spoils the whole request: the loop goes on, but `ok` stays
        // false, the engine is not called and the caller gets InvalidParameter. A partial set of
        // keys is thus not sent.
        if (!key_bytes(map, n.first, key))
            ok = false;
        else if (!key.empty())
            keys.emplace_back(n.second, key);
    }
    // The list holds copies of the keys, while this buffer still has the last one parsed, so it is
    // wiped on its own.
    wipe(key);

    cosem::Frames frames;
    // The engine refuses a master key that is not 16 bytes, keys of another length and an empty key list.
    const int rc = ok ? meter_client->globalKeyTransfer(
                            *static_cast<cosem::SecuritySetupObject *>(assoc.current.object), kek, keys, frames)
                      : int(cosem::InvalidParameter);
    // The frames are built by now and the key bytes are no longer needed. Wiping before `rc` is
    // looked at covers the failing path as well as the good one.
    wipe(kek);
    for (auto &k : keys)
        wipe(k.second);
    if (rc != cosem::Ok) {
        qCDebug(lcDlms).nospace() << "Failed generate message for key transfer of object " << current_name().c_str()
                                  << " Error: " << dlms_error_text(rc);
        clear_queue_write_to_meter();
        report_unbuilt_request(current_name(), rc);
        return;
    }
    begin_page_request();
    send_queued(frames, true);
}

// ============================================================================================== answers

void GuruxController::update_value()
{
    // Without a current object there is nothing to store the value in. The reply is still cleared,
    // so that its contents are not carried into the next answer.
    if (!assoc.current.object) {
        assoc.reply.clear();
        return;
    }
    // The types have to be noted before takeValue() takes the value out of the reply on the next
    // line. request_object uses them through in_read_types when the same attribute is written
    // later.
    meter_client->remember_read_types(assoc.current.object->logicalName(), assoc.current.attribute, assoc.reply.value());
    // The value goes into the engine's object first, and object_read then takes it from there.
    // What the pages get is therefore the object's parsed view of the attribute, not the raw
    // reply.
    const int rc = meter_client->updateValue(*assoc.current.object, assoc.current.attribute, assoc.reply.takeValue());
    if (rc != cosem::Ok) {
        qCDebug(lcDlms).nospace() << "Parse get value object " << current_name().c_str()
                                  << ", attr index: " << assoc.current.attribute << " failed. Error: " << dlms_error_text(rc);
        tell_refused(assoc.current.caller, current_name(), DLMS_ERROR_CODE(rc), cosem::errorText(rc));
    } else {
        object_read(assoc.current.object, cosem::Ok);
    }
    assoc.reply.clear();
}

// Turns the attribute just stored in `object` into the Qt value its reader expects. Attributes
// with a shape of their own are handled in the switch; the others clear `handled` and go through
// the generic conversion at the end. The attribute number comes from assoc.current, so this must
// run before that request is reset.
void GuruxController::object_read(cosem::CosemObject *object, DLMS_ERROR_CODE)
{
    if (!object)
        return;
    print_object_data(object->name(), object->attributeTexts());
    const int attr = assoc.current.attribute;
    const auto convert = &USPD_Helper::DLMSVariant_to_QVariant;

    bool handled = true;
    switch (object->classId()) {
    case 21:
        if (attr == 2) {
            QList<QVariant> thresholds;
            for (const cosem::Value &v : static_cast<cosem::RegisterMonitorObject *>(object)->thresholds())
                thresholds.append(convert(v));
            emit_value(QVariant(thresholds));
            break;
        }
        handled = false;
        break;
    case 7: {
        auto *profile = static_cast<cosem::ProfileGenericObject *>(object);
        switch (attr) {
        case 2: {
            QList<QVariant> rows;
            rows.reserve(int(profile->buffer().size()));
            for (const std::vector<cosem::Value> &row : profile->buffer()) {
                QList<QVariant> cells;
                cells.reserve(int(row.size()));
                for (const cosem::Value &cell : row)
                    cells.append(convert(cell));
                // The QVariant around the cells keeps a row together as one element. Appending the
                // bare list would pick the QList overload that joins lists: two rows of three
                // cells would become six loose values instead of two rows.
                rows.append(QVariant(cells));
            }
            emit_value(QVariant(rows));
            break;
        }
        case 3: {
            QList<QVariant> names;
            // A column is passed on as the text of its logical name alone. The order of the
            // capture objects is kept, so a name's position matches the position of its cell in a
            // row.
            for (const cosem::CaptureObject &c : profile->captureObjects())
                names.append(QString::fromStdString(cosem::obisToString(c.ln)));
            emit_value(QVariant(names));
            break;
        }
        case 4:
            emit_value(QVariant(int(profile->capturePeriod())));
            break;
        case 7:
            emit_value(QVariant(uint(profile->entriesInUse())));
            break;
        case 8:
            emit_value(QVariant(uint(profile->profileEntries())));
            break;
        default:
            handled = false;
            break;
        }
        break;
    }
    case 40:
        if (attr == 3) {
            emit_value(QVariant(QString::fromStdString(static_cast<cosem::PushSetupObject *>(object)->destination())));
            break;
        }
        handled = false;
        break;
    case 3:
        if (attr == 2) {
            emit_value(convert(static_cast<cosem::RegisterObject *>(object)->value()));
            break;
        }
        if (attr == 3) {
            // Attribute 3 of a register holds the scaler together with the unit; readers get just
            // the scale factor from it.
            emit_value(QVariant(static_cast<cosem::RegisterObject *>(object)->scaleFactor()));
            break;
        }
        handled = false;
        break;
    default:
        handled = false;
        break;
    }
    if (!handled) {
        cosem::Value v;
        if (object->attribute(attr, v) == cosem::Ok) {
            // Enumerated settings (link speed, security policy, relay state and mode) and the clock's numbers
            // reach the pages as plain integers.
            const uint16_t cls = object->classId();
            if (v.type() == cosem::DataType::Enum && (cls == 8 || cls == 23 || cls == 64 || cls == 70 || cls == 71))
                emit_value(QVariant(int(v.toInt64())));
            else
                emit_value(convert(v));
        }
    }
    // Comes after the value is handed out, because emit_value names the caller of the current
    // request and needs that request still in place.
    reset_current_reading_object();
}

// Tells success only; another code is not reported from here. The reset follows in both cases, and
// after the telling, which takes the caller from the current request.
void GuruxController::object_set(cosem::CosemObject *, DLMS_ERROR_CODE code)
{
    if (code == cosem::Ok)
        tell_set_done(assoc.current.caller);
    reset_current_reading_object();
}

void GuruxController::object_action_done(cosem::CosemObject *, DLMS_ERROR_CODE code)
{
    if (code == cosem::Ok)
        tell_method_done(assoc.current.caller);
    reset_current_reading_object();
}

void GuruxController::handle_undefined_objects(DLMS_ERROR_CODE code)
{
    // For this one object its absence is itself an answer: the reader gets the integer -1 as an
    // ordinary value, not a refusal. Code that reads this object has to expect -1 beside real
    // values.
    if (same_ln(assoc.current.object, OBIS_VER_SPODES)) {
        emit_value(QVariant(int(-1)));
        return;
    }
    qCDebug(lcDlms) << "Error: DLMS_ERROR_CODE_UNDEFINED_OBJECT";
    // Without a current object there is no name to report, so the error is only logged.
    if (assoc.current.object)
        tell_refused(assoc.current.caller, current_name(), code, cosem::errorText(code));
}

void GuruxController::handle_request_error(DLMS_ERROR_CODE code, const std::string &text)
{
    // Only a frame answering a request of the association under way fails it, told for what it is (a DM or an
    // exception-response refuses it, anything else is no answer to it); a frame damaged on the line is no answer of
    // the meter, and an error outside an association (a DM after the link was assoc.released, say) fails nothing.
    if (current_state == DLMS_STATE_CONNECTING && code != cosem::InvalidChecksum)
        fail_association(association_failure_of(code));
    // The association check above and this report are independent: an error while connecting can
    // fail the association and, if an object is current, also refuse its request. The given text
    // wins over the standard one, since it may carry details that the code lacks.
    if (assoc.current.object)
        tell_refused(assoc.current.caller, current_name(), code, text.empty() ? cosem::errorText(code) : text);
}

void GuruxController::print_object_data(std::string_view name, const std::vector<std::string> &values) const
{
    qCDebug(lcDlms) << "Read object:" << QString::fromUtf8(name.data(), int(name.size()));
    qCDebug(lcDlms) << "Values:";
    // The secret of an association (attribute 7) is never written out.
    const bool association = assoc.current.object && assoc.current.object->classId() == 15;
    int n = 1;
    for (const std::string &v : values) {
        // The texts begin with the attribute number and a colon. Searching backwards from position
        // 0 matches at the very start only, so "7:..." is masked while "17:..." or a "7:" inside a
        // value is not. The test uses the text and not `n`, which merely counts the lines.
        const bool secret = association && v.rfind("7:", 0) == 0;
        qCDebug(lcDlms) << "Attr index" << n++
                        << "Value:" << (secret ? QString("7: <masked>") : QString::fromStdString(v));
    }
}

// ============================================================================================== vendor channel

// Finds the row and the object of a request and makes them current; a request without either is reported to the
// page waiting for it and gives null.
const RequestAddress *GuruxController::find_request_object(Info_Requesting_Data id)
{
    // An id without a row has no logical name to report, so its refusal goes out with an empty one
    // and InvalidParameter.
    const auto row = umapRequests.find(id);
    if (row == umapRequests.end()) {
        qCDebug(lcDlms) << "Can't find request" << request_to_str(id);
        report_unbuilt_request(std::string(), cosem::InvalidParameter);
        return nullptr;
    }
    const RequestAddress &address = row->second;
    // The lookup needs both class and logical name to match. Before the first connect there is no
    // client and so no object list; the refusal below tells this apart as InvalidState, while
    // UndefinedObject means that the client's list lacks the object.
    cosem::CosemObject *object =
        meter_client ? meter_client->objects().findByLn(uint16_t(address.object_type), address.logical_name) : nullptr;
    if (!object) {
        qCDebug(lcDlms) << "Can't find object for request" << request_to_str(id);
        report_unbuilt_request(address.logical_name, meter_client ? cosem::UndefinedObject : cosem::InvalidState);
        return nullptr;
    }
    // The current request is changed only after both lookups succeeded, so callers may use
    // assoc.current.object without a null test once this method returns non-null.
    assoc.current.object = object;
    assoc.current.attribute = address.attribute;
    return &address;
}

void GuruxController::slot_tervo5_to_device(Info_Requesting_Data info, const QVariant &data_for_send)
{
    if (!data_for_send.isValid()) {
        // No command: nothing is asked, and the request on the wire stays what it is.
        qCDebug(lcDlms) << "Vendor command without bytes: nothing sent";
        return;
    }
    if (refused_after_release("Vendor command"))
        return;
    const auto row = umapRequests.find(info);
    // As in request_object, a command that has to wait enters this slot again at its turn, with
    // its own copy of the bytes. Nothing in assoc.current may be touched before this point, as it
    // still describes the request on the wire.
    if (wait_for_flight([this, info, data_for_send] { slot_tervo5_to_device(info, data_for_send); },
                        row == umapRequests.end() ? std::string() : row->second.logical_name))
        return;
    if (!find_request_object(info))
        return;
    cosem::CosemObject *object = assoc.current.object;
    // Marks the coming set response as one that carries the meter's answer. Set any earlier, the
    // mark would land on the request of another caller still on the wire; if the build fails,
    // report_unbuilt_request takes it back.
    assoc.current.vendor = true;

    const QByteArray command = data_for_send.toByteArray();
    // The command goes out byte for byte as an octet string. Its length comes from size(), so zero
    // bytes inside it do not cut it short.
    const cosem::Value value = cosem::Value::octetString(
        cosem::Bytes(reinterpret_cast<const uint8_t *>(command.constData()),
                     reinterpret_cast<const uint8_t *>(command.constData()) + command.size()));
    cosem::Frames frames;
    const int rc = meter_client->write(*object, assoc.current.attribute, value, frames);
    if (rc != cosem::Ok) {
        qCDebug(lcDlms).nospace() << "Failed generate message for write object " << object->name().c_str()
                                  << " Error: " << dlms_error_text(rc);
        report_unbuilt_request(object->name(), rc);
        return;
    }
    qCDebug(lcDlms) << "Request" << request_to_str(info);
    // Vendor commands may carry meter passwords: their frames are never logged.
    begin_page_request();
    send_queued(frames, true);
}

void GuruxController::handle_vendor_reply()
{
    // This is a reference into the reply, not a copy, so the reply may be cleared only after the
    // answer has been taken out of it.
    const cosem::Bytes &apdu = assoc.reply.apdu();
    // The answer follows the tag, the response type, the invoke id and the result as an octet string (0x09 and
    // its length). A short length is one byte, so the answer starts at the seventh byte; an answer of 128 bytes
    // or more has a long-form length (0x81 LL, 0x82 HH LL, ...) and starts after it, so that no length byte is
    // left in front of it.
    size_t start = 6;
    // The size test must come first, as it makes reading bytes 4 and 5 valid. In the long form the
    // low seven bits count the length bytes that follow: for 300 bytes the header is 0x82 0x01
    // 0x2C, 0x82 & 0x7F is 2 and the answer starts at 8. A short length such as 0x05 leaves the
    // start at 6.
    if (apdu.size() > 5 && apdu[4] == 0x09 && (apdu[5] & 0x80) != 0)
        start = 6 + (apdu[5] & 0x7F);
    QByteArray answer;
    // Everything from `start` to the end is the answer; the coded length is not compared with the
    // bytes present. A reply that ends at or before `start` leaves the answer empty, and the test
    // also keeps the subtraction from wrapping below zero. QByteArray copies the bytes here, so
    // they outlive the reply.
    if (apdu.size() > start)
        answer = QByteArray(reinterpret_cast<const char *>(apdu.data()) + start, int(apdu.size() - start));
    // Cleared before the answer is handed out: a directly connected slot runs inside the emit and
    // may send the next vendor command, whose own mark must not be wiped afterwards.
    assoc.current.vendor = false;
    if (answer.isEmpty())
        tell_empty_vendor_answer(assoc.current.caller);
    else
        emit_value(QVariant(answer));
    assoc.reply.clear();
}
