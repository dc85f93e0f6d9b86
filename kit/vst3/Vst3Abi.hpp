// Our own declarations of the VST3 binary interface: interfaces as classes
// of pure virtual methods (no destructors, so the vtable slots are exactly
// the interface's), their IIDs, the plain structs with their sizes checked,
// and the constants a stereo effect needs. Platform differences (calling
// convention, result values, ID byte order) come from Vst3Platform.hpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Vst3Platform.hpp"

namespace vst3 {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using tresult = int32_t;
using TBool = uint8_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16_t;
using String128 = TChar[128];
using FIDString = const char8*;
using CString = const char8*;
using TUID = char[16];
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64;
using TSamples = int64;
using TQuarterNotes = double;

// ---- constants ----
enum : int32 { kAudio = 0, kEvent = 1 };
// Values for BusDirection, passed as dir to getBusCount, getBusInfo, activateBus and
// getBusArrangement, and stored in BusInfo::direction.
enum : int32 { kInput = 0, kOutput = 1 };
// Values for BusType, stored in BusInfo::busType.
enum : int32 { kMain = 0, kAux = 1 };
// Bit in BusInfo::flags marking a bus as active by default.
enum : uint32 { kDefaultActive = 1u << 0 };
// Values of symbolicSampleSize in ProcessSetup and ProcessData and the argument of
// canProcessSampleSize; they decide which member of the AudioBusBuffers union holds the channel
// pointers.
enum : int32 { kSample32 = 0, kSample64 = 1 };
// Values of processMode in ProcessSetup and ProcessData.
enum : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// Values for IBStream::seek's mode: count from the start, from the current position, or from the
// end.
enum : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

// Bits ORed into ParameterInfo::flags; several can be set at once, e.g. kCanAutomate | kIsList
// gives 9.
enum : int32 {
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    // Bits 5 to 14 have no name here, so flags built only from these constants leave them clear.
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
};

// A bit for IComponentHandler::restartComponent's flags argument.
enum : int32 { kParamValuesChanged = 0x004 };

// SpeakerArrangement is a 64-bit mask with one bit per speaker; the 1u values widen to uint64 on
// initialization.
static constexpr SpeakerArrangement kSpeakerL = 1u << 0;
static constexpr SpeakerArrangement kSpeakerR = 1u << 1;
// Left and right bits together, so kStereo equals 3, the mask a stereo bus carries in
// setBusArrangements and getBusArrangement.
static constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

// UnitInfo::id of the top unit.
static constexpr int32 kRootUnitId = 0;
// UnitInfo::parentUnitId of the root unit, which has no parent.
static constexpr int32 kNoParentUnitId = -1;
// UnitInfo::programListId of a unit that has no program list.
static constexpr int32 kNoProgramListId = -1;
// A getTailSamples result meaning zero samples of tail.
static constexpr uint32 kNoTail = 0;

// Cardinality value meaning any number of instances; it is the largest int32.
static constexpr int32 kManyInstances = 0x7FFFFFFF;
// Bit in PFactoryInfo::flags telling the host the class info is also offered as UTF-16 through
// getClassInfoUnicode.
static constexpr int32 kUnicodeFactoryFlag = 1 << 4;
// Bit for the classFlags of PClassInfo2 and PClassInfoW.
static constexpr uint32 kDistributable = 1u << 0;

// ---- IIDs (words as the fact sheet gives them; bytes per platform) ----
#define QR_VST3_IID(name, l1, l2, l3, l4) \
    static constexpr Tuid16 name##_iid = makeInterfaceId(l1, l2, l3, l4);

// Each line defines <name>_iid, a Tuid16 made at compile time by makeInterfaceId from four 32-bit
// words; the words are the same on every platform and the byte order of the 16-byte result is
// chosen in Vst3Platform.hpp, so a raw TUID must be compared with these constants, not with the
// words.
QR_VST3_IID(FUnknown, 0x00000000, 0x00000000, 0xC0000000, 0x00000046)
QR_VST3_IID(IPluginBase, 0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)
QR_VST3_IID(IPluginFactory, 0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)
QR_VST3_IID(IPluginFactory2, 0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)
QR_VST3_IID(IPluginFactory3, 0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931)
QR_VST3_IID(IComponent, 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)
QR_VST3_IID(IAudioProcessor, 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)
QR_VST3_IID(IProcessContextRequirements, 0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0)
QR_VST3_IID(IEditController, 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)
QR_VST3_IID(IUnitInfo, 0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)
QR_VST3_IID(IConnectionPoint, 0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1)
QR_VST3_IID(IMessage, 0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613)
QR_VST3_IID(IAttributeList, 0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4)
QR_VST3_IID(IBStream, 0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B)
QR_VST3_IID(IParameterChanges, 0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D)
QR_VST3_IID(IParamValueQueue, 0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA)
QR_VST3_IID(IComponentHandler, 0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)
QR_VST3_IID(IHostApplication, 0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5)
QR_VST3_IID(IPlugView, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)

#undef QR_VST3_IID

// ---- structs ----
struct PFactoryInfo {
    // The three arrays take 64 + 256 + 128 = 448 bytes, so flags sits at offset 448 and the struct
    // is 452 bytes, as checked below.
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

// cid is 16 raw bytes, so cardinality starts at 16 and category at 20; name follows at 20 + 32 =
// 52, ending at 116.
struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// PClassInfo's fields come first in the same order, so the two share a layout up to byte 116,
// where classFlags begins.
struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// Same field order as PClassInfo2, but name, vendor, version and sdkVersion are UTF-16: 128 bytes
// each instead of 64, which moves classFlags from 116 to 180.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

// name is 128 UTF-16 units, 256 bytes, so busType sits at 12 + 256 = 268 and flags at 272.
struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// Three int32 take 12 bytes; sampleRate is a double and lands at 16 after 4 bytes of padding,
// giving a size of 24.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// The union member to read is chosen by the symbolicSampleSize that comes with these buffers;
// numChannels gives the length of its pointer array.
struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;
    // Both members point to arrays of channel pointers; only the one matching the sample size is
    // meaningful at a time.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// ProcessData only stores pointers to these types, so a declaration is enough for its size and
// offsets.
class IParameterChanges;
class IEventList;
struct ProcessContext;

// Five int32 fill 20 bytes, padding brings inputs to 24, and each of the seven pointers takes 8,
// ending at 80.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// title, shortTitle and units are 256 bytes each, so they start at 4, 260 and 516, and stepCount
// at 772.
struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;
    // At 776, already a multiple of 8, so the double needs no padding after stepCount.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// Each check fails the build when the compiler lays a struct out differently from the binary
// interface, so a wrong offset never reaches a host.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448, "PFactoryInfo");
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52, "PClassInfo");
// From 116: classFlags takes 4 bytes, subCategories 128 up to 248, then vendor, version and
// sdkVersion 64 each, ending at 440.
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
                  offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
                  offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376,
              "PClassInfo2");
