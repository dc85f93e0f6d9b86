// The VST3 module's entries and factory: the module-wide data, the factory
// that publishes and makes the audio-module and edit-controller objects,
// and the exported GetPluginFactory with the platform's module entry and
// exit.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "PluginInstance.hpp"
#include "Vst3Abi.hpp"
#include "Vst3BundlePath.hpp"
#include "Vst3Com.hpp"
#include "Vst3Module.hpp"
#include "Vst3Text.hpp"

#ifndef DISTRHO_PLUGIN_BRAND_ID
#error "DistrhoPluginInfo.h must define DISTRHO_PLUGIN_BRAND_ID"
#endif
#ifndef DISTRHO_PLUGIN_VST3_CATEGORIES
// The sub-category written by getClassInfo2 and getClassInfoUnicode when DistrhoPluginInfo.h sets
// none.
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx"
#endif

using DISTRHO::PluginInstance;
using namespace vst3;
using namespace vst3::wrapper;

// ---------------------------------------------------------------------------
// Module-wide data: the information object and what is read from it once.

ModuleData* vst3::wrapper::gModule = nullptr;

namespace {

// The number of module entries not yet matched by an exit; the last exit that brings it back to
// zero frees the module data.
int gEntryCount = 0;

// Makes the module data when it does not exist yet; false when that failed.
bool ensureModuleData() noexcept {
    // A later call, from an entry or from GetPluginFactory, keeps the data already made.
    if (gModule != nullptr)
        return true;
    try {
        // Held in a unique_ptr and given to gModule only at the end, so a throw in any step frees
        // the partial data and leaves gModule null.
        std::unique_ptr<ModuleData> data(new ModuleData);
        data->bundlePath = bundlePathFromModulePath(currentModulePath(), kPathSeparator);
        data->info.reset(new PluginInstance);
        // Both class IDs share the words for the unique id and the brand and differ only in their
        // second word. The processor and controller IDs therefore differ from each other and stay
        // the same from load to load.
        const uint32 uid = static_cast<uint32>(data->info->getUniqueId());
        const uint32 brand = static_cast<uint32>(DISTRHO_PLUGIN_BRAND_ID);
        const uint32 dpf = d_cconst('D', 'P', 'F', ' ');
        data->processorCid = makeClassId(dpf, d_cconst('c', 'l', 'a', 's'), uid, brand);
        data->controllerCid = makeClassId(dpf, d_cconst('c', 't', 'r', 'l'), uid, brand);
        const uint32 v = data->info->getVersion();
        // The version is read as three bytes: 0x010203 gives "1.2.3", and bits above 23 are
        // dropped.
        std::snprintf(data->version, sizeof(data->version), "%d.%d.%d", static_cast<int>((v >> 16) & 0xFF),
                      static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
        gModule = data.release();
        return true;
    } catch (...) {
        return false;
    }
}

void releaseModuleData() noexcept {
    // gModule is nulled after the delete so that later factory calls answer kNotInitialized.
    delete gModule;
    gModule = nullptr;
}

// ---------------------------------------------------------------------------
// The factory: one static object, counted but never deleted.

constexpr const char* kSdkVersionText = "VST 3.7.4";

// The factory lives in static storage, so its count is only reported; release never deletes it.
class Factory final : public Implements<IPluginFactory3> {
public:
    uint32 PLUGIN_API addRef() override { return fRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 PLUGIN_API release() override {
        uint32 refs = fRefs.load(std::memory_order_relaxed);
        // The compare-exchange loop stops at zero, so an extra release leaves the count at 0
        // instead of wrapping to 4294967295.
        while (refs > 0 && !fRefs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel))
            ;
        return refs > 0 ? refs - 1 : 0;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr)
            return kInvalidArgument;
        if (gModule == nullptr)
            return kNotInitialized;
        try {
            // Zeroing first leaves every byte after each copied text at zero.
            std::memset(info, 0, sizeof(*info));
            copyText(info->vendor, sizeof(info->vendor), gModule->info->getMaker());
            copyText(info->url, sizeof(info->url), gModule->info->getHomePage());
            copyText(info->email, sizeof(info->email), "");
            info->flags = kUnicodeFactoryFlag;
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }
    // Index 0 is the processor and 1 the controller, as classId and category map them.
    int32 PLUGIN_API countClasses() override { return 2; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        return describeClass(index, info,
                             [](PClassInfo& c) { copyText(c.name, sizeof(c.name), gModule->info->getName()); });
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        // *obj is already null here, so every failure returns without an object.
        if (gModule == nullptr)
            return kNotInitialized;
        try {
            FUnknown* object = nullptr;
            if (sameTuid(cid, gModule->processorCid))
                object = newComponent();
            else if (sameTuid(cid, gModule->controllerCid))
                object = newController();
            else
                return kNoInterface;
            // The new object carries one reference; queryInterface adds the caller's on success,
            // and the release drops the maker's, so the caller ends with only what queryInterface
            // gave.
            const tresult r = object->queryInterface(iid, obj);
            object->release();
            return r;
        } catch (const std::bad_alloc&) {
            // Only std::bad_alloc maps to kOutOfMemory; every other throw becomes kInternalError.
            return kOutOfMemory;
        } catch (...) {
            return kInternalError;
        }
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        return describeClass(index, info, [](PClassInfo2& c) {
            copyText(c.name, sizeof(c.name), gModule->info->getName());
            c.classFlags = kDistributable;
            copyText(c.subCategories, sizeof(c.subCategories), DISTRHO_PLUGIN_VST3_CATEGORIES);
            copyText(c.vendor, sizeof(c.vendor), gModule->info->getMaker());
            copyText(c.version, sizeof(c.version), gModule->version);
            copyText(c.sdkVersion, sizeof(c.sdkVersion), kSdkVersionText);
        });
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        return describeClass(index, info, [](PClassInfoW& c) {
            // copyText16 counts its capacity in char16_t units, so it is given 64 rather than the
            // field's size in bytes.
            copyText16(c.name, 64, gModule->info->getName());
            c.classFlags = kDistributable;
            copyText(c.subCategories, sizeof(c.subCategories), DISTRHO_PLUGIN_VST3_CATEGORIES);
            copyText16(c.vendor, 64, gModule->info->getMaker());
            copyText16(c.version, 64, gModule->version);
            copyText16(c.sdkVersion, 64, kSdkVersionText);
        });
    }
    // The host context is accepted and not kept.
    tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

private:
    static const Tuid16& classId(int32 index) noexcept {
        // Callers have already limited index to 0 or 1, so every index other than 0 here means the
        // controller.
        return index == 0 ? gModule->processorCid : gModule->controllerCid;
    }
    static const char* category(int32 index) noexcept {
        return index == 0 ? "Audio Module Class" : "Component Controller Class";
    }

    // One class's information in any of the three layouts: the checks and
    // the fields they all have, then `fill` writes the rest.
    template <typename Info, typename Fill>
    static tresult describeClass(int32 index, Info* info, Fill fill) noexcept {
        // Only indices 0 and 1 exist, matching countClasses; negative indices are rejected too.
        if (info == nullptr || (index != 0 && index != 1))
            return kInvalidArgument;
        if (gModule == nullptr)
            return kNotInitialized;
        try {
            std::memset(info, 0, sizeof(*info));
            std::memcpy(info->cid, classId(index).bytes, 16);
            info->cardinality = kManyInstances;
            copyText(info->category, sizeof(info->category), category(index));
            // fill runs inside the try, so a throw from the information object's getters becomes
            // kInternalError instead of leaving this noexcept function.
            fill(*info);
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }

    // Starts at 0 and gains one on each GetPluginFactory call.
    std::atomic<uint32> fRefs{0};
};

Factory gFactory;

// Module entry and exit, counted: only the first entry and the last exit do
// their work.
bool moduleEntry() noexcept {
    // Post-increment: only the call that finds zero goes on to make the data; nested entries just
    // count.
    if (gEntryCount++ > 0)
        return true;
    if (ensureModuleData())
        return true;
    // On failure the count goes back to zero, so the next entry tries again and no exit is
    // expected for this one.
    gEntryCount = 0;
    return false;
}

bool moduleExit() noexcept {
    // An exit without a matching entry returns false and leaves the count at zero.
    if (gEntryCount <= 0)
        return false;
    // Also frees data that GetPluginFactory made before the first entry.
    if (--gEntryCount == 0)
        releaseModuleData();
    return true;
}

}  // namespace

#if QR_VST3_WINDOWS
#define QR_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define QR_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Each call adds one reference to the static factory; null is returned only when making the module
// data failed.
QR_VST3_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory() {
    // A host that skips the module entry still gets working answers.
    if (!ensureModuleData())
        return nullptr;
    gFactory.addRef();
    return &gFactory;
}

#if QR_VST3_WINDOWS
// On Windows the entry and exit are exported as InitDll and ExitDll; elsewhere they are
// ModuleEntry, whose argument is ignored, and ModuleExit.
QR_VST3_EXPORT bool InitDll() { return moduleEntry(); }
QR_VST3_EXPORT bool ExitDll() { return moduleExit(); }
#else
QR_VST3_EXPORT bool ModuleEntry(void*) { return moduleEntry(); }
QR_VST3_EXPORT bool ModuleExit() { return moduleExit(); }
#endif
