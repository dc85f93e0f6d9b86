// The VST3 module's saved state through its real entry points: the
// component's state, the controller's copy of it, and the results of the
// reader and the writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vst3TestHost.hpp"

using namespace vst3test;

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

TEST_F(Vst3Module, TheControllerReadsTheComponentsStateAndKeepsNoneOfItsOwn) {
    // A host's mix of 33.3 is stored as the nearest float, and the
    // controller reads it back from the component's bytes.
    Instance inst(module.factory);
    inst.start();
    inst.in.add(10, 0, 0.333);
    ASSERT_EQ(inst.processLevel(0.0f, 8), kResultOk);
    const std::vector<uint8_t> saved = inst.state();
    EXPECT_EQ(stateValue(saved, "mix"), "33.2999992371");
    MemoryStream s(saved);
    ASSERT_EQ(inst.controller->setComponentState(&s), kResultOk);
    EXPECT_NEAR(inst.controller->getParamNormalized(10), 0.333, 1e-7);

    MemoryStream empty;
    EXPECT_EQ(inst.controller->getState(&empty), kNotImplemented);
    EXPECT_EQ(inst.controller->setState(&empty), kNotImplemented);
}

// A stream that fails in a chosen way.
class FailingStream final : public IBStream {
public:
    FailingStream(tresult result, int32 bytesPerCall) : fResult(result), fBytes(bytesPerCall) {}
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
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
        MemoryStream a(r.bytes), b(r.bytes);
        EXPECT_EQ(inst.component->setState(&a), r.expected) << r.what;
        EXPECT_EQ(inst.controller->setComponentState(&b), r.expected) << r.what;
    }
    // What came before a failure stays applied: the failing state with two
    // program entries loaded program 1 before it failed.
    EXPECT_EQ(stateValue(inst.state(), "low"), "65");
    EXPECT_EQ(stateValue(inst.state(), "punch"), "20");
    EXPECT_EQ(stateValue(inst.state(), "__dpf_program__"), "1");

    // A stream's own error comes back as it is.
    FailingStream readError(kOutOfMemory, 0);
    EXPECT_EQ(inst.component->setState(&readError), kOutOfMemory);
    EXPECT_EQ(inst.controller->setComponentState(&readError), kOutOfMemory);
    EXPECT_EQ(inst.component->setState(nullptr), kInvalidArgument);

    FailingStream writeError(kOutOfMemory, 0);
    EXPECT_EQ(inst.component->getState(&writeError), kOutOfMemory);
    FailingStream writesNothing(kResultOk, 0);
    EXPECT_EQ(inst.component->getState(&writesNothing), kInternalError);
}

}  // namespace
