#pragma once

#include "cosem/apdu.h"
#include "cosem/value.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cosem {

class ObjectList;

// A COSEM object of one interface class: its logical name and the attribute values read from (or set for) the
// meter during one association. Attribute 1 is always the logical name.
class CosemObject
{
public:
    CosemObject(uint16_t classId, const Obis &ln, uint8_t version = 0);
    virtual ~CosemObject() = default;
    CosemObject(const CosemObject &) = delete;
    CosemObject &operator=(const CosemObject &) = delete;

    uint16_t classId() const { return classId_; }
    uint8_t version() const { return version_; }
    const Obis &logicalName() const { return ln_; }
    std::string name() const { return obisToString(ln_); }
    CosemAttribute attributeDescriptor(int index) const { return CosemAttribute{classId_, ln_, int8_t(index)}; }

    // Stores an attribute value as the meter sent it. `list` resolves objects named inside the value (the capture
    // objects of a profile); it may be null. Returns Ok or TypeUnmatched when the value has the wrong shape.
    virtual int setAttribute(int index, Value value, const ObjectList *list);
    // The attribute as this object holds it (a server encodes this value). Ok, or UndefinedObject when the
    // attribute has not been read.
    virtual int attribute(int index, Value &out) const;
    bool hasAttribute(int index) const { return index == 1 || values_.count(index) != 0; }
    // "index: text" of every attribute held, for diagnostics.
    std::vector<std::string> attributeTexts() const;

protected:
    const Value *stored(int index) const;
    std::map<int, Value> values_;

private:
    uint16_t classId_;
    Obis ln_;
    uint8_t version_;
};

class DataObject : public CosemObject // class 1
{
public:
    explicit DataObject(const Obis &ln) : CosemObject(1, ln) {}
    Value value() const;
};

class RegisterObject : public CosemObject // class 3
{
public:
    explicit RegisterObject(const Obis &ln) : CosemObject(3, ln) {}
    int setAttribute(int index, Value value, const ObjectList *list) override;
    int attribute(int index, Value &out) const override;
    bool scalerKnown() const { return scalerKnown_; }
    int8_t scaler() const { return scaler_; }
    uint8_t unit() const { return unit_; }
    double scaleFactor() const; // 10^scaler (1 while unknown)
    // The held value: as the meter sent it, or, once a non-zero scaler has been read, multiplied by 10^scaler as a
    // float64.
    Value value() const;
    Value scaled(const Value &raw) const;

private:
    bool scalerKnown_ = false;
    int8_t scaler_ = 0;
    uint8_t unit_ = 0;
    double factor_ = 1.0;
};

struct CaptureObject
{
    uint16_t classId = 0;
    Obis ln{};
    int8_t attributeIndex = 0;
    uint16_t dataIndex = 0;
};

class ProfileGenericObject : public CosemObject // class 7
{
public:
    explicit ProfileGenericObject(const Obis &ln) : CosemObject(7, ln) {}
    int setAttribute(int index, Value value, const ObjectList *list) override;
    int attribute(int index, Value &out) const override;

    // Rows of the last buffer read; clock columns as date-times, register columns scaled by known scalers.
    const std::vector<std::vector<Value>> &buffer() const { return buffer_; }
    void clearBuffer() { buffer_.clear(); }
    const std::vector<CaptureObject> &captureObjects() const { return captureObjects_; }
    void setCaptureObjects(std::vector<CaptureObject> c) { captureObjects_ = std::move(c); }
    uint32_t capturePeriod() const;
    uint32_t entriesInUse() const;
    uint32_t profileEntries() const;
    // The first captured clock time (class 8, attribute 2), if any.
    bool firstCapturedClock(CaptureObject &out) const;

private:
    std::vector<std::vector<Value>> buffer_;
    std::vector<CaptureObject> captureObjects_;
};

