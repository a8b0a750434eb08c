#pragma once
// COSEM interface classes that the DLMS client addresses; each value is the class id used on the wire.

enum class DLMS_OBJECT_TYPE : int
{
    Data = 1,
    Register = 3,
    ProfileGeneric = 7,
    Clock = 8,
    SpecialDaysTable = 11,
    AssociationLogicalName = 15,
    ActivityCalendar = 20,
    RegisterMonitor = 21,
    IecHdlcSetup = 23,
    PushSetup = 40,
    SecuritySetup = 64,
    DisconnectControl = 70,
    Limiter = 71,
};
