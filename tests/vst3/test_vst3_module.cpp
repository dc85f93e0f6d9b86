// The VST3 module through its real entry points: the test loads the built
// bundle's module as a host does and uses only GetPluginFactory and the
// module entry and exit (InitDll and ExitDll on Windows, ModuleEntry and
// ModuleExit elsewhere), then the interfaces they lead to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "ModuleLibrary.hpp"
#include "Process.hpp"
#include "StateText.hpp"
#include "Vst3Abi.hpp"
#include "Vst3HostObjects.hpp"
#include "Vst3ViewAbi.hpp"

using namespace vst3;

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// Narrows each UTF-16 unit to its low byte and stops at the first zero unit, so `s` must be
// zero-terminated. The result matches the real text only for ASCII, which is all the expected
// strings below use.
std::string fromUtf16(const char16_t* s) {
    std::string out;
    for (; *s != 0; ++s)
        out += static_cast<char>(*s);
    return out;
}

// Turns a hex text into bytes, two digits per byte: "2046" gives {0x20, 0x46}. The 32-digit class
// ids give the 16 bytes that createInstance and the class infos use. A trailing single digit is
// dropped, because the loop needs both `hex[i]` and `hex[i + 1]`.
std::vector<uint8_t> bytesOf(const char* hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        unsigned v = 0;
        // `%2x` reads at most two digits. If they are not hex, `v` keeps its 0 and a zero byte is
        // pushed.
        std::sscanf(hex + i, "%2x", &v);
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// Builds a component state in the module's text format. Each string is followed by a zero byte,
// and the pair 0xFE, 0 ends the whole state. For example, {"low", "35"} gives
// 'l','o','w',0,'3','5',0,0xFE,0, nine bytes. Passing `terminated = false` leaves off the end
// mark, which the reader must refuse.
std::vector<uint8_t> stateOf(std::initializer_list<const char*> strings, bool terminated = true) {
    std::vector<uint8_t> out;
    for (const char* s : strings) {
        out.insert(out.end(), s, s + std::strlen(s));
        out.push_back(0);
    }
    // Without these two bytes the module's reader answers kInternalError (the "no terminator" case
    // further down).
    if (terminated) {
        out.push_back(0xFE);
        out.push_back(0);
    }
    return out;
}

using plughost::stateValue;

// A module file loaded, entered and exited as the SDK host does.
class LoadedModule {
public:
    // Opens the library, finds the factory and the platform's entry and exit, and only then enters
    // the module. Any failure returns early with `factory` still null, so ok() is false and the
    // fixture's SetUp fails the test.
    explicit LoadedModule(const std::string& path) {
        std::string error;
        if (!fLibrary.open(path, error))
            return;
        // Only looked up here. The factory function is called only after the module entry has
        // succeeded.
        getFactory = reinterpret_cast<IPluginFactory*(PLUGIN_API*)()>(fLibrary.symbol("GetPluginFactory"));
#if QR_VST3_WINDOWS
        fInit = reinterpret_cast<bool (*)()>(fLibrary.symbol("InitDll"));
        fExit = reinterpret_cast<bool (*)()>(fLibrary.symbol("ExitDll"));
        const bool haveEntries = fInit != nullptr && fExit != nullptr;
#else
        fEntry = reinterpret_cast<bool (*)(void*)>(fLibrary.symbol("ModuleEntry"));
        fExit = reinterpret_cast<bool (*)()>(fLibrary.symbol("ModuleExit"));
        const bool haveEntries = fEntry != nullptr && fExit != nullptr;
#endif
        // Short-circuit order: entry() runs only when every symbol was found, so it never calls
        // through a null pointer. `fEntered` stays false if entry fails, so the destructor then
        // does not exit.
        if (getFactory == nullptr || !haveEntries || !entry())
            return;
        fEntered = true;
        // Holds one reference to the factory, given back in the destructor before the module
        // exits.
        factory = getFactory();
        // Registers the module's library handle with the allocation counter, so
        // ProcessAllocatesNothing counts the module's own allocations.
        testsupport::watchModuleAllocations(fLibrary.handle());
    }
    // Undoes the constructor in reverse. The factory is released while the module is still
    // entered, and the exit runs only for an entry that succeeded.
    ~LoadedModule() {
        if (factory != nullptr)
            factory->release();
        if (fEntered)
            exit();
    }
    // True only after the library opened, every entry point was found, entry succeeded and the
    // factory was non-null.
    bool ok() const { return factory != nullptr; }

    // The platform's module entry and exit.
    bool entry() {
#if QR_VST3_WINDOWS
        // On Windows the entry takes no argument.
        return fInit();
#else
        // Elsewhere the entry is handed the library handle.
        return fEntry(fLibrary.handle());
#endif
    }
    // Returns the module's own answer. A second exit with no matching entry gives false, as the
    // test of a loose copy checks.
    bool exit() { return fExit(); }

    // Public so tests can reach the raw entry point; `factory` is the pointer it returned at load
    // time.
    IPluginFactory*(PLUGIN_API* getFactory)() = nullptr;
    IPluginFactory* factory = nullptr;

private:
    plughost::ModuleLibrary fLibrary;
#if QR_VST3_WINDOWS
    bool (*fInit)() = nullptr;
#else
    bool (*fEntry)(void*) = nullptr;
#endif
    bool (*fExit)() = nullptr;
    // Set only once entry() has succeeded; it decides whether the destructor calls exit().
    bool fEntered = false;
};

// Words 'DPF ', role, 'Qrb1', 'Qrbl', each least significant byte first.
const char* const kProcessorCidHex = "2046504473616C63316272516C627251";
// Same layout as the processor id above; bytesOf turns either into the 16 bytes the factory
// compares.
const char* const kControllerCidHex = "204650446C727463316272516C627251";

// One plug-in instance as a host drives it: both objects, connected, the
// component's state handed to the controller.
class Instance {
public:
    // Follows a host's set-up order: create both objects, initialise each with the host, fetch the
    // processor interface and hand the controller its handler. It then connects the two connection
    // points both ways and feeds the component's state to the controller. If either object is
    // missing, it stops early with the other pointers null, which the destructor checks before
    // using them.
    explicit Instance(IPluginFactory* factory) {
        const std::vector<uint8_t> pcid = bytesOf(kProcessorCidHex);
        const std::vector<uint8_t> ccid = bytesOf(kControllerCidHex);
        // The class id is passed as its raw 16 bytes, and the object comes back through the out
        // pointer.
        factory->createInstance(reinterpret_cast<const char*>(pcid.data()), IComponent_iid.bytes,
                                reinterpret_cast<void**>(&component));
        factory->createInstance(reinterpret_cast<const char*>(ccid.data()), IEditController_iid.bytes,
                                reinterpret_cast<void**>(&controller));
        if (component == nullptr || controller == nullptr)
            return;
        component->initialize(&host);
        controller->initialize(&host);
        component->queryInterface(IAudioProcessor_iid.bytes, reinterpret_cast<void**>(&processor));
        controller->setComponentHandler(&handler);
        component->queryInterface(IConnectionPoint_iid.bytes, reinterpret_cast<void**>(&componentCP));
        controller->queryInterface(IConnectionPoint_iid.bytes, reinterpret_cast<void**>(&controllerCP));
        // Connection is made in both directions, so either side can message the other; the
        // destructor disconnects both.
        componentCP->connect(controllerCP);
        controllerCP->connect(componentCP);
        MemoryStream s;
        component->getState(&s);
        // getState leaves the stream's position at its end. Without the rewind, setComponentState
        // would start reading from there.
        s.rewind();
        controller->setComponentState(&s);
    }
    // Tears down in reverse of set-up: stop processing, deactivate, disconnect both points, then
    // terminate and release each object. setProcessing(0) and setActive(0) are sent even for an
    // instance that was never started.
    ~Instance() {
        if (processor != nullptr) {
            processor->setProcessing(0);
            component->setActive(0);
            processor->release();
        }
        if (componentCP != nullptr) {
            componentCP->disconnect(controllerCP);
            controllerCP->disconnect(componentCP);
            componentCP->release();
            controllerCP->release();
        }
        if (component != nullptr) {
            component->terminate();
            component->release();
        }
        if (controller != nullptr) {
            controller->terminate();
            controller->release();
        }
    }

    // Runs the host's start sequence in order: setupProcessing, activate input and output bus 0,
    // setActive, setProcessing. The defaults are realtime mode, 32-bit samples, 256-frame blocks
    // and 48 kHz. Each step must answer kResultOk.
    void start(int32 maxBlock = 256, double rate = 48000.0) {
        ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        component->activateBus(kAudio, kInput, 0, 1);
        component->activateBus(kAudio, kOutput, 0, 1);
        ASSERT_EQ(component->setActive(1), kResultOk);
        ASSERT_EQ(processor->setProcessing(1), kResultOk);
    }

    // One block through process with the given buffers; the changes in
    // `in` are sent, what the module reports lands in `out`.
    tresult process(float** inputs, int32 inChannels, float** outputs, int32 outChannels, int32 frames,
                    int32 sampleSize = kSample32) {
        // OneBusBlock wraps the buffers and both change lists for process. `out` is cleared first,
        // so reported() sees only this block's answers. `in` is cleared after, so queued changes
        // reach exactly one block.
        OneBusBlock block(inputs, inChannels, outputs, outChannels, frames, &in, &out, sampleSize);
        out.clear();
        const tresult r = processor->process(block.data);
        in.clear();
        return r;
    }

    // A stereo block of a constant level in, the outputs in outL/outR.
    tresult processLevel(float level, int32 frames) {
        // Buffers are members, so a test can read outL and outR after the call. Outputs start at
        // zero, and every call resizes all four vectors to `frames`.
        inL.assign(static_cast<size_t>(frames), level);
        inR.assign(static_cast<size_t>(frames), level);
        outL.assign(static_cast<size_t>(frames), 0.0f);
        outR.assign(static_cast<size_t>(frames), 0.0f);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        return process(ins, 2, outs, 2, frames);
    }

    // The component's state bytes, in the same format stateOf builds. A fresh instance gives 164
    // of them.
    std::vector<uint8_t> state() {
        MemoryStream s;
        EXPECT_EQ(component->getState(&s), kResultOk);
        return s.bytes();
    }

    // The last normalised value the block reported for a parameter id, or -1.
    double reported(ParamID id) {
        // Scans the block's output queues for `id` and returns the value of the queue's last
        // point. Earlier points in the same block are ignored, and an id with no queue gives -1.
        for (int32 q = 0; q < out.getParameterCount(); ++q) {
            IParamValueQueue* queue = out.getParameterData(q);
            if (queue->getParameterId() != id)
                continue;
            int32 offset = 0;
            ParamValue v = -1.0;
            queue->getPoint(queue->getPointCount() - 1, offset, v);
            return v;
        }
        return -1.0;
    }

    HostApplication host;
    // Collects the restart flags the controller sends; tests read `handler.restarts` to count
    // them.
    ComponentHandler handler;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IConnectionPoint* componentCP = nullptr;
    IConnectionPoint* controllerCP = nullptr;
    // `in` holds the host's changes for the next block; `out` holds what the module reported
    // during the last block.
    ParameterChanges in;
    ParameterChanges out;
    std::vector<float> inL, inR, outL, outR;
};

// Each test gets its own loaded and entered module. Instances are locals of the test body, so they
// are destroyed before this member exits the module.
class Vst3Module : public ::testing::Test {
protected:
    // QR_VST3_MODULE is the path of the built module the test loads; a failed load stops the test
    // here.
    void SetUp() override { ASSERT_TRUE(module.ok()) << "cannot load " << QR_VST3_MODULE; }
    LoadedModule module{QR_VST3_MODULE};
};

// ---------------------------------------------------------------------------

TEST_F(Vst3Module, FactoryAndBothClassesDescribeThePlugin) {
    // Factory-level info first, then each class through the three class-info calls.
    IPluginFactory* f = module.factory;
    PFactoryInfo fi{};
    ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
    EXPECT_STREQ(fi.vendor, "Quorbel");
    EXPECT_STREQ(fi.url, "");
    EXPECT_STREQ(fi.email, "");
    EXPECT_EQ(fi.flags, 16);
    // Index 0 is the processor class and index 1 the controller, the order of `cases` below.
    ASSERT_EQ(f->countClasses(), 2);

    IPluginFactory3* f3 = nullptr;
    ASSERT_EQ(f->queryInterface(IPluginFactory3_iid.bytes, reinterpret_cast<void**>(&f3)), kResultOk);
    struct ClassCase {
        const char* cidHex;
        const char* category;
    } cases[] = {{kProcessorCidHex, "Audio Module Class"}, {kControllerCidHex, "Component Controller Class"}};
    // Each class is checked through PClassInfo, PClassInfo2 and PClassInfoW. All three must report
    // the same 16-byte id and category.
    for (int32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> cid = bytesOf(cases[i].cidHex);
        PClassInfo c1{};
        ASSERT_EQ(f->getClassInfo(i, &c1), kResultOk);
        EXPECT_EQ(0, std::memcmp(c1.cid, cid.data(), 16));
        // 0x7FFFFFFF is the largest int32.
        EXPECT_EQ(c1.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(c1.category, cases[i].category);
        EXPECT_STREQ(c1.name, "Quorbel Rumbelo");

        PClassInfo2 c2{};
        ASSERT_EQ(f3->getClassInfo2(i, &c2), kResultOk);
        EXPECT_EQ(0, std::memcmp(c2.cid, cid.data(), 16));
        EXPECT_EQ(c2.classFlags, 1u);
        EXPECT_STREQ(c2.subCategories, "Fx|Dynamics|EQ");
        EXPECT_STREQ(c2.vendor, "Quorbel");
        EXPECT_STREQ(c2.version, "0.1.2");
        EXPECT_STREQ(c2.sdkVersion, "VST 3.7.4");

        PClassInfoW cw{};
        ASSERT_EQ(f3->getClassInfoUnicode(i, &cw), kResultOk);
        EXPECT_EQ(0, std::memcmp(cw.cid, cid.data(), 16));
        EXPECT_STREQ(cw.category, cases[i].category);
        // fromUtf16 is enough here, because every expected text is ASCII.
        EXPECT_EQ(fromUtf16(cw.name), "Quorbel Rumbelo");
        EXPECT_EQ(fromUtf16(cw.vendor), "Quorbel");
        EXPECT_EQ(fromUtf16(cw.version), "0.1.2");
        EXPECT_EQ(fromUtf16(cw.sdkVersion), "VST 3.7.4");
        EXPECT_STREQ(cw.subCategories, "Fx|Dynamics|EQ");
        EXPECT_EQ(cw.cardinality, 0x7FFFFFFF);
    }
    PClassInfo none{};
    // One past the last index and a negative index are both refused.
    EXPECT_NE(f->getClassInfo(2, &none), kResultOk);
    EXPECT_NE(f->getClassInfo(-1, &none), kResultOk);
    // queryInterface added a reference; this gives it back.
    f3->release();

    // Nothing is made, and the caller's pointer is cleared, for an unknown
    // class, a class asked for an interface it lacks, or missing ids.
    const std::vector<uint8_t> other = bytesOf("00112233445566778899AABBCCDDEEFF");
    const std::vector<uint8_t> processor = bytesOf(kProcessorCidHex), controller = bytesOf(kControllerCidHex);
    const struct {
        const void* cid;
        const char* iid;
    } refused[] = {{other.data(), IComponent_iid.bytes},      {processor.data(), IEditController_iid.bytes},
                   {controller.data(), IComponent_iid.bytes}, {nullptr, IComponent_iid.bytes},
                   {processor.data(), nullptr}};
    for (const auto& r : refused) {
        // Preset to a non-null value, so the check below shows createInstance actively writes null
        // on refusal.
        void* obj = reinterpret_cast<void*>(1);
        // Five refusals in turn: an unknown id, the processor asked for the controller interface,
        // the controller asked for the component interface, a null class id and a null interface
        // id.
        EXPECT_NE(f->createInstance(static_cast<const char*>(r.cid), r.iid, &obj), kResultOk);
        EXPECT_EQ(obj, nullptr);
    }
}

TEST_F(Vst3Module, ObjectsAnswerTheirInterfacesWithTheRightSubObjects) {
    // Each Instance is a complete, connected pair, so the sub-object checks below see what a host
    // sees.
    Instance inst(module.factory);
    ASSERT_NE(inst.component, nullptr);
    ASSERT_NE(inst.controller, nullptr);

    TUID controllerCid{};
    // The component names its controller by id. The answer is kResultTrue, compared as its own
    // value.
    ASSERT_EQ(inst.component->getControllerClassId(controllerCid), kResultTrue);
    EXPECT_EQ(0, std::memcmp(controllerCid, bytesOf(kControllerCidHex).data(), 16));

    // Every interface leads back to one identity, and each pointer is the
    // right sub-object (its own slots answer).
    FUnknown* id1 = nullptr;
    FUnknown* id2 = nullptr;
    // Asking both interfaces of the component for FUnknown must give the same pointer. Each call
    // adds a reference, released right after.
    ASSERT_EQ(inst.component->queryInterface(FUnknown_iid.bytes, reinterpret_cast<void**>(&id1)), kResultOk);
    ASSERT_EQ(inst.processor->queryInterface(FUnknown_iid.bytes, reinterpret_cast<void**>(&id2)), kResultOk);
    EXPECT_EQ(id1, id2);
    id1->release();
    id2->release();
    IProcessContextRequirements* pcr = nullptr;
    ASSERT_EQ(inst.component->queryInterface(IProcessContextRequirements_iid.bytes, reinterpret_cast<void**>(&pcr)),
              kResultOk);
    // Zero flags: the module asks the host for no process context fields.
    EXPECT_EQ(pcr->getProcessContextRequirements(), 0u);
    pcr->release();
    EXPECT_EQ(inst.processor->getLatencySamples(), 0u);
    EXPECT_EQ(inst.processor->getTailSamples(), 0u);

    // Separate objects: the component is no controller and the other way round.
    void* obj = reinterpret_cast<void*>(1);
    // The null check below shows a refused query clears the out pointer.
    EXPECT_EQ(inst.component->queryInterface(IEditController_iid.bytes, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // `obj` is already null from the previous query, so only the result code is checked here.
    EXPECT_EQ(inst.controller->queryInterface(IComponent_iid.bytes, &obj), kNoInterface);
    IUnitInfo* units = nullptr;
    ASSERT_EQ(inst.controller->queryInterface(IUnitInfo_iid.bytes, reinterpret_cast<void**>(&units)), kResultOk);
    // One program list of five programs, indices 0 to 4. Index 5 is one past the end and must be
    // refused.
    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.programCount, 5);
    String128 name{};
    ASSERT_EQ(units->getProgramName(list.id, 4, name), kResultOk);
    // Program names number from 1, so index 4 is "05 - ...".
    EXPECT_EQ(fromUtf16(name), "05 - Referencia original");
    EXPECT_NE(units->getProgramName(list.id, 5, name), kResultOk);
    units->release();

    // The editor's window API is Windows': Linux hosts get no view.
#ifdef _WIN32
    IPlugView* view = inst.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    // The view is created only for the "editor" name and reports HWND support; any other name
    // gives no view.
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultTrue);
    view->release();
    EXPECT_EQ(inst.controller->createView("other"), nullptr);
#else
    // Off Windows, even the "editor" name gives no view.
    EXPECT_EQ(inst.controller->createView("editor"), nullptr);
#endif
}

TEST_F(Vst3Module, BusesAreOneStereoPairAndOnlyStereoIsAccepted) {
    Instance inst(module.factory);
    // The same checks run for the input and then the output side: one audio bus of two channels,
    // no event bus.
    for (int32 dir : {kInput, kOutput}) {
        ASSERT_EQ(inst.component->getBusCount(kAudio, dir), 1);
        EXPECT_EQ(inst.component->getBusCount(kEvent, dir), 0);
        BusInfo bus{};
        ASSERT_EQ(inst.component->getBusInfo(kAudio, dir, 0, bus), kResultOk);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(fromUtf16(bus.name), dir == kInput ? "Audio Input" : "Audio Output");
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_EQ(bus.flags, kDefaultActive);
        // Bus index 1 does not exist on either side.
        EXPECT_NE(inst.component->getBusInfo(kAudio, dir, 1, bus), kResultOk);
    }
    SpeakerArrangement stereo = kStereo, mono = 0x80000;
    // Only kStereo on both sides is accepted. A refused pair, even with one stereo side, answers
    // kResultFalse.
    EXPECT_EQ(inst.processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    EXPECT_EQ(inst.processor->setBusArrangements(&mono, 1, &mono, 1), kResultFalse);
    EXPECT_EQ(inst.processor->setBusArrangements(&stereo, 1, &mono, 1), kResultFalse);
    SpeakerArrangement arr = 0;
    // Read back after the refusals: the output stays stereo.
    ASSERT_EQ(inst.processor->getBusArrangement(kOutput, 0, arr), kResultOk);
    EXPECT_EQ(arr, kStereo);  // the refused layout left stereo in place
    // Only 32-bit samples are offered, in line with the refusal of 64-bit set-up further down.
    EXPECT_EQ(inst.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(inst.processor->canProcessSampleSize(kSample64), kResultFalse);
}

TEST_F(Vst3Module, ControllerPublishesTheProgramAndFourteenParameters) {
    Instance inst(module.factory);
    struct Expected {
        ParamID id;
        const char* title;
        const char* units;
        int32 flags;
        int32 steps;
        double def;
    } rows[] = {
        {2, "Current Program", "", 0x8019, 4, 0.0},
        {3, "Entrada", "dB", 1, 0, 0.5},
        {4, "Mejorar", "%", 1, 0, 0.45},
        {5, "Graves firmes", "%", 1, 0, 0.35},
        {6, "Pegada", "%", 1, 0, 0.25},
        {7, "Limpieza", "%", 1, 0, 0.35},
        {8, "Definicion", "%", 1, 0, 0.0},
        {9, "Caracter", "%", 1, 0, 0.15},
        {10, "Original / efecto", "%", 1, 0, 1.0},
        {11, "Salida", "dB", 1, 0, 0.8},
        {12, "Bypass", "", 0x10001, 1, 0.0},
        {13, "Entrada pico", "dB", 2, 0, 0.0},
        {14, "Salida pico", "dB", 2, 0, 0.0},
        {15, "Control de picos", "dB", 2, 0, 0.0},
        {16, "Control graves", "dB", 2, 0, 0.0},
    };
    // Fifteen parameters: the program at id 2 and fourteen more at ids 3 to 16, listed in id
    // order. The last four (ids 13 to 16) are the meters, which default to 0.
    ASSERT_EQ(inst.controller->getParameterCount(), 15);
    for (int32 i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        ParameterInfo p{};
        ASSERT_EQ(inst.controller->getParameterInfo(i, p), kResultOk);
        EXPECT_EQ(p.id, rows[i].id);
        EXPECT_EQ(fromUtf16(p.title), rows[i].title);
        EXPECT_EQ(fromUtf16(p.units), rows[i].units);
        // Only the program has a short title.
        EXPECT_EQ(fromUtf16(p.shortTitle), i == 0 ? "Program" : "");
        EXPECT_EQ(p.flags, rows[i].flags);
        EXPECT_EQ(p.stepCount, rows[i].steps);
        // Defaults are normalised. The output default 0.8 is 0 dB on its -24..+6 dB range, and the
        // input default 0.5 is 0 dB on -18..+18 dB.
        EXPECT_NEAR(p.defaultNormalizedValue, rows[i].def, 1e-7);
        EXPECT_EQ(p.unitId, kRootUnitId);
    }
    ParameterInfo p{};
    // Index 15 is one past the last parameter.
    EXPECT_NE(inst.controller->getParameterInfo(15, p), kResultOk);
}

// Worked ranges: input (3) spans -18..+18 dB, so 0.25 gives -9 and values outside [0, 1] clamp to
// the ends. Output (11) spans -24..+6 dB, so 0.5 gives -9. Mix (10) spans 0..100 %. The input
// meter (13) spans -90..+12 dB, so 0.5 gives -39. The program (2) is the normalised value times 4,
// rounded.
TEST_F(Vst3Module, NormalisedAndPlainValuesConvertWithBooleanSnapping) {
    Instance inst(module.factory);
    IEditController* c = inst.controller;
    struct Case {
        ParamID id;
        double normalised;
        double plain;
    } toPlain[] = {
        {3, 0.25, -9.0},  {3, -0.5, -18.0}, {3, 1.5, 18.0}, {11, 0.5, -9.0}, {10, 0.333, 33.3f},
        {12, 0.5, 0.0},   {12, 0.51, 1.0},  {12, 0.2, 0.0}, {13, 0.5, -39.0}, {15, 1.0, 30.0},
        {2, 0.6, 2.0},    {2, 0.625, 3.0},
    };
    // 33.3f is the float nearest 33.3; the 1e-5 tolerance covers the module's float arithmetic.
    for (const Case& k : toPlain)
        EXPECT_NEAR(c->normalizedParamToPlain(k.id, k.normalised), k.plain, 1e-5) << k.id << " " << k.normalised;
    struct Back {
        ParamID id;
        double plain;
        double normalised;
    } toNormal[] = {{3, 9.0, 0.75}, {3, 100.0, 1.0}, {11, -30.0, 0.0}, {16, 6.0, 0.5}, {2, 2.0, 0.5}};
    // Plain-to-normalised clamps too: input 100 dB gives 1.0, and output -30 dB, below its -24
    // floor, gives 0.0. Program 2 of 0..4 gives 0.5.
    for (const Back& k : toNormal)
        EXPECT_NEAR(c->plainParamToNormalized(k.id, k.plain), k.normalised, 1e-12) << k.id;

    // Value texts: numbers in the "C" conventions, program names for id 2.
    String128 text{};
    ASSERT_EQ(c->getParamStringByValue(3, 0.75, text), kResultOk);
    // Input 0.75 is +9 dB, shown with two decimals.
    EXPECT_EQ(fromUtf16(text), "9.00");
    ASSERT_EQ(c->getParamStringByValue(2, 0.6, text), kResultOk);
    // 0.6 times 4 is 2.4, which rounds to program index 2, shown by its name.
    EXPECT_EQ(fromUtf16(text), "03 - Bateria con pegada");
    String128 input{};
    const char* typed = "12.5";
    // Copies the ASCII text into the zero-initialised UTF-16 buffer, so it stays terminated.
    for (int i = 0; typed[i] != '\0'; ++i)
        input[i] = static_cast<char16_t>(typed[i]);
    ParamValue n = -1.0;
    ASSERT_EQ(c->getParamValueByString(10, input, n), kResultOk);
    // "12.5" % of the 0..100 % mix range is 0.125.
    EXPECT_NEAR(n, 0.125, 1e-12);
}

TEST_F(Vst3Module, HostChangesSnapBooleansAndDropTinyMoves) {
    Instance inst(module.factory);
    // Each step below is one 16-frame silent block. The saved state then shows what the processing
    // side kept.
    inst.start();
    struct Step {
        ParamID id;
        double normalised;
        const char* symbol;
        const char* stored;
    } steps[] = {
        {12, 0.6, "bypass", "1"},              // above the middle: on
        {12, 0.9, "bypass", "1"},              // same side: dropped
        {12, 0.4, "bypass", "0"},              // below: off
        {10, 0.5, "mix", "50"},                //
        {10, 0.5 + 5e-8, "mix", "50"},         // less than 1e-7 away: dropped
        {10, 0.5 + 3e-7, "mix", "50.0000305176"},  // passed on (nearest float to 50.00003)
        {3, 2.0, "input", "18"},               // beyond 1: the maximum
    };
    for (const Step& s : steps) {
        // Offset 0 makes the change act at the start of the block, before the state is read.
        inst.in.add(s.id, 0, s.normalised);
        ASSERT_EQ(inst.processLevel(0.0f, 16), kResultOk);
        EXPECT_EQ(stateValue(inst.state(), s.symbol), s.stored) << s.symbol << " " << s.normalised;
    }
}

TEST_F(Vst3Module, ChangesAtTheFirstSampleActBeforeRunLaterOnesAfter) {
    // Three instances fed the same signal: one changes output at sample 0, one only later in the
    // block, one not at all.
    Instance early(module.factory), late(module.factory), none(module.factory);
    for (Instance* i : {&early, &late, &none})
        i->start();
    // Output 0.0 normalised is the floor of its -24..+6 dB range.
    early.in.add(11, 0, 0.0);   // output -24 dB from the first sample
    // 0.8 is 0 dB, the output's current value, so this first point moves nothing.
    late.in.add(11, 0, 0.8);    // still 0 dB at the start of the block,
    late.in.add(11, 100, 0.0);  // the last point lands after the block
    for (Instance* i : {&early, &late, &none})
        ASSERT_EQ(i->processLevel(0.25f, 256), kResultOk);
    // The late instance's block is identical to the untouched one, yet its stored output is
    // already -24 once the block has run.
    EXPECT_EQ(late.outL, none.outL);
    EXPECT_NE(early.outL, none.outL);
    EXPECT_EQ(stateValue(late.state(), "output"), "-24");
    EXPECT_EQ(stateValue(none.state(), "output"), "0");
    // The next block of the late instance now starts from -24 dB, as the early one did.
    ASSERT_EQ(late.processLevel(0.25f, 256), kResultOk);
    ASSERT_EQ(early.processLevel(0.25f, 256), kResultOk);
    EXPECT_LT(std::fabs(late.outL.back()), std::fabs(none.outL.back()));
}

// Program loads on the controller alone: each accepted value loads the program's values and asks
// the host to re-read them. A refused value (below 0, above 1, or NaN) changes nothing and adds no
// restart.
TEST_F(Vst3Module, ProgramParameterLoadsOnTheControllerAndAsksForARestart) {
    Instance inst(module.factory);
    IEditController* c = inst.controller;
    struct Case {
        double n;
        tresult result;
        double lowAfter;  // normalised "Graves firmes"
        double programAfter;
        size_t restarts;
    } cases[] = {
        {0.6, kResultOk, 0.25, 0.5, 1},     // 2.4 -> program 2
        {0.625, kResultOk, 0.15, 0.75, 2},  // 2.5 -> program 3 (half away from zero)
        {-0.01, kInvalidArgument, 0.15, 0.75, 2},
        {1.01, kInvalidArgument, 0.15, 0.75, 2},
        {std::nan(""), kInvalidArgument, 0.15, 0.75, 2},
        {1.0, kResultOk, 0.0, 1.0, 3},  // program 4, bypass on
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        EXPECT_EQ(c->setParamNormalized(2, k.n), k.result);
        EXPECT_NEAR(c->getParamNormalized(5), k.lowAfter, 1e-7);
        EXPECT_NEAR(c->getParamNormalized(2), k.programAfter, 1e-12);
        // ASSERT so back() below is never called on an empty list; every expected count is at
        // least one.
        ASSERT_EQ(inst.handler.restarts.size(), k.restarts);
        EXPECT_EQ(inst.handler.restarts.back(), kParamValuesChanged);
    }
    // Program 4, loaded by the last case, turns bypass on.
    EXPECT_EQ(c->getParamNormalized(12), 1.0);
    // The processing side keeps its values: only the controller loaded programs.
    EXPECT_EQ(stateValue(inst.state(), "low"), "35");
    EXPECT_EQ(stateValue(inst.state(), "__dpf_program__"), "0");
}

TEST_F(Vst3Module, StateOfTheComponentRoundTripsIntoTheController) {
    Instance inst(module.factory);
    // The default state, one symbol and value per input parameter in index order.
    const std::vector<uint8_t> expected =
        stateOf({"__dpf_program__", "0", "__dpf_parameters_begin__", "input", "0", "improve", "45", "low", "35",
                 "punch", "25", "clean", "35", "definition", "0", "character", "15", "mix", "100", "output", "0",
                 "bypass", "0", "__dpf_parameters_end__"});
    // The strings take 162 bytes with their zero bytes, plus the two-byte end mark, giving 164.
    ASSERT_EQ(expected.size(), 164u);
    EXPECT_EQ(inst.state(), expected);

    // A host's mix of 33.3 is stored as the nearest float, and the
    // controller reads it back from the component's bytes.
    inst.start();
    // 0.333 normalised is 33.3 % of mix, sent at the start of an 8-frame block.
    inst.in.add(10, 0, 0.333);
    ASSERT_EQ(inst.processLevel(0.0f, 8), kResultOk);
    const std::vector<uint8_t> saved = inst.state();
    // The stored text is the float nearest 33.3, printed with ten decimals.
    EXPECT_EQ(stateValue(saved, "mix"), "33.2999992371");
    MemoryStream s(saved);
    ASSERT_EQ(inst.controller->setComponentState(&s), kResultOk);
    // The controller maps the stored 33.2999992371 back to within 1e-7 of 0.333.
    EXPECT_NEAR(inst.controller->getParamNormalized(10), 0.333, 1e-7);

    // And into a fresh instance, bit for bit.
    Instance other(module.factory);
    MemoryStream s2(saved);
    s2.maxChunk = 5;  // strings straddle the reads
    ASSERT_EQ(other.component->setState(&s2), kResultOk);
    // The restored component writes back exactly the bytes it read.
    EXPECT_EQ(other.state(), saved);

    // The controller keeps no state of its own.
    MemoryStream empty;
    // The controller has no state of its own, so a host's save and load of the controller's state
    // get kNotImplemented.
    EXPECT_EQ(inst.controller->getState(&empty), kNotImplemented);
    EXPECT_EQ(inst.controller->setState(&empty), kNotImplemented);
}

// A stream that fails in a chosen way.
class FailingStream final : public IBStream {
public:
    // Each read or write reports `bytesPerCall` bytes moved and returns `result`. With kResultOk
    // and 0 bytes the stream succeeds while moving nothing.
    FailingStream(tresult result, int32 bytesPerCall) : fResult(result), fBytes(bytesPerCall) {}
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // No reference counting: the stream lives on the test's stack, so release never frees it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read(void*, int32, int32* n) override {
        if (n != nullptr)
            *n = fBytes;
        return fResult;
    }
    tresult PLUGIN_API write(void*, int32, int32* n) override {
        if (n != nullptr)
            *n = fBytes;
        return fResult;
    }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultOk; }
    // The position is always reported as 0, and seeks always succeed.
    tresult PLUGIN_API tell(int64* pos) override {
        *pos = 0;
        return kResultOk;
    }

private:
    tresult fResult;
    int32 fBytes;
};

TEST_F(Vst3Module, StateReaderAndWriterAnswerWithTheVst3Results) {
    Instance inst(module.factory);
    // Each case goes both to the component's setState and to the controller's setComponentState.
    // Both must give the same result.
    struct ReadCase {
        const char* what;
        std::vector<uint8_t> bytes;
        tresult expected;
    } reads[] = {
        {"complete", stateOf({"__dpf_program__", "2", "__dpf_parameters_begin__", "low", "80",
                              "__dpf_parameters_end__"}),
         kResultOk},
        {"no terminator", stateOf({"__dpf_parameters_begin__", "low", "70"}, false), kInternalError},
        {"empty stream", {}, kInternalError},
        {"second program entry", stateOf({"__dpf_program__", "1", "__dpf_program__", "3"}), kInternalError},
        {"end before begin", stateOf({"__dpf_parameters_end__"}), kInternalError},
    };
    for (const ReadCase& r : reads) {
        // Two streams, because each reader consumes its own.
        MemoryStream a(r.bytes), b(r.bytes);
        EXPECT_EQ(inst.component->setState(&a), r.expected) << r.what;
        EXPECT_EQ(inst.controller->setComponentState(&b), r.expected) << r.what;
    }
    // What came before a failure stays applied: the failing state with two
    // program entries loaded program 1 before it failed.
    EXPECT_EQ(stateValue(inst.state(), "low"), "65");
    EXPECT_EQ(stateValue(inst.state(), "punch"), "20");
    // The program entry reads "1", the program loaded before the failing second entry.
    EXPECT_EQ(stateValue(inst.state(), "__dpf_program__"), "1");

    // A stream's own error comes back as it is.
    FailingStream readError(kOutOfMemory, 0);
    // The stream's own error passes through unchanged, on both readers.
    EXPECT_EQ(inst.component->setState(&readError), kOutOfMemory);
    EXPECT_EQ(inst.controller->setComponentState(&readError), kOutOfMemory);
    // A null stream is refused before any read.
    EXPECT_EQ(inst.component->setState(nullptr), kInvalidArgument);

    FailingStream writeError(kOutOfMemory, 0);
    EXPECT_EQ(inst.component->getState(&writeError), kOutOfMemory);
    FailingStream writesNothing(kResultOk, 0);
    // A write that succeeds but moves no bytes is reported as kInternalError.
    EXPECT_EQ(inst.component->getState(&writesNothing), kInternalError);
    MemoryStream trickle;
    trickle.maxChunk = 3;  // many short writes still give the whole text
    ASSERT_EQ(inst.component->getState(&trickle), kResultOk);
    // Still 164 bytes: the changed values ("65", "20", program "1") are as long as the defaults
    // they replaced.
    EXPECT_EQ(trickle.bytes().size(), 164u);
}

TEST_F(Vst3Module, SixtyFourBitProcessingIsRefused) {
    Instance inst(module.factory);
    // 64-bit set-up is refused. start() below then sets up 32-bit, so the refused process call is
    // not down to an inactive processor.
    ProcessSetup setup{kRealtime, kSample64, 256, 48000.0};
    EXPECT_NE(inst.processor->setupProcessing(setup), kResultOk);
    inst.start();
    std::vector<double> l(64, 0.5), r(64, 0.5), ol(64, 7.0), orr(64, 7.0);
    double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {ol.data(), orr.data()};
    // The buffers hold doubles; the casts only match process's float** signature, and kSample64
    // tells the module which kind they are.
    EXPECT_NE(inst.process(reinterpret_cast<float**>(ins), 2, reinterpret_cast<float**>(outs), 2, 64, kSample64),
              kResultOk);
    // The refused block leaves the outputs as filled, all 7.0.
    EXPECT_EQ(ol, std::vector<double>(64, 7.0));
}

TEST_F(Vst3Module, MissingChannelsAreReadAsSilenceAndWrittenNowhere) {
    const int32 frames = 128;
    std::vector<float> left(frames), zeros(frames, 0.0f);
    // A slow sine on the left channel only; the right stays silent.
    for (int32 i = 0; i < frames; ++i)
        left[static_cast<size_t>(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i));

    // Reference: the host supplies every channel, the missing ones as zeros.
    Instance ref(module.factory);
    ref.start();
    std::vector<float> refL(frames), refR(frames);
    {
        std::vector<float> inR = zeros;
        float* ins[2] = {left.data(), inR.data()};
        float* outs[2] = {refL.data(), refR.data()};
        ASSERT_EQ(ref.process(ins, 2, outs, 2, frames), kResultOk);
    }

    // Four ways a host can leave out a channel: a null right input, a single input channel, a null
    // right output, or a single output channel.
    enum Layout { NullRightPointer, OneInputChannel, NullRightOutput, OneOutputChannel };
    for (Layout layout : {NullRightPointer, OneInputChannel, NullRightOutput, OneOutputChannel}) {
        SCOPED_TRACE(layout);
        Instance inst(module.factory);
        inst.start();
        std::vector<float> inR = zeros;
        // Outputs start at 9.0, so any channel the module writes shows.
        std::vector<float> outL(frames, 9.0f), outR(frames, 9.0f);
        float* ins[2] = {left.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        int32 inChannels = 2, outChannels = 2;
        if (layout == NullRightPointer)
            ins[1] = nullptr;
        if (layout == OneInputChannel)
            inChannels = 1;
        if (layout == NullRightOutput)
            outs[1] = nullptr;
        if (layout == OneOutputChannel)
            outChannels = 1;
        ASSERT_EQ(inst.process(ins, inChannels, outs, outChannels, frames), kResultOk);
        // The left output matches the reference in every layout, so a missing input acts as
        // silence.
        EXPECT_EQ(outL, refL);
        // Left-out outputs keep their 9.0: the module writes nothing there.
        if (layout == NullRightOutput || layout == OneOutputChannel)
            EXPECT_EQ(outR, std::vector<float>(frames, 9.0f));
        else
            EXPECT_EQ(outR, refR);
    }

    // No buffers at all on the input side: silence in, and the block runs.
    Instance bare(module.factory);
    bare.start();
    std::vector<float> outL(frames, 9.0f), outR(frames, 9.0f);
    float* outs[2] = {outL.data(), outR.data()};
    // No input buffers and zero input channels: the block runs on silence and the left output is
    // exactly zero.
    ASSERT_EQ(bare.process(nullptr, 0, outs, 2, frames), kResultOk);
    EXPECT_EQ(outL, zeros);
}

TEST_F(Vst3Module, MetersAreReportedOnlyWhenTheyMoved) {
    Instance inst(module.factory);
    inst.start();
    // Id 13 is the input meter, -90..+12 dB, so normalised (dB + 90) / 102.
    const ParamID inPeak = 13;
    // Silence reads just above -90 dB (the floor 3.16228e-5), reported once.
    ASSERT_EQ(inst.processLevel(0.0f, 256), kResultOk);
    // The floor is -90 dB, which is 0.0 normalised.
    EXPECT_NEAR(inst.reported(inPeak), 0.0, 1e-6);
    ASSERT_EQ(inst.processLevel(0.0f, 256), kResultOk);
    // No queue at all: no parameter, meter or otherwise, is reported when nothing moved.
    EXPECT_EQ(inst.out.getParameterCount(), 0);  // nothing moved

    ASSERT_EQ(inst.processLevel(0.5f, 256), kResultOk);
    // A 0.5 peak is about -6.02 dB, so (-6.02 + 90) / 102 is about 0.823.
    const double expected = (20.0 * std::log10(0.5) + 90.0) / 102.0;
    EXPECT_NEAR(inst.reported(inPeak), expected, 1e-6);
    ASSERT_EQ(inst.processLevel(0.5f, 256), kResultOk);
    EXPECT_EQ(inst.reported(inPeak), -1.0);  // the same peak again: not reported
    ASSERT_EQ(inst.processLevel(0.0f, 256), kResultOk);
    EXPECT_NEAR(inst.reported(inPeak), 0.0, 1e-6);  // back to the floor

    // After a restored state every restored parameter is reported once.
    MemoryStream s(stateOf({"__dpf_parameters_begin__", "low", "80", "bypass", "1", "__dpf_parameters_end__"}));
    ASSERT_EQ(inst.component->setState(&s), kResultOk);
    ASSERT_EQ(inst.processLevel(0.0f, 64), kResultOk);
    // The next block reports each restored parameter once, low as 0.8 normalised.
    EXPECT_NEAR(inst.reported(5), 0.8, 1e-7);
    EXPECT_EQ(inst.reported(12), 1.0);
    // Improve (id 4) was not restored, so it is not reported.
    EXPECT_EQ(inst.reported(4), -1.0);
    ASSERT_EQ(inst.processLevel(0.0f, 64), kResultOk);
    // A second block reports the restored values no more.
    EXPECT_EQ(inst.reported(5), -1.0);
}

TEST_F(Vst3Module, ProcessAllocatesNothing) {
    // The counter sees the module's own allocations (creating objects does).
    testsupport::armAllocationCounter();
    Instance inst(module.factory);
    ASSERT_GT(testsupport::disarmAllocationCounter(), 0u);
    inst.start(512);
    std::vector<float> l(512, 0.3f), r(512, -0.3f), ol(512), orr(512);
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {ol.data(), orr.data()};
    testsupport::armAllocationCounter();
    for (int block = 0; block < 50; ++block) {
        // Each block brings changes: a ramping id 4, output at offsets 0 and 300, and bypass
        // toggling at offset 10. Every third block has a null right input, so those paths are
        // counted too.
        inst.in.add(4, 0, 0.01 * block);
        inst.in.add(11, 0, 0.5);
        inst.in.add(11, 300, 0.7);
        inst.in.add(12, 10, block % 2 == 0 ? 1.0 : 0.0);
        float* missing[2] = {l.data(), nullptr};
        inst.process(block % 3 == 0 ? missing : ins, 2, outs, 2, 512);
    }
    // Fifty 512-frame blocks with those changes and missing channels allocate nothing in the
    // module.
    EXPECT_EQ(testsupport::disarmAllocationCounter(), 0u);
}

TEST_F(Vst3Module, EntriesAreCountedAndTheLastExitEndsTheModule) {
    // The fixture entered once; one more entry and exit keep it working.
    EXPECT_TRUE(module.entry());
    EXPECT_TRUE(module.exit());
    PFactoryInfo fi{};
    EXPECT_EQ(module.factory->getFactoryInfo(&fi), kResultOk);
}

// A module moved somewhere else still offers its classes, processes and saves.
void expectWorkingModule(LoadedModule& module) {
    // Shared by the tests of relocated modules: two classes, a processed block with a meter
    // report, and a default 164-byte state.
    ASSERT_TRUE(module.ok());
    EXPECT_EQ(module.factory->countClasses(), 2);
    Instance inst(module.factory);
    ASSERT_NE(inst.component, nullptr);
    inst.start();
    ASSERT_EQ(inst.processLevel(0.5f, 256), kResultOk);
    // The first block always reports the input meter, so -1 would mean nothing was reported.
    EXPECT_NE(inst.reported(13), -1.0);
    EXPECT_EQ(inst.state().size(), 164u);
}

TEST(Vst3ModuleOutsideBundle, LoadsAndWorksTheSame) {
    // A copy of the module in a plain folder: its bundle path is "error",
    // which nothing of the plug-in reads.
    const std::filesystem::path dir = testsupport::makeScratchDir("qr-vst3");
    // The copy keeps the built module's file name.
    const std::string copy = (dir / std::filesystem::path(QR_VST3_MODULE).filename()).u8string();
    std::filesystem::copy_file(QR_VST3_MODULE, dir / std::filesystem::path(QR_VST3_MODULE).filename());
    {
        LoadedModule loose(copy);
        expectWorkingModule(loose);
        // This exit matches the constructor's entry.
        EXPECT_TRUE(loose.exit());
        // A further exit, with no entry left, answers false.
        EXPECT_FALSE(loose.exit());  // more exits than entries
        // Re-entering balances the destructor's exit, since `fEntered` is still true.
        EXPECT_TRUE(loose.entry());
    }
    std::error_code ec;
    // The error_code overload keeps a failed clean-up from throwing.
    std::filesystem::remove_all(dir, ec);
}

// Bundles in folders whose names lie outside ASCII (and outside the ANSI
// code page of a Western Windows): the module finds its bundle and works.
TEST(Vst3ModuleInForeignFolders, FindsItsBundleAndWorks) {
    namespace fs = std::filesystem;
    // Every folder gets its own bundle under the scratch folder, with the module and a path probe
    // side by side.
    const fs::path scratch = testsupport::makeScratchDir("qr-vst3-names");
    const std::string scratchUtf8 = scratch.u8string();
    // The expected bundle path is built as UTF-8 text, so it can be compared byte for byte with
    // the probe's answer.
    const std::string sep(1, kPathSeparator);
    const fs::path moduleName = fs::path(QR_VST3_MODULE).filename();
    const char* const folders[] = {u8"M\u00fasica", u8"\u041f\u043b\u0430\u0433\u0438\u043d\u044b",
                                   u8"\u97f3\u697d \u00e9t\u00e9"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        const std::string bundleUtf8 = scratchUtf8 + sep + folder + sep + "Quorbel-Rumbelo.vst3";
        // The architecture folder is named after the built module's own parent folder, so the copy
        // sits in the same place inside the bundle layout.
        const fs::path arch = fs::u8path(bundleUtf8) / "Contents" / fs::path(QR_VST3_MODULE).parent_path().filename();
        fs::create_directories(arch);
        // The probe library reports the bundle path it finds from its own location inside the
        // bundle.
        fs::copy_file(QR_PATH_PROBE, arch / fs::path(QR_PATH_PROBE).filename());
        fs::copy_file(QR_VST3_MODULE, arch / moduleName);

        {
            plughost::ModuleLibrary probe;
            std::string error;
            ASSERT_TRUE(probe.open((arch / fs::path(QR_PATH_PROBE).filename()).u8string(), error)) << error;
            auto bundlePath = reinterpret_cast<const char* (*)()>(probe.symbol("qrProbeBundlePath"));
            ASSERT_NE(bundlePath, nullptr);
            // The probe must give the bundle folder exactly, as UTF-8, including the non-ASCII
            // folder name.
            EXPECT_EQ(std::string(bundlePath()), bundleUtf8);
        }
        {
            // The module, loaded from the same folder, must work as it does at its built location.
            LoadedModule moved((arch / moduleName).u8string());
            expectWorkingModule(moved);
        }
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

// Blocks of a two-tone stereo signal through an instance, each block's
// changes given by `changes(block)`; the left output of all blocks.
template <typename Changes>
std::vector<float> renderTones(Instance& inst, int blocks, Changes&& changes) {
    // Each tone is computed from the absolute sample index b * frames + i, so blocks join into one
    // continuous signal. Any two instances given the same number of blocks get identical input.
    // `changes` fills `inst.in` before each block, and the left outputs are appended: 256 floats
    // per block.
    const int32 frames = 256;
    std::vector<float> rendered;
    for (int b = 0; b < blocks; ++b) {
        changes(b, inst.in);
        std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
        for (int32 i = 0; i < frames; ++i) {
            const float t = static_cast<float>(b * frames + i);
            l[static_cast<size_t>(i)] = 0.6f * std::sin(0.004f * t) + 0.2f * std::sin(0.11f * t);
            r[static_cast<size_t>(i)] = 0.5f * std::sin(0.005f * t + 1.0f);
        }
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {ol.data(), orr.data()};
        EXPECT_EQ(inst.process(ins, 2, outs, 2, frames), kResultOk);
        rendered.insert(rendered.end(), ol.begin(), ol.end());
    }
    return rendered;
}

// For renderTones when no block has changes.
void noChanges(int, ParameterChanges&) {}

TEST_F(Vst3Module, AHostProgramChangeSentToBothSidesChangesTheSound) {
    // Program 1 differs from the defaults in improve, low, punch, clean and
    // character: the reference gets those five as ordinary host values.
    Instance changed(module.factory), reference(module.factory), untouched(module.factory);
    for (Instance* i : {&changed, &reference, &untouched})
        i->start();
    const int changeBlock = 4;
    // The controller hears program 1 (0.25 times 4) first; block 4 then sends the same value to
    // the processing side.
    ASSERT_EQ(changed.controller->setParamNormalized(2, 0.25), kResultOk);
    const std::vector<float> a = renderTones(changed, 40, [&](int b, ParameterChanges& in) {
        if (b == changeBlock)
            in.add(2, 0, 0.25);
    });
    // The reference gets the five program-1 values as plain host changes in the same block.
    const std::vector<float> b = renderTones(reference, 40, [&](int block, ParameterChanges& in) {
        if (block != changeBlock)
            return;
        in.add(4, 0, 0.55);
        in.add(5, 0, 0.65);
        in.add(6, 0, 0.20);
        in.add(7, 0, 0.30);
        in.add(9, 0, 0.20);
    });
    const std::vector<float> c = renderTones(untouched, 40, noChanges);
    // Bit-identical: a program load on the processing side glides its values exactly as host
    // changes do.
    EXPECT_EQ(a, b);  // the same values, gliding the same way
    EXPECT_NE(a, c);
    // The controller loaded program 1 too: low is 65 %, that is 0.65.
    EXPECT_NEAR(changed.controller->getParamNormalized(5), 0.65, 1e-7);

    // The saved state holds the program's values under the program it had.
    const std::vector<uint8_t> saved = changed.state();
    EXPECT_EQ(stateValue(saved, "low"), "65");
    // The program entry is still 0, although the values saved are program 1's.
    EXPECT_EQ(stateValue(saved, "__dpf_program__"), "0");
    // Restored, it sounds as the program itself restored.
    Instance restored(module.factory), program1(module.factory);
    // One instance restores the saved values; the other restores only program 1.
    MemoryStream s1(saved), s2(stateOf({"__dpf_program__", "1"}));
    ASSERT_EQ(restored.component->setState(&s1), kResultOk);
    ASSERT_EQ(program1.component->setState(&s2), kResultOk);
    restored.start();
    program1.start();
    // Both were restored before start, and both render the same eight blocks.
    EXPECT_EQ(renderTones(restored, 8, noChanges), renderTones(program1, 8, noChanges));
}

TEST_F(Vst3Module, TheProcessingSideLoadsOnlyAProgramOtherThanItsLast) {
    // Hosts re-send every value, the program's too, after loading a project:
    // the program the processing side loaded or restored last is no change.
    const std::vector<uint8_t> program2Low80 =
        stateOf({"__dpf_program__", "2", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__"});
    const std::vector<uint8_t> program9Low80 =
        stateOf({"__dpf_program__", "9", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__"});
    // Each step is one 32-frame block with one change at sample 0.
    struct Step {
        ParamID id;
        double value;
    };
    struct Case {
        const char* what;
        const std::vector<uint8_t>* restored;
        std::vector<Step> steps;  // one block each
        const char* low;
        const char* program;
    } cases[] = {
        {"the program of a fresh instance", nullptr, {{5, 0.8}, {2, 0.0}}, "80", "0"},
        {"the restored program", &program2Low80, {{2, 0.5}}, "80", "2"},
        {"the program shown for a restored 9", &program9Low80, {{2, 1.0}}, "80", "9"},
        {"another program", &program2Low80, {{2, 0.25}}, "65", "2"},
        {"the same program again", nullptr, {{2, 0.25}, {5, 0.8}, {2, 0.25}}, "80", "0"},
        {"values outside [0, 1]", &program2Low80, {{2, -0.5}, {2, 1.5}, {2, std::nan("")}}, "80", "2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Instance inst(module.factory);
        if (k.restored != nullptr) {
            MemoryStream s(*k.restored);
            ASSERT_EQ(inst.component->setState(&s), kResultOk);
        }
        inst.start();
        for (const Step& step : k.steps) {
            inst.in.add(step.id, 0, step.value);
            ASSERT_EQ(inst.processLevel(0.1f, 32), kResultOk);
        }
        const std::vector<uint8_t> saved = inst.state();
        EXPECT_EQ(stateValue(saved, "low"), k.low);
        EXPECT_EQ(stateValue(saved, "__dpf_program__"), k.program);
    }
}

// What the controller shows (the ten inputs) against what the processing
// side runs: its saved state holds them in index order after the program.
void expectSidesAgree(Instance& inst) {
    const std::vector<std::string> strings = plughost::stateStrings(inst.state());
    ASSERT_GE(strings.size(), 23u);
    for (ParamID i = 0; i < 10; ++i) {
        const ParamID id = i + 3;
        const double shown = inst.controller->normalizedParamToPlain(id, inst.controller->getParamNormalized(id));
        // strtod reads the stored text; the state's numbers are in the "C" conventions, like the
        // value texts.
        const double runs = std::strtod(strings[4 + 2 * i].c_str(), nullptr);
        EXPECT_NEAR(shown, runs, 1e-4) << strings[3 + 2 * i];
    }
}

TEST_F(Vst3Module, BothSidesFollowOneRuleForTheHostsProgramParameter) {
    // The program the host is shown is no change on either side; any other
    // loads on both, whichever side hears of it first.
    const std::vector<uint8_t> program3Low80 =
        stateOf({"__dpf_program__", "3", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__"});
    const std::vector<uint8_t> program9Low80 =
        stateOf({"__dpf_program__", "9", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__"});
    // One host action: 'r' restores both sides, 'e' is the user's edit of
    // low, 'c' and 'p' the program sent to the controller or the processor
    // first, then to the other.
    struct Step {
        char kind;
        double value;                       // the normalised value sent
        const std::vector<uint8_t>* state;  // for 'r'
        double low;                         // then on both sides
        double shownProgram;                // the controller's program parameter
        bool restart;                       // the controller asked the host to re-read its values
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* stored;  // the program entry of the processing side's state at the end
    } cases[] = {
        {"fresh",
         {{'c', 0.0, nullptr, 35, 0.0, false},
          {'p', 0.0, nullptr, 35, 0.0, false},
          {'p', 0.5, nullptr, 25, 0.5, true}},
         "0"},
        {"after edits",
         {{'e', 0.8, nullptr, 80, 0.0, false},
          {'c', 0.0, nullptr, 80, 0.0, false},
          {'c', 0.75, nullptr, 15, 0.75, true},
          {'e', 0.8, nullptr, 80, 0.75, false},
          {'p', 0.75, nullptr, 80, 0.75, false}},
         "0"},
        {"restored program 3",
         {{'r', 0.0, &program3Low80, 80, 0.75, false},
          {'c', 0.75, nullptr, 80, 0.75, false},
          {'p', 0.7, nullptr, 80, 0.75, false},    // 2.8 names program 3 too
          {'c', 0.625, nullptr, 80, 0.75, false},  // 2.5, halves away from zero
          {'p', 0.25, nullptr, 65, 0.25, true}},
         "3"},
        {"restored program 9, shown as the last",
         {{'r', 0.0, &program9Low80, 80, 1.0, false},
          {'p', 1.0, nullptr, 80, 1.0, false},
          {'c', 1.0, nullptr, 80, 1.0, false},
          {'c', 0.0, nullptr, 35, 0.0, true},
          {'p', 1.0, nullptr, 0, 1.0, true}},
         "9"},
        {"the same program twice",
         {{'c', 0.25, nullptr, 65, 0.25, true},
          {'p', 0.25, nullptr, 65, 0.25, false},
          {'e', 0.5, nullptr, 50, 0.25, false},
          {'c', 0.25, nullptr, 50, 0.25, false}},
         "0"},
        {"a restore after a host program change",
         {{'c', 0.5, nullptr, 25, 0.5, true},
          {'r', 0.0, &program3Low80, 80, 0.75, false},
          {'p', 0.5, nullptr, 25, 0.5, true}},
         "3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Instance inst(module.factory);
        inst.start();
        for (size_t s = 0; s < k.steps.size(); ++s) {
            const Step& step = k.steps[s];
            SCOPED_TRACE("step " + std::to_string(s));
            const size_t restarts = inst.handler.restarts.size();
            // The same normalised value goes to each side; 'c' and 'p' differ only in which side
            // hears it first.
            auto toController = [&](ParamID id) {
                EXPECT_EQ(inst.controller->setParamNormalized(id, step.value), kResultOk);
            };
            // One 32-frame block carries the change at sample 0.
            auto toProcessor = [&](ParamID id) {
                inst.in.add(id, 0, step.value);
                ASSERT_EQ(inst.processLevel(0.1f, 32), kResultOk);
            };
            switch (step.kind) {
            case 'r': {
                // Two streams, because the component and the controller each consume their own.
                MemoryStream s1(*step.state), s2(*step.state);
                ASSERT_EQ(inst.component->setState(&s1), kResultOk);
                ASSERT_EQ(inst.controller->setComponentState(&s2), kResultOk);
                break;
            }
            case 'e':
                toController(5);
                toProcessor(5);
                break;
            case 'c':
                toController(2);
                toProcessor(2);
                break;
            case 'p':
                toProcessor(2);
                toController(2);
                break;
            }
            // Only the steps marked `restart` may add exactly one restart request.
            EXPECT_EQ(inst.handler.restarts.size(), restarts + (step.restart ? 1 : 0));
            EXPECT_NEAR(inst.controller->normalizedParamToPlain(5, inst.controller->getParamNormalized(5)), step.low,
                        1e-4);
            // Exact equality: the shown program is always a multiple of 0.25.
            EXPECT_EQ(inst.controller->getParamNormalized(2), step.shownProgram);
            // After every step, what the controller shows must match what the processing side
            // stores.
            expectSidesAgree(inst);
        }
        // The processing side's program entry at the end: loads by the host leave it as restored
        // or as it started.
        EXPECT_EQ(stateValue(inst.state(), "__dpf_program__"), k.stored);
    }
}

TEST_F(Vst3Module, AHostValueAfterANonNumberInTheStateIsNeverDropped) {
    // The cache keeps such texts as read, the plug-in its previous value.
    struct Case {
        // `before` puts a value in place first, so the case starts away from the default.
        const char* before;  // a state value applied first, or null
        const char* symbol;
        const char* text;
        ParamID id;
        double host;
        const char* stored;
    } cases[] = {
        {"1", "bypass", "nan", 12, 0.0, "0"},
        {nullptr, "low", "1e39", 5, 1.0, "100"},  // beyond float: infinity
        {nullptr, "low", "nan", 5, 0.0, "0"},
        {nullptr, "low", "-inf", 5, 0.0, "0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.symbol) + " " + k.text);
        Instance inst(module.factory);
        inst.start();
        // Each non-null text is applied as its own complete state, `before` first.
        for (const char* text : {k.before, k.text}) {
            if (text == nullptr)
                continue;
            MemoryStream s(stateOf({"__dpf_parameters_begin__", k.symbol, text, "__dpf_parameters_end__"}));
            ASSERT_EQ(inst.component->setState(&s), kResultOk);
        }
        // The host value arrives at sample 0 of one 16-frame block, after the states were read.
        inst.in.add(k.id, 0, k.host);
        ASSERT_EQ(inst.processLevel(0.0f, 16), kResultOk);
        EXPECT_EQ(stateValue(inst.state(), k.symbol), k.stored);
    }
}

}  // namespace
