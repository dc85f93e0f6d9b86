// The COM plumbing of the objects the VST3 module hands out: interface
// lookup over the interfaces an object implements, reference counting, the
// references an object holds (the host context among them), and the
// connection point between the processor and the controller.
//
// The bases below add no virtual function of their own: an object's
// vtables stay exactly those of the interfaces it lists, in the order it
// lists them. The FUnknown methods are overridden once for all of them, so
// each is the final overrider in every interface's vtable (an object that
// overrides one again, as the controller does queryInterface, does so for
// all of them too).
#pragma once

#include <atomic>

#include "Vst3Abi.hpp"
#include "Vst3ViewAbi.hpp"

// The binary interface has no virtual destructors; objects delete themselves
// in release, through their own class.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace vst3 {
namespace wrapper {

// Replaces a held reference: the new one is taken before the old one goes.
template <typename T>
void setHeld(T*& slot, T* value) noexcept {
    if (value != nullptr)
        value->addRef();
    if (slot != nullptr)
        slot->release();
    slot = value;
}

// The ids an implemented interface answers to: its own and those of the
// interfaces it extends, FUnknown's aside (an object's first interface
// answers to that). Chosen by the interface's pointer type.
inline bool answersTo(const IComponent*, const char* iid) noexcept {
    return sameTuid(iid, IComponent_iid) || sameTuid(iid, IPluginBase_iid);
}
inline bool answersTo(const IEditController*, const char* iid) noexcept {
    return sameTuid(iid, IEditController_iid) || sameTuid(iid, IPluginBase_iid);
}
inline bool answersTo(const IPluginFactory3*, const char* iid) noexcept {
    return sameTuid(iid, IPluginFactory3_iid) || sameTuid(iid, IPluginFactory2_iid) || sameTuid(iid, IPluginFactory_iid);
}
inline bool answersTo(const IAudioProcessor*, const char* iid) noexcept { return sameTuid(iid, IAudioProcessor_iid); }
inline bool answersTo(const IProcessContextRequirements*, const char* iid) noexcept {
    return sameTuid(iid, IProcessContextRequirements_iid);
}
inline bool answersTo(const IConnectionPoint*, const char* iid) noexcept { return sameTuid(iid, IConnectionPoint_iid); }
inline bool answersTo(const IUnitInfo*, const char* iid) noexcept { return sameTuid(iid, IUnitInfo_iid); }
inline bool answersTo(const IPlugView*, const char* iid) noexcept { return sameTuid(iid, IPlugView_iid); }
inline bool answersTo(const IPlugViewContentScaleSupport*, const char* iid) noexcept {
    return sameTuid(iid, IPlugViewContentScaleSupport_iid);
}

// An object's interfaces, in the order of its vtables, and queryInterface
// over them. The object brings addRef and release.
template <typename First, typename... Rest>
class Implements : public First, public Rest... {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr)
            return kInvalidArgument;
        if (sameTuid(iid, FUnknown_iid))
            *obj = static_cast<First*>(this);
        else if (!(take<First>(iid, obj) || ... || take<Rest>(iid, obj))) {
            *obj = nullptr;
            return kNoInterface;
        }
        static_cast<First*>(this)->addRef();
        return kResultOk;
    }

protected:
    Implements() = default;
    ~Implements() = default;

private:
    template <typename Interface>
    bool take(const char* iid, void** obj) noexcept {
        if (!answersTo(static_cast<const Interface*>(nullptr), iid))
            return false;
        *obj = static_cast<Interface*>(this);
        return true;
    }
};

// An object the host owns: it starts with one reference and deletes itself,
// through its own class, at the last release.
template <typename Self, typename... Interfaces>
class RefCounted : public Implements<Interfaces...> {
public:
    uint32 PLUGIN_API addRef() override { return fRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 PLUGIN_API release() override {
        const uint32 left = fRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete static_cast<Self*>(this);
        return left;
    }

protected:
    RefCounted() = default;
    ~RefCounted() = default;

private:
    std::atomic<uint32> fRefs{1};
};

// The host context an object holds from initialize to terminate; a second
// initialize before terminate is refused.
class HostContext {
public:
    tresult initialize(FUnknown* context) noexcept {
        if (fContext != nullptr)
            return kResultFalse;
        setHeld(fContext, context);
        return kResultOk;
    }
    void drop() noexcept { setHeld(fContext, static_cast<FUnknown*>(nullptr)); }

private:
    FUnknown* fContext = nullptr;
};

// IConnectionPoint: no messages pass between the two objects; the
// controller learns the state through setComponentState. The peer is held
// from connect to disconnect (or the object's terminate).
class ConnectionPoint : public IConnectionPoint {
public:
    tresult PLUGIN_API connect(IConnectionPoint* other) override {
        if (other == nullptr)
            return kInvalidArgument;
        if (fPeer != nullptr)
            return kResultFalse;
        setHeld(fPeer, other);
        return kResultTrue;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override {
        if (other == nullptr || other != fPeer)
            return kInvalidArgument;
        dropPeer();
        return kResultTrue;
    }
    tresult PLUGIN_API notify(IMessage* message) override { return message != nullptr ? kResultOk : kInvalidArgument; }

protected:
    ConnectionPoint() = default;
    ~ConnectionPoint() = default;

    void dropPeer() noexcept { setHeld(fPeer, static_cast<IConnectionPoint*>(nullptr)); }

private:
    IConnectionPoint* fPeer = nullptr;
};

}  // namespace wrapper
}  // namespace vst3

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
