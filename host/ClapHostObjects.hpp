// The host's side of CLAP: the host structure with the extensions a host
// offers, the event lists of a block or a flush, clap.state streams over
// bytes in memory, and one block's buffers. Used by plughost and by every
// test that plays host.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "ClapAbi.hpp"
#include "ClapGuiAbi.hpp"

namespace claphost {

// What the plug-in asked of the host, counted. Every one of these calls
// comes on the main thread.
struct HostRequests {
    uint32_t rescans = 0;
    uint32_t lastRescanFlags = 0;
    uint32_t clears = 0;
    uint32_t flushes = 0;
    uint32_t resizes = 0;                        // request_resize calls
    uint32_t lastWidth = 0, lastHeight = 0;      // the size the last one asked for
    uint32_t restarts = 0, processes = 0, callbacks = 0;
};

// The host structure a plug-in is made with. Which extensions it offers and
// whether it grants an editor's resize are the caller's to choose, before
// the plug-in is made. The structure points back at its object, which
// therefore stays where it was made.
class Host {
public:
    explicit Host(const char* name, const char* vendor = "", const char* version = "1") {
        host.clap_version = kitclap::kKitClapVersion;
        host.host_data = this;
        host.name = name;
        host.vendor = vendor;
        host.url = "";
        host.version = version;
        host.get_extension = getExtension;
        host.request_restart = [](const clap_host_t* h) { ++of(h).requests.restarts; };
        host.request_process = [](const clap_host_t* h) { ++of(h).requests.processes; };
        host.request_callback = [](const clap_host_t* h) { ++of(h).requests.callbacks; };
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    clap_host_t host{};
    HostRequests requests;
    bool offersParams = true;  // clap.params
    bool offersGui = false;    // clap.gui
    bool grantsResize = true;  // request_resize's answer

private:
    static Host& of(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }

    static const void* KITCLAP_ABI getExtension(const clap_host_t* h, const char* id) {
        static const clap_host_params_t params = {
            [](const clap_host_t* hh, clap_param_rescan_flags flags) {
                ++of(hh).requests.rescans;
                of(hh).requests.lastRescanFlags = flags;
            },
            [](const clap_host_t* hh, clap_id, clap_param_clear_flags) { ++of(hh).requests.clears; },
            [](const clap_host_t* hh) { ++of(hh).requests.flushes; },
        };
        static const clap_host_gui_t gui = {
            [](const clap_host_t*) {},
            [](const clap_host_t* hh, uint32_t width, uint32_t height) {
                HostRequests& r = of(hh).requests;
                ++r.resizes;
                r.lastWidth = width;
                r.lastHeight = height;
                return of(hh).grantsResize;
            },
            [](const clap_host_t*) { return false; },
            [](const clap_host_t*) { return false; },
            [](const clap_host_t*, bool) {},
        };
        if (id == nullptr)
            return nullptr;
        if (of(h).offersParams && std::strcmp(id, kitclap::kExtParams) == 0)
            return &params;
        if (of(h).offersGui && std::strcmp(id, kitclap::kExtGui) == 0)
            return &gui;
        return nullptr;
    }
};

// The events a host hands a plug-in, in order; the plug-in only reads them.
// A broken host's list can be played too: one whose get answers null for
// every odd index.
struct InputEvents {
    std::vector<clap_event_param_value_t> events;
    bool holes = false;
    clap_input_events_t list{};

    InputEvents() {
        list.ctx = this;
        list.size = [](const clap_input_events_t* l) {
            return static_cast<uint32_t>(static_cast<const InputEvents*>(l->ctx)->events.size());
        };
        list.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            const auto* self = static_cast<const InputEvents*>(l->ctx);
            if (i >= self->events.size() || (self->holes && (i & 1) != 0))
                return nullptr;
            return &self->events[i].header;
        };
    }
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    // A parameter event: a value in the core space unless told otherwise.
    void add(clap_id id, double value, uint32_t time = 0, uint16_t space = CLAP_CORE_EVENT_SPACE_ID,
             uint16_t type = CLAP_EVENT_PARAM_VALUE) {
        clap_event_param_value_t e{};
        e.header.size = sizeof(e);
        e.header.time = time;
        e.header.space_id = space;
        e.header.type = type;
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back(e);
    }
    void clear() { events.clear(); }
};

// What a plug-in pushes: its parameter values and gestures in order, each
// kept with the header it came with (a gesture as a value event of its own
// type with its parameter id and value 0); other events are counted and
// dropped. The list refuses an event once `room` events came, as a full
// host list does. Room for the first kReserved is made up front, so that a
// block that reports no more allocates nothing on the host's side either.
struct OutputEvents {
    static constexpr uint32_t kUnlimited = std::numeric_limits<uint32_t>::max();
    static constexpr uint32_t kReserved = 256;

