// A small CLAP host for the module tests: loads the built .clap as a host
// does and uses clap_entry only, and offers fixed-size event lists and streams
// that neither allocate nor lock, so process calls can be counted.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "ClapAbi.hpp"
#include "ModuleLibrary.hpp"

namespace claptest {

// The module, loaded once per test program.
struct Module {
    plughost::ModuleLibrary library;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

    static Module& get() {
        static Module module;
        return module;
    }

    bool load() {
        if (entry != nullptr)
            return true;
        std::string error;
        if (!library.open(QR_CLAP_MODULE, error))
            return false;
        testsupport::watchModuleAllocations(library.handle());
        entry = static_cast<const clap_plugin_entry_t*>(library.symbol("clap_entry"));
        if (entry == nullptr || !entry->init(QR_CLAP_MODULE))
            return false;
        factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(kitclap::kPluginFactoryId));
        return factory != nullptr;
    }
};

// What the plug-in asked of the host.
struct HostRecord {
    int rescans = 0;
    uint32_t rescanFlags = 0;
    int flushRequests = 0;
};

struct TestHost {
    clap_host_t host{};
    HostRecord record;
    bool offerParams = true;

    TestHost() {
        host.clap_version = kitclap::kKitClapVersion;
        host.host_data = this;
        host.name = "clap module test";
        host.vendor = "";
        host.url = "";
        host.version = "1";
        host.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            static const clap_host_params_t params = {
                [](const clap_host_t* hh, clap_param_rescan_flags flags) {
                    auto* self = static_cast<TestHost*>(hh->host_data);
                    ++self->record.rescans;
                    self->record.rescanFlags = flags;
                },
                [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                [](const clap_host_t* hh) { ++static_cast<TestHost*>(hh->host_data)->record.flushRequests; },
            };
            auto* self = static_cast<TestHost*>(h->host_data);
            if (self->offerParams && std::strcmp(id, kitclap::kExtParams) == 0)
                return &params;
            return nullptr;
        };
        host.request_restart = [](const clap_host_t*) {};
        host.request_process = [](const clap_host_t*) {};
        host.request_callback = [](const clap_host_t*) {};
    }
};

// Up to 64 parameter-value events, in fixed storage.
struct InEvents {
    clap_event_param_value_t events[64];
    uint32_t count = 0;
    clap_input_events_t list{};

    InEvents() {
        list.ctx = this;
        list.size = [](const clap_input_events_t* l) { return static_cast<InEvents*>(l->ctx)->count; };
        list.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            auto* self = static_cast<InEvents*>(l->ctx);
            return i < self->count ? &self->events[i].header : nullptr;
        };
    }
    void add(clap_id id, double value, uint32_t time = 0, uint16_t space = CLAP_CORE_EVENT_SPACE_ID,
             uint16_t type = CLAP_EVENT_PARAM_VALUE) {
        clap_event_param_value_t& e = events[count++];
        e = clap_event_param_value_t{};
        e.header.size = sizeof(e);
        e.header.time = time;
        e.header.space_id = space;
        e.header.type = type;
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
    }
};

struct OutEvents {
    clap_event_param_value_t events[256];
    uint32_t count = 0;
    uint32_t otherEvents = 0;
    clap_output_events_t list{};

    OutEvents() {
        list.ctx = this;
        list.try_push = [](const clap_output_events_t* l, const clap_event_header_t* h) -> bool {
            auto* self = static_cast<OutEvents*>(l->ctx);
            if (h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE ||
                h->size != sizeof(clap_event_param_value_t)) {
                ++self->otherEvents;
                return true;
            }
            if (self->count >= 256)
                return false;
            std::memcpy(&self->events[self->count++], h, sizeof(clap_event_param_value_t));
            return true;
        };
    }
    // Values reported for a parameter, in order.
    std::vector<double> valuesOf(clap_id id) const {
        std::vector<double> values;
        for (uint32_t i = 0; i < count; ++i)
            if (events[i].param_id == id)
                values.push_back(events[i].value);
        return values;
    }
    void clear() { count = otherEvents = 0; }
};

