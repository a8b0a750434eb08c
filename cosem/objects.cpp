/*
 * Holds what was read from or set for a meter as objects keyed by interface class and logical
 * name, checking and converting values as they go in or come out. createObject picks the type for
 * a class number, ObjectList owns the objects, and setAttribute puts a value into the shared
 * attribute map or a parsed member, from which attribute and the typed getters answer. Registers
 * are scaled when read back, but profile rows are scaled while being stored. A profile's capture
 * objects and the scalers of its registers must therefore be in place before its buffer is set.
 */
#include "cosem/objects.h"

#include "cosem/errors.h"
#include "cosem/security.h"

#include <algorithm>
#include <cmath>

namespace cosem {

namespace {

Value dateTimeFrom(Value v)
{
    v.toDateTimeType();
    return v;
}

// Accepts nothing but a 6-byte octet string. On failure ln keeps its old content, so callers must
// test the result before using it.
bool lnFrom(const Value &v, Obis &ln)
{
    if (v.type() != DataType::OctetString || v.bytes().size() != 6)
        return false;
    std::copy(v.bytes().begin(), v.bytes().end(), ln.begin());
    return true;
}

bool isRegisterClass(uint16_t c)
{
    return c == 3 || c == 4 || c == 5;
}

} // namespace

CosemObject::CosemObject(uint16_t classId, const Obis &ln, uint8_t version)
    : classId_(classId), ln_(ln), version_(version)
{
}

// Base of the overrides, which check or convert a value and then pass it here. Index 0 and
// negative indexes are rejected; a later value for the same index replaces the earlier one. The
// list argument is unused at this level.
int CosemObject::setAttribute(int index, Value value, const ObjectList *)
{
    if (index < 1)
        return InvalidParameter;
    // A well-formed name is accepted even when it differs from ln_, and it never enters values_.
    // Changing ln_ here would make lookups in ObjectList miss the object.
    if (index == 1) {
        Obis ln;
        if (!lnFrom(value, ln))
            return TypeUnmatched;
        return Ok; // the logical name is the object's identity; it is not replaced
    }
    values_[index] = std::move(value);
    return Ok;
}

int CosemObject::attribute(int index, Value &out) const
{
    if (index == 1) {
        out = Value::octetString(Bytes(ln_.begin(), ln_.end()));
        return Ok;
    }
    const Value *v = stored(index);
    if (!v)
        return UndefinedObject;
    out = *v;
    return Ok;
}

// The pointer refers into values_ and is null for an attribute not held. It stays valid until that
// entry is removed, and setting the same attribute again changes the value it points to.
const Value *CosemObject::stored(int index) const
{
    auto it = values_.find(index);
    return it == values_.end() ? nullptr : &it->second;
}

std::vector<std::string> CosemObject::attributeTexts() const
{
    std::vector<std::string> out;
    out.push_back("1: " + name());
    // Goes through the virtual attribute(), so the texts show converted values, such as a scaled
    // register, in ascending index order. A profile's rows are held outside values_ and so are not
    // listed.
    for (const auto &kv : values_) {
        Value v;
        if (attribute(kv.first, v) == Ok)
            out.push_back(std::to_string(kv.first) + ": " + v.toText());
    }
    return out;
}

Value DataObject::value() const
{
    const Value *v = stored(2);
    return v ? *v : Value();
}

// ---- Register ----

int RegisterObject::setAttribute(int index, Value value, const ObjectList *list)
{
    if (index == 3) {
        if (value.type() != DataType::Structure || value.items().size() != 2 || !value.items()[0].isInteger())
            return TypeUnmatched;
        // The factor is worked out once here and reused for each value. A scaler of -2 gives 0.01,
        // so a raw 12345 reads as 123.45. Attribute 2 stays raw in values_, which lets the value
        // and the scaler arrive in either order.
        scaler_ = int8_t(value.items()[0].toInt64());
        unit_ = uint8_t(value.items()[1].toUInt64());
        scalerKnown_ = true;
        factor_ = std::pow(10.0, scaler_);
    }
    return CosemObject::setAttribute(index, std::move(value), list);
}

double RegisterObject::scaleFactor() const
{
    return factor_;
}

Value RegisterObject::scaled(const Value &raw) const
{
    // With a zero or unknown scaler the raw value keeps its own type, so integers are not turned
    // into floating point. Values that are not numbers, such as strings, pass through unchanged.
    if (!scalerKnown_ || scaler_ == 0 ||
        !(raw.isInteger() || raw.type() == DataType::Float32 || raw.type() == DataType::Float64))
        return raw;
    return Value::float64(raw.toDouble() * factor_);
}

Value RegisterObject::value() const
{
    const Value *v = stored(2);
    return v ? scaled(*v) : Value();
}

// Overrides the base so that attribute 2 leaves in scaled form. When it is not held, the base call
// reports UndefinedObject.
int RegisterObject::attribute(int index, Value &out) const
{
    if (index == 2 && stored(2)) {
        out = value();
        return Ok;
    }
    return CosemObject::attribute(index, out);
}

// ---- Profile generic ----

int ProfileGenericObject::setAttribute(int index, Value value, const ObjectList *list)
{
    if (index == 3) {
        if (value.type() != DataType::Array)
            return TypeUnmatched;
        // Entries are gathered in a local vector, so one malformed entry leaves the previous
        // capture objects in force. Rows already in buffer_ are not converted again for the new
        // columns.
        std::vector<CaptureObject> objects;
        for (const Value &item : value.items()) {
            if (item.type() != DataType::Structure || item.items().size() < 4)
                return TypeUnmatched;
            CaptureObject c;
            c.classId = uint16_t(item.items()[0].toUInt64());
            if (!lnFrom(item.items()[1], c.ln))
                return TypeUnmatched;
            c.attributeIndex = int8_t(item.items()[2].toInt64());
            c.dataIndex = uint16_t(item.items()[3].toUInt64());
            objects.push_back(c);
        }
        captureObjects_ = std::move(objects);
        return CosemObject::setAttribute(index, std::move(value), list);
    }
    if (index == 2) {
        if (value.type() != DataType::Array)
            return TypeUnmatched;
        // How each column is turned into a cell, worked out once per read.
        enum Kind
        {
            Plain,
            Clock,
            Scaled
        };
        std::vector<Kind> kinds(captureObjects_.size(), Plain);
        std::vector<const RegisterObject *> registers(captureObjects_.size(), nullptr);
        for (size_t i = 0; i < captureObjects_.size(); ++i) {
            const CaptureObject &c = captureObjects_[i];
            if (c.classId == 8 && c.attributeIndex == 2) {
                kinds[i] = Clock;
            } else if (isRegisterClass(c.classId) && c.attributeIndex == 2 && list) {
                // The scaler comes from the register object in the list, not from the profile. The
                // cast gives null for an object that is not a RegisterObject, which includes what
                // createObject builds for classes 4 and 5, and the column then stays Plain.
                auto *r = dynamic_cast<const RegisterObject *>(list->findByLn(c.classId, c.ln));
                if (r && r->scalerKnown() && r->scaler() != 0) {
                    kinds[i] = Scaled;
                    registers[i] = r;
                }
            }
        }
        std::vector<std::vector<Value>> rows;
        rows.reserve(value.items().size());
        for (Value &row : value.items()) {
            if (row.type() != DataType::Structure)
                return TypeUnmatched;
            std::vector<Value> cells = std::move(row.items());
            // Columns and capture objects are matched by position, and cells beyond the shorter of
            // the two stay as sent. With a clock, a register of scaler -1 and a data object
            // captured, a row of {octets, 2305, 7} becomes {date-time, 230.5, 7}.
            const size_t n = std::min(cells.size(), kinds.size());
            for (size_t i = 0; i < n; ++i) {
                if (kinds[i] == Clock)
                    cells[i].toDateTimeType();
                else if (kinds[i] == Scaled)
                    cells[i] = registers[i]->scaled(cells[i]);
            }
            rows.push_back(std::move(cells));
        }
        // Replaces the earlier rows as a whole, and only after every row has passed the check, so
        // a failed read keeps the old buffer.
        buffer_ = std::move(rows);
        return Ok; // the rows live in buffer_, not twice
    }
    return CosemObject::setAttribute(index, std::move(value), list);
}

int ProfileGenericObject::attribute(int index, Value &out) const
{
    // Rebuilds the array from the converted rows, so the result holds date-times and scaled
    // numbers rather than the values first sent. An empty buffer gives Ok with an empty array, not
    // UndefinedObject.
    if (index == 2) {
        std::vector<Value> rows;
        rows.reserve(buffer_.size());
        for (const auto &r : buffer_)
            rows.push_back(Value::structure(r));
        out = Value::array(std::move(rows));
        return Ok;
    }
    return CosemObject::attribute(index, out);
}

uint32_t ProfileGenericObject::capturePeriod() const
{
    const Value *v = stored(4);
    return v ? uint32_t(v->toUInt64()) : 0;
}

uint32_t ProfileGenericObject::entriesInUse() const
{
    const Value *v = stored(7);
    return v ? uint32_t(v->toUInt64()) : 0;
}

uint32_t ProfileGenericObject::profileEntries() const
{
    const Value *v = stored(8);
    return v ? uint32_t(v->toUInt64()) : 0;
}

// Capture order decides which clock wins. When none is captured, out is left untouched.
bool ProfileGenericObject::firstCapturedClock(CaptureObject &out) const
{
    for (const CaptureObject &c : captureObjects_) {
        if (c.classId == 8) {
            out = c;
            return true;
        }
    }
    return false;
}

// ---- Clock ----

int ClockObject::setAttribute(int index, Value value, const ObjectList *list)
{
    // These attributes are converted before storing, so time() and attribute() both work on the
    // date-time form.
    if (index == 2 || index == 5 || index == 6)
        return CosemObject::setAttribute(index, dateTimeFrom(std::move(value)), list);
    return CosemObject::setAttribute(index, std::move(value), list);
}

DateTime ClockObject::time() const
{
    const Value *v = stored(2);
    return v ? v->toDateTime() : DateTime();
}

// Gives 0 both for a stored zero and for an attribute not held; hasAttribute(3) tells them apart.
int16_t ClockObject::timeZone() const
{
    const Value *v = stored(3);
    return v ? int16_t(v->toInt64()) : 0;
}

bool ClockObject::daylightSavingsEnabled() const
{
    const Value *v = stored(8);
    return v && v->toBool();
}

// ---- Special days table, activity calendar ----

int SpecialDaysTableObject::attribute(int index, Value &out) const
{
    if (index == 2) {
        const Value *v = stored(2);
        if (!v)
            return UndefinedObject;
        // The stored value keeps its structure; encoding happens on each read and affects only the
        // copy handed out.
        out = Value::octetString(encodeValue(*v));
        return Ok;
    }
    return CosemObject::attribute(index, out);
}

int ActivityCalendarObject::setAttribute(int index, Value value, const ObjectList *list)
{
    if (index == 10)
        return CosemObject::setAttribute(index, dateTimeFrom(std::move(value)), list);
    return CosemObject::setAttribute(index, std::move(value), list);
}

int ActivityCalendarObject::attribute(int index, Value &out) const
{
    // The listed attributes are encoded on the way out, as in SpecialDaysTableObject. The others,
    // including the date-time of attribute 10, are returned as stored.
    switch (index) {
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9: {
        const Value *v = stored(index);
        if (!v)
            return UndefinedObject;
        out = Value::octetString(encodeValue(*v));
        return Ok;
    }
    default:
        return CosemObject::attribute(index, out);
    }
}

// ---- Association LN ----

int AssociationLnObject::setAttribute(int index, Value value, const ObjectList *list)
{
    if (index == 2) {
        if (value.type() != DataType::Array)
            return TypeUnmatched;
        std::vector<ObjectListEntry> entries;
        entries.reserve(value.items().size());
        for (const Value &item : value.items()) {
            // Elements after the third are allowed but not copied into the entry; they remain
            // available in the full value stored below.
            if (item.type() != DataType::Structure || item.items().size() < 3)
                return TypeUnmatched;
            ObjectListEntry e;
            e.classId = uint16_t(item.items()[0].toUInt64());
            e.version = uint8_t(item.items()[1].toUInt64());
            if (!lnFrom(item.items()[2], e.ln))
                return TypeUnmatched;
            entries.push_back(e);
        }
        objectList_ = std::move(entries);
    }
    return CosemObject::setAttribute(index, std::move(value), list);
}

// ---- Register monitor ----

int RegisterMonitorObject::setAttribute(int index, Value value, const ObjectList *list)
{
    // This check is what lets thresholds() call items() on the stored value without testing its
    // type.
    if (index == 2 && value.type() != DataType::Array)
        return TypeUnmatched;
    return CosemObject::setAttribute(index, std::move(value), list);
}

std::vector<Value> RegisterMonitorObject::thresholds() const
{
    const Value *v = stored(2);
    return v ? v->items() : std::vector<Value>();
}

// ---- Push setup ----

int PushSetupObject::setAttribute(int index, Value value, const ObjectList *list)
{
    if (index == 3 && (value.type() != DataType::Structure || value.items().size() < 2))
        return TypeUnmatched;
    return CosemObject::setAttribute(index, std::move(value), list);
}

std::string PushSetupObject::destination() const
{
    const Value *v = stored(3);
    if (!v || v->items().size() < 2)
        return std::string();
    return v->items()[1].toString();
}

// ---- Security setup ----

int SecuritySetupObject::globalKeyTransferParameter(const Bytes &kek,
                                                    const std::vector<std::pair<GlobalKeyId, Bytes>> &keys, Value &out)
{
    // An empty key list is refused, so a successful result holds at least one entry. On any
    // failure out is not written, even when earlier keys were already wrapped.
    if (kek.size() != 16 || keys.empty())
        return InvalidParameter;
    std::vector<Value> items;
    for (const auto &k : keys) {
        if (k.second.size() != 16)
            return InvalidParameter;
        Bytes wrapped;
        if (int rc = aesKeyWrap(kek, k.second, wrapped))
            return rc;
        items.push_back(Value::structure({Value::enumeration(uint8_t(k.first)), Value::octetString(wrapped)}));
    }
    out = Value::array(std::move(items));
    return Ok;
}

// ---- factory and list ----

std::unique_ptr<CosemObject> createObject(uint16_t classId, const Obis &ln)
{
    switch (classId) {
    case 1:
        return std::make_unique<DataObject>(ln);
    case 3:
        return std::make_unique<RegisterObject>(ln);
    case 7:
        return std::make_unique<ProfileGenericObject>(ln);
    case 8:
        return std::make_unique<ClockObject>(ln);
    case 11:
        return std::make_unique<SpecialDaysTableObject>(ln);
    case 15:
        return std::make_unique<AssociationLnObject>(ln);
    case 20:
        return std::make_unique<ActivityCalendarObject>(ln);
    case 21:
        return std::make_unique<RegisterMonitorObject>(ln);
    case 23:
        return std::make_unique<IecHdlcSetupObject>(ln);
    case 40:
        return std::make_unique<PushSetupObject>(ln);
    case 64:
        return std::make_unique<SecuritySetupObject>(ln);
    case 70:
        return std::make_unique<DisconnectControlObject>(ln);
    case 71:
        return std::make_unique<LimiterObject>(ln);
    // An unlisted class still gets an object, so its attributes can be stored and read back, but
    // without shape checks or conversions.
    default:
        return std::make_unique<CosemObject>(classId, ln);
    }
}

// The list takes ownership and the returned pointer is for use only. It survives later additions,
// because growth moves the unique_ptrs and not the objects, and it ends with clear() or the list
// itself. Duplicates are accepted, but findByLn keeps returning the earlier one.
CosemObject *ObjectList::add(std::unique_ptr<CosemObject> object)
{
    if (!object)
        return nullptr;
    objects_.push_back(std::move(object));
    return objects_.back().get();
}

CosemObject *ObjectList::findByLn(uint16_t classId, const Obis &ln) const
{
    for (const auto &o : objects_)
        if (o->classId() == classId && o->logicalName() == ln)
            return o.get();
    return nullptr;
}

CosemObject *ObjectList::findByLn(uint16_t classId, const std::string &ln) const
{
    Obis o;
    // Text that does not parse as a logical name gives null, the same result as a name that is not
    // in the list.
    return parseObis(ln, o) ? findByLn(classId, o) : nullptr;
}

} // namespace cosem
