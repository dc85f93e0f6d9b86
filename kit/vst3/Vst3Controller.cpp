// The VST3 module's edit-controller object: the parameters as the host
// sees them, their value texts, the program parameter and program list on
// the controller's side, the component's state, and the editor's view,
// mapped onto the kit's PluginInstance.
#include <cmath>
#include <cstring>
#include <memory>

#include "ParameterText.hpp"
#include "PlatformWindowFactory.hpp"
#include "PluginInstance.hpp"
#include "State.hpp"
#include "UIBridge.hpp"
#include "Vst3Abi.hpp"
#include "Vst3Com.hpp"
#include "Vst3Module.hpp"
#include "Vst3StateStream.hpp"
#include "Vst3Text.hpp"
#include "Vst3View.hpp"

using DISTRHO::PluginInstance;
using namespace vst3;
using namespace vst3::wrapper;

namespace {

// Keeps its own PluginInstance, separate from the component's. Values reach it only through
// setComponentState and the host's parameter calls. The editor view holds it alive through
// editorSideAddRef and editorSideRelease.
class Controller final : public RefCounted<Controller, IEditController, ConnectionPoint, IUnitInfo>,
                         private DISTRHO::StateReadListener,
                         private Vst3EditorSide {
public:
    Controller() : fInstance(new PluginInstance) {}

    // A view on this controller's editor; its window comes when the host attaches it.
    IPlugView* makeEditorView() noexcept { return newVst3EditorView(*this); }

    // FUnknown: the unit information only for a plug-in with programs.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        // Without programs, IUnitInfo is refused, so the host sees no program list. A null obj
        // goes on to the base, which returns kInvalidArgument.
        if (obj != nullptr && !hasPrograms() && sameTuid(iid, IUnitInfo_iid)) {
            *obj = nullptr;
            return kNoInterface;
        }
        return RefCounted::queryInterface(iid, obj);
    }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override { return fHostContext.initialize(context); }
    // The destructor runs this too, and setHeld on slots that are already null releases nothing,
    // so a second terminate does no harm.
    tresult PLUGIN_API terminate() override {
        setHeld(fHandler, static_cast<IComponentHandler*>(nullptr));
        dropPeer();
        fHostContext.drop();
        return kResultOk;
    }

    // IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) override {
        try {
            DISTRHO::StateReadPolicy policy;
            // Parameters are marked for the editor only while one is attached. After a complete
            // read, every input's cached value is also pushed to it.
            policy.markForEditor = editorConnected();
            bool complete = false;
            const tresult r = readStateFromStream(*fInstance, state, policy, this, complete);
            if (complete && editorConnected())
                sendInputsToEditor();
            return r;
        } catch (...) {
            return kInternalError;
        }
    }
    // The controller saves nothing of its own; all of its values come from the component's state.
    tresult PLUGIN_API setState(IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getState(IBStream*) override { return kNotImplemented; }

    int32 PLUGIN_API getParameterCount() override {
        // The program parameter adds one entry at index 0, which shifts the plug-in's indices by
        // one. For example, 3 parameters with programs give 4, and index 1 is plug-in parameter 0.
        return static_cast<int32>(fInstance->getParameterCount()) + (hasPrograms() ? 1 : 0);
    }
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override {
        if (paramIndex < 0 || paramIndex >= getParameterCount())
            return kInvalidArgument;
        std::memset(&info, 0, sizeof(info));
        info.unitId = kRootUnitId;
        if (hasPrograms()) {
            if (paramIndex == 0) {
                info.id = kProgramParamId;
                copyText16(info.title, 128, "Current Program");
                copyText16(info.shortTitle, 128, "Program");
                // A list with N entries has N - 1 steps. With 5 programs there are 4 steps, at
                // normalised values 0, 0.25, 0.5, 0.75 and 1.
                info.stepCount = static_cast<int32>(fInstance->getProgramCount()) - 1;
                info.defaultNormalizedValue = 0.0;
                info.flags = kCanAutomate | kIsList | kIsHidden | kIsProgramChange;
                return kResultOk;
            }
            --paramIndex;
        }
        const uint32 index = static_cast<uint32>(paramIndex);
        const DISTRHO::Parameter& p = fInstance->getParameter(index);
        // Ids are the index plus kFirstPluginParamId, with or without the program parameter, so a
        // parameter's id does not depend on whether programs exist.
        info.id = index + kFirstPluginParamId;
        copyText16(info.title, 128, p.name.buffer());
        copyText16(info.units, 128, p.unit.buffer());
        info.defaultNormalizedValue = fInstance->plainToNormalised(index, p.ranges.def);
        if (fInstance->isParameterOutput(index)) {
            info.flags = kIsReadOnly;
            info.stepCount = 0;
        } else {
            info.flags = kCanAutomate;
            if (p.designation == DISTRHO::kParameterDesignationBypass)
                info.flags |= kIsBypass;
            // Boolean inputs get one step (off and on); every other input stays continuous, with 0
            // steps.
            info.stepCount = (p.hints & DISTRHO::kParameterIsBoolean) != 0 ? 1 : 0;
        }
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) override {
        if (string == nullptr)
            return kInvalidArgument;
        if (isProgramId(id)) {
            copyText16(string, 128, fInstance->getProgramName(programFromNormalised(valueNormalized)));
            return kResultOk;
        }
        uint32 index;
        if (!pluginIndex(id, index))
            return kInvalidArgument;
        // The host shows the unit from the parameter's information.
        char text[128];
        const float plain = fInstance->normalisedToPlain(index, valueNormalized);
        // The value is formatted without a unit, as the comment above says the host adds it.
        if (!DISTRHO::formatParameterValue(text, sizeof(text), static_cast<double>(plain), nullptr))
            return kResultFalse;
        copyText16(string, 128, text);
        return kResultOk;
    }
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override {
        if (string == nullptr)
            return kInvalidArgument;
        char text[129];
        copyText8(text, sizeof(text), string);
        if (isProgramId(id)) {
            const uint32 count = fInstance->getProgramCount();
            for (uint32 p = 0; p < count; ++p) {
                if (std::strcmp(text, fInstance->getProgramName(p)) == 0) {
                    // The first program whose name matches exactly wins. For example, with 5
                    // programs the third (p = 2) gives 2 / 4 = 0.5.
                    valueNormalized = count > 1 ? static_cast<double>(p) / (count - 1) : 0.0;
                    return kResultOk;
                }
            }
            return kResultFalse;
        }
        uint32 index;
        if (!pluginIndex(id, index))
            return kInvalidArgument;
        double plain = 0.0;
        if (!DISTRHO::parseParameterText(text, plain))
            return kResultFalse;
        valueNormalized = fInstance->plainToNormalised(index, plain);
        return kResultOk;
    }
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override {
        if (isProgramId(id))
            return programFromNormalised(valueNormalized);
        uint32 index;
        return pluginIndex(id, index) ? fInstance->normalisedToPlain(index, valueNormalized) : 0.0;
    }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) override {
        if (isProgramId(id)) {
            const uint32 count = fInstance->getProgramCount();
            // Zero, negative and NaN plain values give 0, because !(plainValue > 0.0) catches NaN.
            // With 5 programs, plain 2 gives 0.5, and plain 7 gives 1.75, which is clamped to 1.
            if (count <= 1 || !(plainValue > 0.0))
                return 0.0;
            const double n = plainValue / (count - 1);
            return n < 1.0 ? n : 1.0;
        }
        uint32 index;
        return pluginIndex(id, index) ? fInstance->plainToNormalised(index, plainValue) : 0.0;
    }
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override {
        if (isProgramId(id)) {
            const uint32 count = fInstance->getProgramCount();
            if (count <= 1)
                return 0.0;
            // The shown program's index is spread over 0 to 1 by dividing it by count - 1.
            return static_cast<double>(shownProgram(count, fInstance->getCurrentProgram())) / (count - 1);
        }
        uint32 index;
        return pluginIndex(id, index) ? fInstance->plainToNormalised(index, fInstance->getCachedValue(index)) : 0.0;
    }
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override {
        if (isProgramId(id))
            return setProgramNormalised(value);
        uint32 index;
        // NaN is refused here; the instance's setter decides how other values outside 0 to 1 are
        // handled.
        if (!pluginIndex(id, index) || std::isnan(value))
            return kInvalidArgument;
        // Outputs take the host's value straight into the cache. Inputs are marked for the editor
        // only when setParameterNormalised reports a change.
        if (fInstance->isParameterOutput(index)) {
            // Meters reach the controller from the host this way.
            fInstance->setCachedValue(index, fInstance->normalisedToPlain(index, value));
            fInstance->markForEditor(index);
        } else if (fInstance->setParameterNormalised(index, value)) {
            fInstance->markForEditor(index);
        }
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override {
        // The handler is held with a reference until it is replaced or until terminate releases
        // it.
        setHeld(fHandler, handler);
        return kResultOk;
    }
    IPlugView* PLUGIN_API createView(FIDString name) override {
        // The editor offers only the Windows window API: a build that cannot
        // make such windows (Linux) has no editor for its hosts.
        if (name == nullptr || std::strcmp(name, "editor") != 0 || !KitPlatform::hasBuiltinWindowApi("win32"))
            return nullptr;
        return makeEditorView();
    }

    // IUnitInfo: one root unit holding the one program list of the program
    // parameter.
    int32 PLUGIN_API getUnitCount() override { return 1; }
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) override {
        if (unitIndex != 0)
            return kInvalidArgument;
        std::memset(&info, 0, sizeof(info));
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        copyText16(info.name, 128, fInstance->getName());
        // The root unit points at the program list only when programs exist, which matches
        // getProgramListCount.
        info.programListId = hasPrograms() ? kProgramListId : kNoProgramListId;
        return kResultOk;
    }
    int32 PLUGIN_API getProgramListCount() override { return hasPrograms() ? 1 : 0; }
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) override {
        if (listIndex != 0 || !hasPrograms())
            return kInvalidArgument;
        std::memset(&info, 0, sizeof(info));
        info.id = kProgramListId;
        copyText16(info.name, 128, "Programas");
        info.programCount = static_cast<int32>(fInstance->getProgramCount());
        return kResultOk;
    }
    tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, TChar* name) override {
        // The index is checked for being negative before it is cast to unsigned, so -1 cannot wrap
        // into a large valid-looking index.
        if (listId != kProgramListId || name == nullptr || programIndex < 0 ||
            static_cast<uint32>(programIndex) >= fInstance->getProgramCount())
            return kInvalidArgument;
        copyText16(name, 128, fInstance->getProgramName(static_cast<uint32>(programIndex)));
        return kResultOk;
    }
    // No program carries extra attributes or pitch names, so these three queries always answer
    // false.
    tresult PLUGIN_API getProgramInfo(ProgramListID, int32, CString, TChar*) override { return kResultFalse; }
    tresult PLUGIN_API hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult PLUGIN_API getProgramPitchName(ProgramListID, int32, int16, TChar*) override { return kResultFalse; }
    UnitID PLUGIN_API getSelectedUnit() override { return kRootUnitId; }
    tresult PLUGIN_API selectUnit(UnitID unitId) override {
        return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
    }
    // Every bus, whatever its type or index, belongs to the single root unit.
    tresult PLUGIN_API getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) override {
        unitId = kRootUnitId;
        return kResultOk;
    }
    tresult PLUGIN_API setUnitProgramData(int32, int32, IBStream*) override { return kNotImplemented; }

