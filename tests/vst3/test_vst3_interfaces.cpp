// The COM rules of every object the VST3 module hands out (factory,
// component, controller, editor view), through the wrapper's objects linked
// into this program: each interface an object offers is its own sub-object,
// answered alike whichever of the object's interfaces is asked, an
// interface that extends another answers for it, every interface leads to
// one identity, an answer adds one reference, an interface the object lacks
// is refused with the caller's pointer cleared, and a missing out-pointer is
// refused.
#include <gtest/gtest.h>

#include <vector>

#include "Vst3Abi.hpp"
#include "Vst3View.hpp"
#include "Vst3ViewAbi.hpp"

extern "C" vst3::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace {

using namespace vst3;

// Words 'DPF ', role, 'Qrb1', 'Qrbl', each least significant byte first.
const unsigned char kProcessorCid[16] = {0x20, 0x46, 0x50, 0x44, 0x73, 0x61, 0x6C, 0x63,
                                         0x31, 0x62, 0x72, 0x51, 0x6C, 0x62, 0x72, 0x51};
const unsigned char kControllerCid[16] = {0x20, 0x46, 0x50, 0x44, 0x6C, 0x72, 0x74, 0x63,
                                          0x31, 0x62, 0x72, 0x51, 0x6C, 0x62, 0x72, 0x51};

// The ids of one interface an object offers: the interface's own first,
// then those of the interfaces it extends.
using Face = std::vector<Tuid16>;

// The object's reference count, left as it was.
uint32 refsOf(FUnknown* object) {
    object->addRef();
    return object->release();
}

// What `from` answers for iid; the reference the answer adds is given back.
FUnknown* answer(FUnknown* from, const Tuid16& iid) {
    void* obj = nullptr;
    EXPECT_EQ(from->queryInterface(iid.bytes, &obj), kResultOk);
    FUnknown* face = static_cast<FUnknown*>(obj);
    if (face != nullptr)
        face->release();
    return face;
}

void expectComRules(FUnknown* object, const std::vector<Face>& faces, const std::vector<Tuid16>& lacking) {
    FUnknown* identity = answer(object, FUnknown_iid);
    ASSERT_NE(identity, nullptr);
    std::vector<FUnknown*> pointers;
    for (const Face& face : faces) {
        pointers.push_back(answer(object, face.front()));
        ASSERT_NE(pointers.back(), nullptr);
        for (size_t other = 0; other + 1 < pointers.size(); ++other)
            EXPECT_NE(pointers.back(), pointers[other]) << "two interfaces share one sub-object";
    }
    for (FUnknown* from : pointers) {
        EXPECT_EQ(answer(from, FUnknown_iid), identity);
        for (size_t f = 0; f < faces.size(); ++f) {
            for (const Tuid16& iid : faces[f]) {
                SCOPED_TRACE(testing::Message() << "interface " << f);
                const uint32 before = refsOf(object);
                void* obj = nullptr;
                ASSERT_EQ(from->queryInterface(iid.bytes, &obj), kResultOk);
                EXPECT_EQ(obj, pointers[f]);
                EXPECT_EQ(refsOf(object), before + 1);
                static_cast<FUnknown*>(obj)->release();
            }
        }
        for (const Tuid16& iid : lacking) {
            void* obj = reinterpret_cast<void*>(1);
            EXPECT_EQ(from->queryInterface(iid.bytes, &obj), kNoInterface);
            EXPECT_EQ(obj, nullptr);
        }
        EXPECT_EQ(from->queryInterface(FUnknown_iid.bytes, nullptr), kInvalidArgument);
    }
}

class Vst3Interfaces : public ::testing::Test {
protected:
    void SetUp() override {
        factory = GetPluginFactory();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override {
        if (factory != nullptr)
            factory->release();
    }

    FUnknown* make(const unsigned char* cid, const Tuid16& iid) {
        void* obj = nullptr;
        EXPECT_EQ(factory->createInstance(reinterpret_cast<const char*>(cid), iid.bytes, &obj), kResultOk);
        return static_cast<FUnknown*>(obj);
    }

    IPluginFactory* factory = nullptr;
};

TEST_F(Vst3Interfaces, EveryObjectKeepsTheRulesOfItsInterfaces) {
    {
        SCOPED_TRACE("factory");
        expectComRules(factory, {{IPluginFactory3_iid, IPluginFactory2_iid, IPluginFactory_iid}},
                       {IComponent_iid, IEditController_iid, IPluginBase_iid});
    }

    FUnknown* component = make(kProcessorCid, IComponent_iid);
    ASSERT_NE(component, nullptr);
    {
        SCOPED_TRACE("component");
        expectComRules(component,
                       {{IComponent_iid, IPluginBase_iid},
                        {IAudioProcessor_iid},
                        {IProcessContextRequirements_iid},
                        {IConnectionPoint_iid}},
                       {IEditController_iid, IUnitInfo_iid, IPluginFactory_iid, IPlugView_iid});
    }
    component->release();

    FUnknown* controller = make(kControllerCid, IEditController_iid);
    ASSERT_NE(controller, nullptr);
    {
        SCOPED_TRACE("controller");
        expectComRules(controller, {{IEditController_iid, IPluginBase_iid}, {IConnectionPoint_iid}, {IUnitInfo_iid}},
                       {IComponent_iid, IAudioProcessor_iid, IPluginFactory_iid, IPlugView_iid});
    }
    IPlugView* view = kitVst3CreateEditorView(static_cast<IEditController*>(controller));
    ASSERT_NE(view, nullptr);
    {
        SCOPED_TRACE("view");
        expectComRules(view, {{IPlugView_iid}, {IPlugViewContentScaleSupport_iid}},
                       {IEditController_iid, IPlugFrame_iid, IComponent_iid});
    }
    view->release();
    controller->release();
}

}  // namespace
