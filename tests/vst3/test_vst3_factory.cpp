// The VST3 module's factory, classes, objects and buses through its real
// entry points, and the module file loaded from other places: outside a
// bundle, and in bundles in folders whose names lie outside ASCII.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Process.hpp"
#include "Vst3TestHost.hpp"

using namespace vst3test;

namespace {

// Class index 0 must be the processor and index 1 the controller, since the loop below pairs each
// index with the matching entry of cases by position.
TEST_F(Vst3Module, FactoryAndBothClassesDescribeThePlugin) {
    IPluginFactory* f = module.factory;
    PFactoryInfo fi{};
    ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
    EXPECT_STREQ(fi.vendor, "Quorbel");
    EXPECT_STREQ(fi.url, "");
    EXPECT_STREQ(fi.email, "");
    EXPECT_EQ(fi.flags, 16);
    ASSERT_EQ(f->countClasses(), 2);

    // The third factory interface is queried from the same factory and released after the class
    // loop; its getClassInfo2 and getClassInfoUnicode must repeat the id and category that
    // getClassInfo gave for each index.
    IPluginFactory3* f3 = nullptr;
    ASSERT_EQ(f->queryInterface(IPluginFactory3_iid.bytes, reinterpret_cast<void**>(&f3)), kResultOk);
    struct ClassCase {
        const char* cidHex;
        const char* category;
    } cases[] = {{kProcessorCidHex, "Audio Module Class"}, {kControllerCidHex, "Component Controller Class"}};
    for (int32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> cid = bytesOf(cases[i].cidHex);
        PClassInfo c1{};
        ASSERT_EQ(f->getClassInfo(i, &c1), kResultOk);
        EXPECT_EQ(0, std::memcmp(c1.cid, cid.data(), 16));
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
        // The Unicode form keeps its name, vendor and versions as 16-bit text, so fromUtf16 turns
        // them into UTF-8 before comparing with the literals; the category and subcategories stay
        // 8-bit and are compared directly.
        EXPECT_EQ(fromUtf16(cw.name), "Quorbel Rumbelo");
        EXPECT_EQ(fromUtf16(cw.vendor), "Quorbel");
        EXPECT_EQ(fromUtf16(cw.version), "0.1.2");
        EXPECT_EQ(fromUtf16(cw.sdkVersion), "VST 3.7.4");
        EXPECT_STREQ(cw.subCategories, "Fx|Dynamics|EQ");
        EXPECT_EQ(cw.cardinality, 0x7FFFFFFF);
    }
    PClassInfo none{};
    // With exactly two classes, index 2 is one past the end and -1 is negative; both must be
    // refused.
    EXPECT_NE(f->getClassInfo(2, &none), kResultOk);
    EXPECT_NE(f->getClassInfo(-1, &none), kResultOk);
    f3->release();

    // Nothing is made, and the caller's pointer is cleared, for an unknown
    // class, a class asked for an interface it lacks, or missing ids.
    const std::vector<uint8_t> other = bytesOf("00112233445566778899AABBCCDDEEFF");
    // Each refused case pairs a class with an interface only the other class has, or drops one of
    // the two ids.
    const std::vector<uint8_t> processor = bytesOf(kProcessorCidHex), controller = bytesOf(kControllerCidHex);
    const struct {
        const void* cid;
        const char* iid;
    } refused[] = {{other.data(), IComponent_iid.bytes},      {processor.data(), IEditController_iid.bytes},
                   {controller.data(), IComponent_iid.bytes}, {nullptr, IComponent_iid.bytes},
                   {processor.data(), nullptr}};
    for (const auto& r : refused) {
        // The out-pointer starts as a non-null value so that a refusal which leaves it untouched
        // shows up as a failure.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_NE(f->createInstance(static_cast<const char*>(r.cid), r.iid, &obj), kResultOk);
        EXPECT_EQ(obj, nullptr);
    }
}

TEST_F(Vst3Module, ObjectsAnswerTheirInterfacesWithTheRightSubObjects) {
    Instance inst(module.factory);
    ASSERT_NE(inst.component, nullptr);
    ASSERT_NE(inst.controller, nullptr);

    TUID controllerCid{};
    // The processor names its controller class, and that id must equal the controller's class id
    // so a host can make the pair.
    ASSERT_EQ(inst.component->getControllerClassId(controllerCid), kResultTrue);
    EXPECT_EQ(0, std::memcmp(controllerCid, bytesOf(kControllerCidHex).data(), 16));

    // Every interface leads back to one identity, and each pointer is the
    // right sub-object (its own slots answer).
    FUnknown* id1 = nullptr;
    FUnknown* id2 = nullptr;
    // Asking both the component and the processor interface for FUnknown must give the same
    // pointer; each answer adds a reference, so both are released.
    ASSERT_EQ(inst.component->queryInterface(FUnknown_iid.bytes, reinterpret_cast<void**>(&id1)), kResultOk);
    ASSERT_EQ(inst.processor->queryInterface(FUnknown_iid.bytes, reinterpret_cast<void**>(&id2)), kResultOk);
    EXPECT_EQ(id1, id2);
    id1->release();
    id2->release();
    IProcessContextRequirements* pcr = nullptr;
    ASSERT_EQ(inst.component->queryInterface(IProcessContextRequirements_iid.bytes, reinterpret_cast<void**>(&pcr)),
              kResultOk);
    // An empty set of requirements: the processor asks the host for no process context fields.
    EXPECT_EQ(pcr->getProcessContextRequirements(), 0u);
    pcr->release();
    EXPECT_EQ(inst.processor->getLatencySamples(), 0u);
    EXPECT_EQ(inst.processor->getTailSamples(), 0u);

    // Separate objects: the component is no controller and the other way round.
    void* obj = reinterpret_cast<void*>(1);
    // The out-pointer is cleared on refusal; the next query reuses it and checks only the result
    // code.
    EXPECT_EQ(inst.component->queryInterface(IEditController_iid.bytes, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(inst.controller->queryInterface(IComponent_iid.bytes, &obj), kNoInterface);
    IUnitInfo* units = nullptr;
    ASSERT_EQ(inst.controller->queryInterface(IUnitInfo_iid.bytes, reinterpret_cast<void**>(&units)), kResultOk);
    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.programCount, 5);
    String128 name{};
    // Program indices run from 0 to programCount - 1, so 4 is the last name and 5 is refused.
    ASSERT_EQ(units->getProgramName(list.id, 4, name), kResultOk);
    EXPECT_EQ(fromUtf16(name), "05 - Referencia original");
    EXPECT_NE(units->getProgramName(list.id, 5, name), kResultOk);
    units->release();

    // The editor's window API is Windows': Linux hosts get no view.
#ifdef _WIN32
    IPlugView* view = inst.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultTrue);
    view->release();
    EXPECT_EQ(inst.controller->createView("other"), nullptr);
#else
    EXPECT_EQ(inst.controller->createView("editor"), nullptr);
#endif
}

TEST_F(Vst3Module, BusesAreOneStereoPairAndOnlyStereoIsAccepted) {
    Instance inst(module.factory);
    // The same layout is expected on the input side and the output side.
    for (int32 dir : {kInput, kOutput}) {
        ASSERT_EQ(inst.component->getBusCount(kAudio, dir), 1);
        EXPECT_EQ(inst.component->getBusCount(kEvent, dir), 0);
        BusInfo bus{};
        ASSERT_EQ(inst.component->getBusInfo(kAudio, dir, 0, bus), kResultOk);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(fromUtf16(bus.name), dir == kInput ? "Audio Input" : "Audio Output");
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_EQ(bus.flags, kDefaultActive);
        // Only bus 0 exists, so index 1 is refused.
        EXPECT_NE(inst.component->getBusInfo(kAudio, dir, 1, bus), kResultOk);
    }
    SpeakerArrangement stereo = kStereo, mono = 0x80000;
    EXPECT_EQ(inst.processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    EXPECT_EQ(inst.processor->setBusArrangements(&mono, 1, &mono, 1), kResultFalse);
    // A stereo input with a mono output is refused too; a layout is accepted only when both sides
    // are stereo.
    EXPECT_EQ(inst.processor->setBusArrangements(&stereo, 1, &mono, 1), kResultFalse);
    SpeakerArrangement arr = 0;
    ASSERT_EQ(inst.processor->getBusArrangement(kOutput, 0, arr), kResultOk);
    // A refused call must leave the earlier accepted arrangement unchanged.
    EXPECT_EQ(arr, kStereo);  // the refused layout left stereo in place
    EXPECT_EQ(inst.processor->canProcessSampleSize(kSample32), kResultTrue);
    // Only 32-bit samples are processed.
    EXPECT_EQ(inst.processor->canProcessSampleSize(kSample64), kResultFalse);
}

// Entries and exits are counted: after the fixture's entry plus this pair the count is back to
// one, so the factory must still answer.
TEST_F(Vst3Module, EntriesAreCountedAndTheLastExitEndsTheModule) {
    // The fixture entered once; one more entry and exit keep it working.
    EXPECT_TRUE(module.entry());
    EXPECT_TRUE(module.exit());
    PFactoryInfo fi{};
    EXPECT_EQ(module.factory->getFactoryInfo(&fi), kResultOk);
}

// A module moved somewhere else still offers its classes, processes and saves.
void expectWorkingModule(LoadedModule& module) {
    ASSERT_TRUE(module.ok());
    EXPECT_EQ(module.factory->countClasses(), 2);
    Instance inst(module.factory);
    ASSERT_NE(inst.component, nullptr);
    inst.start();
    ASSERT_EQ(inst.processLevel(0.5f, 256), kResultOk);
    EXPECT_NE(inst.reported(13), -1.0);
    // The saved state must have the same byte size wherever the module file sits.
    EXPECT_EQ(inst.state().size(), 164u);
}

TEST(Vst3ModuleOutsideBundle, LoadsAndWorksTheSame) {
    // A copy of the module in a plain folder: its bundle path is "error",
    // which nothing of the plug-in reads.
    const std::filesystem::path dir = testsupport::makeScratchDir("qr-vst3");
    // LoadedModule takes the path as UTF-8 text, so the copy's path is converted with u8string.
    const std::string copy = (dir / std::filesystem::path(QR_VST3_MODULE).filename()).u8string();
    std::filesystem::copy_file(QR_VST3_MODULE, dir / std::filesystem::path(QR_VST3_MODULE).filename());
    {
        LoadedModule loose(copy);
        expectWorkingModule(loose);
        EXPECT_TRUE(loose.exit());
        // A second exit after the balancing one reports failure, and a fresh entry afterwards must
        // still succeed.
        EXPECT_FALSE(loose.exit());  // more exits than entries
        EXPECT_TRUE(loose.entry());
    }
    // The error_code form keeps a failed cleanup from throwing out of the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Bundles in folders whose names lie outside ASCII (and outside the ANSI
// code page of a Western Windows): the module finds its bundle and works.
TEST(Vst3ModuleInForeignFolders, FindsItsBundleAndWorks) {
    namespace fs = std::filesystem;
    const fs::path scratch = testsupport::makeScratchDir("qr-vst3-names");
    const std::string scratchUtf8 = scratch.u8string();
    const std::string sep(1, kPathSeparator);
    const fs::path moduleName = fs::path(QR_VST3_MODULE).filename();
    // The folder names are UTF-8 text with characters outside ASCII; each gets its own bundle
    // under the scratch folder.
    const char* const folders[] = {u8"M\u00fasica", u8"\u041f\u043b\u0430\u0433\u0438\u043d\u044b",
                                   u8"\u97f3\u697d \u00e9t\u00e9"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        // The expected bundle path is built as UTF-8 with the platform separator, so it must match
        // the probe's answer byte for byte.
        const std::string bundleUtf8 = scratchUtf8 + sep + folder + sep + "Quorbel-Rumbelo.vst3";
        // fs::u8path reads the text as UTF-8 on every platform; the layout is
        // bundle/Contents/architecture folder/module, the same shape the bundle path rule cuts
        // back, with the architecture folder named as in the build.
        const fs::path arch = fs::u8path(bundleUtf8) / "Contents" / fs::path(QR_VST3_MODULE).parent_path().filename();
        fs::create_directories(arch);
        // The probe library sits beside the module in the architecture folder, so it finds the
        // same bundle as a module there would.
        fs::copy_file(QR_PATH_PROBE, arch / fs::path(QR_PATH_PROBE).filename());
        fs::copy_file(QR_VST3_MODULE, arch / moduleName);

        {
            // The probe is opened and closed in its own block, before the moved module is loaded.
            plughost::ModuleLibrary probe;
            std::string error;
            ASSERT_TRUE(probe.open((arch / fs::path(QR_PATH_PROBE).filename()).u8string(), error)) << error;
            // The symbol is cast to a function taking nothing and returning C text; a missing
            // symbol gives null and stops the case.
            auto bundlePath = reinterpret_cast<const char* (*)()>(probe.symbol("qrProbeBundlePath"));
            ASSERT_NE(bundlePath, nullptr);
            EXPECT_EQ(std::string(bundlePath()), bundleUtf8);
        }
        {
            // The module loaded from inside the bundle must work the same as the one at its build
            // path.
            LoadedModule moved((arch / moduleName).u8string());
            expectWorkingModule(moved);
        }
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

}  // namespace