// Same steps as PClassInfo2 with the UTF-16 fields doubled: name 52 to 180, classFlags to 184,
// subCategories to 312, then 128 bytes each up to 696.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
                  offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
                  offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
                  offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW");
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
                  offsetof(BusInfo, flags) == 272,
              "BusInfo");
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo");
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup");
// Offsets 8 and 16 and the size 24 hold only when pointers and uint64 are 8 bytes and 8-aligned,
// so a build where they are not stops here.
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
                  offsetof(AudioBusBuffers, channelBuffers32) == 16,
              "AudioBusBuffers");
// inputs at 24 needs 4 bytes of padding after the five int32; processContext at 72 is the seventh
// 8-byte pointer.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
                  offsetof(ProcessData, inputParameterChanges) == 40 &&
                  offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, processContext) == 72,
              "ProcessData");
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, shortTitle) == 260 &&
                  offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
                  offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
                  offsetof(ParameterInfo, flags) == 788,
              "ParameterInfo");
// 4 + 4 + 256 puts programListId at 264.
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264, "UnitInfo");
// 4 + 256 puts programCount at 260.
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260, "ProgramListInfo");

// ---- interfaces ----
// No virtual destructors and no overloads inside one interface: the slots
// must be exactly those of the binary interface.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// Every interface below derives from this one by single inheritance, so these three methods occupy
// the first three slots of every vtable.
class FUnknown {
public:
    // PLUGIN_API, from Vst3Platform.hpp, fixes the calling convention of each slot, so every
    // method in these interfaces carries it.
    virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
    // addRef and release return uint32 counts, not tresult.
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;
};

// Its methods follow FUnknown's three, so initialize is slot 3 and terminate slot 4, counting from
// zero.
class IPluginBase : public FUnknown {
public:
    virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
    virtual tresult PLUGIN_API terminate() = 0;
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 PLUGIN_API countClasses() = 0;
    virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;
    // Takes cid and iid as FIDString char pointers, while IHostApplication::createInstance takes
    // TUID arrays; both pass a pointer at the binary level.
    virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Deriving from IPluginFactory puts getClassInfo2 after createInstance, so a host holding this
// interface still finds every older slot in the same place.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

// Adds two slots after getClassInfo2 in the same way.
class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;
};

// seek takes kIBSeekSet, kIBSeekCur or kIBSeekEnd and reports the new position through result;
// read and write report the bytes moved through their last argument.
class IBStream : public FUnknown {
public:
    virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult PLUGIN_API tell(int64* pos) = 0;
};

