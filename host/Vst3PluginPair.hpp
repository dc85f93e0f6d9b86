// One VST3 plug-in as a host connects it: the audio module made from the
// factory and initialised with the host's context, its controller (the same
// object, or the class the module names, made and initialised alike), the
// host's component handler set, the two connected both ways, and the
// component's state handed to the controller. The pair holds the host's
// context and handler, which outlive the objects that hold them. Used by
// plughost and by every test that plays host.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Vst3Abi.hpp"
#include "Vst3HostObjects.hpp"

namespace vst3 {

class PluginPair {
public:
    PluginPair() = default;
    ~PluginPair() { close(); }
    PluginPair(const PluginPair&) = delete;
    PluginPair& operator=(const PluginPair&) = delete;

    // Makes and connects the pair of the factory's first audio module class.
    // On failure `error` says which step failed; what was made is released
    // by close.
    bool open(IPluginFactory* factory, std::string& error) {
        TUID processorCid{};
        if (!findAudioModuleClass(factory, processorCid)) {
            error = "the factory has no audio module class";
            return false;
        }
        if (factory->createInstance(processorCid, IComponent_iid.bytes, reinterpret_cast<void**>(&component)) !=
                kResultOk ||
            component == nullptr) {
            component = nullptr;
            error = "cannot create the audio module";
            return false;
        }
        if (component->initialize(host.unknown()) != kResultOk) {
            component->release();
            component = nullptr;
            error = "the audio module failed to initialise";
            return false;
        }
        if (component->queryInterface(IAudioProcessor_iid.bytes, reinterpret_cast<void**>(&processor)) !=
            kResultOk) {
            processor = nullptr;
            error = "the audio module offers no IAudioProcessor";
            return false;
        }

        if (component->queryInterface(IEditController_iid.bytes, reinterpret_cast<void**>(&controller)) !=
            kResultOk) {
            controller = nullptr;
            TUID controllerCid{};
            if (component->getControllerClassId(controllerCid) != kResultTrue) {
                error = "the audio module names no controller class";
                return false;
            }
            if (factory->createInstance(controllerCid, IEditController_iid.bytes,
                                        reinterpret_cast<void**>(&controller)) != kResultOk ||
                controller == nullptr) {
                controller = nullptr;
                error = "cannot create the controller";
                return false;
            }
            if (controller->initialize(host.unknown()) != kResultOk) {
                controller->release();
                controller = nullptr;
                error = "the controller failed to initialise";
                return false;
            }
            separateController = true;
        }
        controller->setComponentHandler(&handler);

        if (separateController) {
            component->queryInterface(IConnectionPoint_iid.bytes, reinterpret_cast<void**>(&componentPoint));
            controller->queryInterface(IConnectionPoint_iid.bytes, reinterpret_cast<void**>(&controllerPoint));
            if (componentPoint != nullptr && controllerPoint != nullptr) {
                if (componentPoint->connect(controllerPoint) != kResultTrue ||
                    controllerPoint->connect(componentPoint) != kResultTrue) {
                    error = "the objects refused to connect";
                    return false;
                }
                fConnected = true;
            }
        }

        MemoryStream saved;
        const tresult r = component->getState(&saved);
        if (r != kResultOk) {
            error = "the audio module failed to save its state (result " + std::to_string(r) + ")";
            return false;
        }
        handedState = saved.bytes();
        MemoryStream stream(handedState);
        if (controller->setComponentState(&stream) != kResultOk) {
            error = "the controller refused the component's state";
            return false;
        }
        return true;
    }

    // Disconnects, terminates and releases what open made, as a host closes
    // a plug-in; processing is the caller's to stop first.
    void close() {
        if (fConnected) {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
            fConnected = false;
        }
        release(componentPoint);
        release(controllerPoint);
        release(processor);
        if (component != nullptr)
            component->terminate();
        if (controller != nullptr && separateController)
            controller->terminate();
        release(controller);
        release(component);
        separateController = false;
    }

    HostApplication host;
    ComponentHandler handler;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
    bool separateController = false;
    std::vector<uint8_t> handedState;  // the component's state as the controller was given it

private:
    static bool findAudioModuleClass(IPluginFactory* factory, TUID cid) {
        const int32 count = factory->countClasses();
        for (int32 i = 0; i < count; ++i) {
            PClassInfo info{};
            if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, "Audio Module Class") == 0) {
                std::memcpy(cid, info.cid, 16);
                return true;
            }
        }
        return false;
    }

    template <typename T>
    static void release(T*& p) {
        if (p != nullptr)
            p->release();
        p = nullptr;
    }

    bool fConnected = false;
};

}  // namespace vst3