private:
    friend RefCounted;
    static constexpr ProgramListID kProgramListId = 0;

    ~Controller() { terminate(); }

    bool hasPrograms() const noexcept { return fInstance->getProgramCount() > 0; }
    bool isProgramId(ParamID id) const noexcept { return id == kProgramParamId && hasPrograms(); }
    // The first test keeps the subtraction from wrapping below zero. Ids past the last parameter
    // are rejected by isParameterIndex.
    bool pluginIndex(ParamID id, uint32& index) const noexcept {
        if (id < kFirstPluginParamId || !fInstance->isParameterIndex(id - kFirstPluginParamId))
            return false;
        index = id - kFirstPluginParamId;
        return true;
    }
    // The program that a value text names: integer part of (count - 1) n + 0.5.
    uint32 programFromNormalised(double n) const noexcept {
        const uint32 count = fInstance->getProgramCount();
        // No programs, or n at or below 0 (NaN included), gives program 0.
        if (count == 0 || !(n > 0.0))
            return 0;
        // For example, with 5 programs and n = 0.6: floor(2.4 + 0.5) = 2. With n = 1.2: floor(5.3)
        // = 5, which is clamped to 4.
        const double p = std::floor(n * (count - 1) + 0.5);
        return p >= count - 1 ? count - 1 : static_cast<uint32>(p);
    }

    // The shown program is a valid value that changes nothing: no load, no
    // mark for the editor, no restart.
    tresult setProgramNormalised(double n) noexcept {
        // Written this way so that NaN fails the test along with values outside 0 to 1.
        if (!(n >= 0.0 && n <= 1.0))
            return kInvalidArgument;
        uint32 program = 0;
        if (!namesAnotherProgram(fInstance->getProgramCount(), fInstance->getCurrentProgram(), n, program))
            return kResultOk;
        // The current program is set before loading, so that getParamNormalized and the saved
        // state see the new number. The cache is then refreshed, so that every value the host
        // reads back is the program's.
        fInstance->setCurrentProgram(program);
        fInstance->loadProgram(program);
        fInstance->refreshCacheFromPlugin();
        fInstance->markProgramForEditor();
        if (fHandler != nullptr)
            fHandler->restartComponent(kParamValuesChanged);
        return kResultOk;
    }

    // The open editor, through its view.
    bool editorConnected() const noexcept { return fEditor != nullptr; }
    // Only inputs are sent; outputs reach the editor through setParamNormalized's marks.
    void sendInputsToEditor() noexcept {
        const uint32 count = fInstance->getParameterCount();
        for (uint32 i = 0; i < count; ++i)
            if (fInstance->isParameterInput(i))
                fEditor->reportParameterChanged(i, fInstance->getCachedValue(i));
    }
    // Called while a state is being read, when its program entry is found; the program is passed
    // on to an open editor.
    void programEntryRead(uint32 program) override {
        if (fEditor != nullptr)
            fEditor->reportProgramLoaded(program);
    }

    // Vst3EditorSide
    PluginInstance& editorInstance() noexcept override { return *fInstance; }
    // The editor sends its edits through the host's handler, which stays null until
    // setComponentHandler.
    IComponentHandler* editorHandler() noexcept override { return fHandler; }
    void editorChanged(DISTRHO::UIBridge* bridge) noexcept override { fEditor = bridge; }
    // These forward to the controller's own count, so whatever holds the editor side keeps the
    // controller alive.
    void editorSideAddRef() noexcept override { addRef(); }
    void editorSideRelease() noexcept override { release(); }

    std::unique_ptr<PluginInstance> fInstance;
    HostContext fHostContext;
    IComponentHandler* fHandler = nullptr;
    // Not owned: editorChanged sets it when an editor opens and clears it when the editor goes.
    DISTRHO::UIBridge* fEditor = nullptr;
};

}  // namespace

// IEditController is the first base, so this pointer also serves as the object's FUnknown.
FUnknown* vst3::wrapper::newController() { return static_cast<IEditController*>(new Controller); }

IPlugView* vst3::kitVst3CreateEditorView(IEditController* controller) noexcept {
    // The cast requires that the controller was made by newController; any other IEditController
    // would be read as the wrong type.
    return controller != nullptr ? static_cast<Controller*>(controller)->makeEditorView() : nullptr;
}