class ClockObject : public CosemObject // class 8
{
public:
    explicit ClockObject(const Obis &ln) : CosemObject(8, ln) {}
    int setAttribute(int index, Value value, const ObjectList *list) override;
    DateTime time() const;
    int16_t timeZone() const;
    bool daylightSavingsEnabled() const;
};

// Classes whose structured attributes are handed on as the octet string of their A-XDR encoding.
class SpecialDaysTableObject : public CosemObject // class 11
{
public:
    explicit SpecialDaysTableObject(const Obis &ln) : CosemObject(11, ln) {}
    int attribute(int index, Value &out) const override;
};

struct ObjectListEntry
{
    uint16_t classId = 0;
    uint8_t version = 0;
    Obis ln{};
};

class AssociationLnObject : public CosemObject // class 15
{
public:
    explicit AssociationLnObject(const Obis &ln) : CosemObject(15, ln) {}
    int setAttribute(int index, Value value, const ObjectList *list) override;
    const std::vector<ObjectListEntry> &objectList() const { return objectList_; }

private:
    std::vector<ObjectListEntry> objectList_;
};

class ActivityCalendarObject : public CosemObject // class 20
{
public:
    explicit ActivityCalendarObject(const Obis &ln) : CosemObject(20, ln) {}
    int setAttribute(int index, Value value, const ObjectList *list) override;
    int attribute(int index, Value &out) const override;
};

class RegisterMonitorObject : public CosemObject // class 21
{
public:
    explicit RegisterMonitorObject(const Obis &ln) : CosemObject(21, ln) {}
    int setAttribute(int index, Value value, const ObjectList *list) override;
    std::vector<Value> thresholds() const;
};

class IecHdlcSetupObject : public CosemObject // class 23
{
public:
    explicit IecHdlcSetupObject(const Obis &ln) : CosemObject(23, ln, 1) {}
};

class PushSetupObject : public CosemObject // class 40
{
public:
    explicit PushSetupObject(const Obis &ln) : CosemObject(40, ln) {}
    int setAttribute(int index, Value value, const ObjectList *list) override;
    // Destination of attribute 3 (send destination and method) as text.
    std::string destination() const;
};

enum class GlobalKeyId : uint8_t
{
    UnicastEncryption = 0,
    BroadcastEncryption = 1,
    Authentication = 2,
    Master = 3
};

class SecuritySetupObject : public CosemObject // class 64
{
public:
    explicit SecuritySetupObject(const Obis &ln) : CosemObject(64, ln) {}
    // Parameter of method 2 (global key transfer): an array of {key id, key wrapped under the KEK}. The KEK must
    // be 16 bytes and at least one key must be given; each key 16 bytes. Returns Ok or InvalidParameter.
    static int globalKeyTransferParameter(const Bytes &kek, const std::vector<std::pair<GlobalKeyId, Bytes>> &keys,
                                          Value &out);
};

class DisconnectControlObject : public CosemObject // class 70
{
public:
    explicit DisconnectControlObject(const Obis &ln) : CosemObject(70, ln) {}
};

class LimiterObject : public CosemObject // class 71
{
public:
    explicit LimiterObject(const Obis &ln) : CosemObject(71, ln) {}
};

// Object of the class; classes the engine does not model are kept as plain attribute holders.
std::unique_ptr<CosemObject> createObject(uint16_t classId, const Obis &ln);

// Ordered object collection; lookups by class and logical name return the first match.
class ObjectList
{
public:
    CosemObject *add(std::unique_ptr<CosemObject> object);
    CosemObject *add(uint16_t classId, const Obis &ln) { return add(createObject(classId, ln)); }
    CosemObject *findByLn(uint16_t classId, const Obis &ln) const;
    CosemObject *findByLn(uint16_t classId, const std::string &ln) const;
    size_t size() const { return objects_.size(); }
    CosemObject *at(size_t i) const { return i < objects_.size() ? objects_[i].get() : nullptr; }
    void clear() { objects_.clear(); }

private:
    std::vector<std::unique_ptr<CosemObject>> objects_;
};

} // namespace cosem