// Derives from IPluginBase, so initialize and terminate come before getControllerClassId.
class IComponent : public IPluginBase {
public:
    virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
    virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
    virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
    // The BusInfo reference travels as a pointer; the struct's 276-byte layout is the one checked
    // above.
    virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    // setState and getState here and in IEditController are slots of separate interfaces, not
    // overloads.
    virtual tresult PLUGIN_API setActive(TBool state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
};

// Derives straight from FUnknown, so it has no initialize or terminate slots.
class IAudioProcessor : public FUnknown {
public:
    // inputs and outputs point to arrays of numIns and numOuts speaker masks such as kStereo.
    virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    // Takes kSample32 or kSample64.
    virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 PLUGIN_API getLatencySamples() = 0;
    virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
    // data.symbolicSampleSize tells which union member of each AudioBusBuffers in inputs and
    // outputs is meaningful.
    virtual tresult PLUGIN_API process(ProcessData& data) = 0;
    // kNoTail is one value this can return.
    virtual uint32 PLUGIN_API getTailSamples() = 0;
};

class IProcessContextRequirements : public FUnknown {
public:
    virtual uint32 PLUGIN_API getProcessContextRequirements() = 0;
};

class IPlugView;
class IComponentHandler;

// Its own methods start after IPluginBase's five slots.
class IEditController : public IPluginBase {
public:
    virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
    virtual int32 PLUGIN_API getParameterCount() = 0;
    virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) = 0;
    virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
    // Works on normalized values; normalizedParamToPlain and plainParamToNormalized convert
    // between the two scales.
    virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
    // The handler's beginEdit, performEdit and endEdit carry edits from the controller back to the
    // host.
    virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;
};

class IUnitInfo : public FUnknown {
public:
    virtual int32 PLUGIN_API getUnitCount() = 0;
    virtual tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 PLUGIN_API getProgramListCount() = 0;
    virtual tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, TChar* name) = 0;
    virtual tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                              TChar* attributeValue) = 0;
    virtual tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                   TChar* name) = 0;
    virtual UnitID PLUGIN_API getSelectedUnit() = 0;
    virtual tresult PLUGIN_API selectUnit(UnitID unitId) = 0;
    virtual tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                            UnitID& unitId) = 0;
    virtual tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

// AttrID is a C string key; the setters and getters pair up by value type.
class IAttributeList : public FUnknown {
public:
    using AttrID = const char*;
    virtual tresult PLUGIN_API setInt(AttrID id, int64 value) = 0;
    virtual tresult PLUGIN_API getInt(AttrID id, int64& value) = 0;
    virtual tresult PLUGIN_API setFloat(AttrID id, double value) = 0;
    virtual tresult PLUGIN_API getFloat(AttrID id, double& value) = 0;
    virtual tresult PLUGIN_API setString(AttrID id, const TChar* string) = 0;
    // sizeInBytes counts bytes, not characters, so a String128 buffer passes 128 × 2 = 256.
    virtual tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    virtual tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

// getAttributes gives the IAttributeList that carries the message's data.
class IMessage : public FUnknown {
public:
    virtual FIDString PLUGIN_API getMessageID() = 0;
    virtual void PLUGIN_API setMessageID(FIDString id) = 0;
    virtual IAttributeList* PLUGIN_API getAttributes() = 0;
};

// connect and disconnect take the other connection point; notify delivers an IMessage.
class IConnectionPoint : public FUnknown {
public:
    virtual tresult PLUGIN_API connect(IConnectionPoint* other) = 0;
    virtual tresult PLUGIN_API disconnect(IConnectionPoint* other) = 0;
    virtual tresult PLUGIN_API notify(IMessage* message) = 0;
};

// getParameterId names the parameter that every point in the queue belongs to.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID PLUGIN_API getParameterId() = 0;
    virtual int32 PLUGIN_API getPointCount() = 0;
    // Each point is a sample offset inside the current block paired with a normalized value.
    virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

// One IParamValueQueue per parameter, reached by index; addParameterData reports the new queue's
// index through index.
class IParameterChanges : public FUnknown {
public:
    virtual int32 PLUGIN_API getParameterCount() = 0;
    virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;
    virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0;
};

class IComponentHandler : public FUnknown {
public:
    // beginEdit, performEdit and endEdit go in that order for one gesture on a parameter.
    virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
    virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
    // flags is a bit set, such as kParamValuesChanged.
    virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;
};

class IHostApplication : public FUnknown {
public:
    virtual tresult PLUGIN_API getName(TChar* name) = 0;
    // Takes cid and iid as TUID arrays, which decay to pointers, unlike the FIDString arguments of
    // IPluginFactory::createInstance.
    virtual tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace vst3