    std::vector<clap_event_param_value_t> events;
    uint32_t otherEvents = 0;
    uint32_t room;
    clap_output_events_t list{};

    explicit OutputEvents(uint32_t roomForEvents = kUnlimited) : room(roomForEvents) {
        events.reserve(room < kReserved ? room : kReserved);
        list.ctx = this;
        list.try_push = [](const clap_output_events_t* l, const clap_event_header_t* h) -> bool {
            auto* self = static_cast<OutputEvents*>(l->ctx);
            if (h == nullptr || self->pushed() >= self->room)
                return false;
            if (h->space_id == CLAP_CORE_EVENT_SPACE_ID && h->type == CLAP_EVENT_PARAM_VALUE &&
                h->size >= sizeof(clap_event_param_value_t)) {
                self->events.push_back(*reinterpret_cast<const clap_event_param_value_t*>(h));
            } else if (h->space_id == CLAP_CORE_EVENT_SPACE_ID &&
                       (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                       h->size >= sizeof(clap_event_param_gesture_t)) {
                clap_event_param_value_t e{};
                e.header = *h;
                e.param_id = reinterpret_cast<const clap_event_param_gesture_t*>(h)->param_id;
                self->events.push_back(e);
            } else {
                ++self->otherEvents;
            }
            return true;
        };
    }
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    static bool isValue(const clap_event_param_value_t& e) { return e.header.type == CLAP_EVENT_PARAM_VALUE; }

    // The values reported for one parameter, in order.
    std::vector<double> valuesOf(clap_id id) const {
        std::vector<double> values;
        for (const clap_event_param_value_t& e : events)
            if (isValue(e) && e.param_id == id)
                values.push_back(e.value);
        return values;
    }
    uint32_t pushed() const { return static_cast<uint32_t>(events.size()) + otherEvents; }
    void clear() {
        events.clear();
        otherEvents = 0;
    }
};

// A clap.state input stream over any source with
// int64_t read(void* buffer, uint64_t size).
template <typename Source>
clap_istream_t istreamOf(Source& source) {
    return clap_istream_t{&source, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                              return static_cast<Source*>(s->ctx)->read(buffer, size);
                          }};
}

// clap.state streams over bytes in memory: a save appends to `bytes`, a
// load reads them from `readPosition` on. They can misbehave as a host's
// streams may: move at most `chunk` bytes a call, fail a read once
// `failAfterBytes` went by, refuse every write.
struct MemoryStreams {
    std::vector<uint8_t> bytes;
    size_t readPosition = 0;
    size_t chunk = std::numeric_limits<size_t>::max();
    long failAfterBytes = -1;  // -1: reads never fail
    bool writeRefuses = false;
    clap_istream_t in;
    clap_ostream_t out;

    MemoryStreams()
        : in(istreamOf(*this)),
          out{this, [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                  return static_cast<MemoryStreams*>(s->ctx)->write(buffer, size);
              }} {}
    explicit MemoryStreams(const std::vector<uint8_t>& from) : MemoryStreams() { bytes = from; }
    MemoryStreams(const MemoryStreams&) = delete;
    MemoryStreams& operator=(const MemoryStreams&) = delete;

    int64_t read(void* buffer, uint64_t size) {
        if (failAfterBytes >= 0 && readPosition >= static_cast<size_t>(failAfterBytes))
            return -1;
        size_t n = bytes.size() - readPosition;
        if (n > size)
            n = static_cast<size_t>(size);
        if (n > chunk)
            n = chunk;
        if (n > 0)  // an empty vector's data() may be null
            std::memcpy(buffer, bytes.data() + readPosition, n);
        readPosition += n;
        return static_cast<int64_t>(n);
    }
    int64_t write(const void* buffer, uint64_t size) {
        if (writeRefuses)
            return 0;
        const size_t n = size < chunk ? static_cast<size_t>(size) : chunk;
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        return static_cast<int64_t>(n);
    }
};

// One block as a host hands it to process: one bus each side, 32-bit
// samples. Holds the buffers the block points to, so it is neither copied
// nor moved.
struct OneBusBlock {
    clap_audio_buffer_t in{};
    clap_audio_buffer_t out{};
    clap_process_t process{};

    OneBusBlock(float** inputs, uint32_t inChannels, float** outputs, uint32_t outChannels, uint32_t frames,
                const clap_input_events_t* inEvents, const clap_output_events_t* outEvents,
                int64_t steadyTime = -1) {
        in.data32 = inputs;
        in.channel_count = inChannels;
        out.data32 = outputs;
        out.channel_count = outChannels;
        process.steady_time = steadyTime;
        process.frames_count = frames;
        process.audio_inputs = &in;
        process.audio_outputs = &out;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = inEvents;
        process.out_events = outEvents;
    }
    OneBusBlock(const OneBusBlock&) = delete;
    OneBusBlock& operator=(const OneBusBlock&) = delete;
};

}  // namespace claphost