// A plug-in instance with its extension tables, destroyed with the object.
struct Instance {
    TestHost testHost;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    bool active = false;

    explicit Instance(bool offerHostParams = true) {
        testHost.offerParams = offerHostParams;
        Module& m = Module::get();
        plugin = m.factory->create_plugin(m.factory, &testHost.host, "audio.quorbel.rumbelo");
        if (plugin == nullptr || !plugin->init(plugin))
            return;
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, kitclap::kExtParams));
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, kitclap::kExtState));
        ports = static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, kitclap::kExtAudioPorts));
    }
    ~Instance() {
        if (plugin == nullptr)
            return;
        if (active) {
            plugin->stop_processing(plugin);
            plugin->deactivate(plugin);
        }
        plugin->destroy(plugin);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void activate(double rate = 48000.0, uint32_t maxFrames = 4096) {
        ASSERT_TRUE(plugin->activate(plugin, rate, 1, maxFrames));
        ASSERT_TRUE(plugin->start_processing(plugin));
        active = true;
    }
    void deactivate() {
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        active = false;
    }

    // A value set outside processing, through a flush.
    void flushValue(clap_id id, double value) {
        InEvents in;
        in.add(id, value);
        OutEvents out;
        params->flush(plugin, &in.list, &out.list);
    }

    double value(clap_id id) const {
        double v = -12345.0;
        EXPECT_TRUE(params->get_value(plugin, id, &v));
        return v;
    }

    // One stereo block: the same buffers as the plug-in sees them.
    clap_process_status process(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames,
                                const InEvents* in = nullptr, OutEvents* out = nullptr) {
        float* inChannels[2] = {const_cast<float*>(inL), const_cast<float*>(inR)};
        float* outChannels[2] = {outL, outR};
        clap_audio_buffer_t inBuffer{};
        inBuffer.data32 = inChannels;
        inBuffer.channel_count = 2;
        clap_audio_buffer_t outBuffer{};
        outBuffer.data32 = outChannels;
        outBuffer.channel_count = 2;
        static InEvents noEvents;
        OutEvents discard;
        clap_process_t p{};
        p.steady_time = -1;
        p.frames_count = frames;
        p.audio_inputs = &inBuffer;
        p.audio_outputs = &outBuffer;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = in != nullptr ? &in->list : &noEvents.list;
        p.out_events = out != nullptr ? &out->list : &discard.list;
        return plugin->process(plugin, &p);
    }
};

// A memory stream pair for clap.state, with ways to misbehave.
struct MemoryStreams {
    std::vector<uint8_t> bytes;
    size_t readPosition = 0;
    size_t chunk = 1u << 30;      // the most one call transfers
    long failAfterBytes = -1;     // a read error (-1) once this many bytes went by
    bool writeRefuses = false;    // write answers 0

    clap_istream_t in{this, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                          auto* self = static_cast<MemoryStreams*>(s->ctx);
                          if (self->failAfterBytes >= 0 &&
                              self->readPosition >= static_cast<size_t>(self->failAfterBytes))
                              return -1;
                          size_t n = self->bytes.size() - self->readPosition;
                          if (n > size)
                              n = static_cast<size_t>(size);
                          if (n > self->chunk)
                              n = self->chunk;
                          if (n > 0)  // an empty vector's data() may be null
                              std::memcpy(buffer, self->bytes.data() + self->readPosition, n);
                          self->readPosition += n;
                          return static_cast<int64_t>(n);
                      }};
    clap_ostream_t out{this, [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                           auto* self = static_cast<MemoryStreams*>(s->ctx);
                           if (self->writeRefuses)
                               return 0;
                           size_t n = static_cast<size_t>(size) < self->chunk ? static_cast<size_t>(size)
                                                                               : self->chunk;
                           const auto* p = static_cast<const uint8_t*>(buffer);
                           self->bytes.insert(self->bytes.end(), p, p + n);
                           return static_cast<int64_t>(n);
                       }};
};

}  // namespace claptest
