// Our own declarations of the CLAP binary interface: the plain C structs and
// function tables that a CLAP host and module exchange, with the constants
// we use. Only what the kit's CLAP module and plughost need is declared; the
// layouts are checked below against the measured sizes and offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
// On Windows every function pointer below uses the C calling convention explicitly, so both sides
// agree whatever the compiler's default; elsewhere the macro is empty.
#define KITCLAP_ABI __cdecl
#else
#define KITCLAP_ABI
#endif

extern "C" {

typedef uint32_t clap_id;
// Sentinel for "no id", for example in clap_audio_port_info_t::in_place_pair when a port has no
// partner.
static const clap_id CLAP_INVALID_ID = UINT32_MAX;

// Capacities of the fixed char arrays in clap_param_info_t and clap_audio_port_info_t; changing
// them changes both layouts and breaks the size checks below.
enum { CLAP_NAME_SIZE = 256, CLAP_PATH_SIZE = 1024 };

// Three 32-bit fields take 12 bytes, so a pointer that follows one is padded out to offset 16.
typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

// ---- entry and factory ----

typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    bool(KITCLAP_ABI* init)(const char* plugin_path);
    void(KITCLAP_ABI* deinit)(void);
    // Looks up a factory by string id such as kPluginFactoryId; the untyped result must be cast to
    // the table that id names.
    const void*(KITCLAP_ABI* get_factory)(const char* factory_id);
} clap_plugin_entry_t;

typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;
} clap_plugin_descriptor_t;

struct clap_host;
struct clap_plugin;

// Every entry takes the factory itself as its first argument, which is how a C function table
// reaches its own state.
typedef struct clap_plugin_factory {
    uint32_t(KITCLAP_ABI* get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t*(KITCLAP_ABI* get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                                         uint32_t index);
    // Returns the instance as a clap_plugin_t, whose function table the host then drives.
    const struct clap_plugin*(KITCLAP_ABI* create_plugin)(const struct clap_plugin_factory* factory,
                                                          const struct clap_host* host, const char* plugin_id);
} clap_plugin_factory_t;

// ---- host ----

typedef struct clap_host {
    clap_version_t clap_version;
    // Opaque pointer for the host's own use; callbacks receive the clap_host_t back, which lets
    // the host recover it.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Looks up an extension by string and returns an untyped table, such as clap_host_params_t or
    // clap_host_state_t, for the caller to cast.
    const void*(KITCLAP_ABI* get_extension)(const struct clap_host* host, const char* extension_id);
    void(KITCLAP_ABI* request_restart)(const struct clap_host* host);
    void(KITCLAP_ABI* request_process)(const struct clap_host* host);
    void(KITCLAP_ABI* request_callback)(const struct clap_host* host);
} clap_host_t;

// ---- events ----

typedef struct clap_event_header {
    // Byte size of the whole event including this header, so a reader can check it against the
    // concrete struct; for example, 56 for clap_event_param_value_t.
    uint32_t size;
    // Frame offset of the event within the current process block.
    uint32_t time;
    // Together with type, selects the event struct; the type values below apply in
    // CLAP_CORE_EVENT_SPACE_ID.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

static const uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum {
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

// The values are part of the binary interface, and unlisted types keep their numbers, so the gaps
// must stay as they are.
enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
};

typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_param_value_t;

typedef struct clap_event_param_gesture {
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

typedef struct clap_input_events {
    // ctx is the list owner's private data; size and get receive the list itself so they can reach
    // it.
    void* ctx;
    uint32_t(KITCLAP_ABI* size)(const struct clap_input_events* list);
    // The reader checks the returned header's type and size before casting it to a concrete event.
    const clap_event_header_t*(KITCLAP_ABI* get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events {
    void* ctx;
    // Returns false when the list did not accept the event.
    bool(KITCLAP_ABI* try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// ---- processing ----

typedef struct clap_audio_buffer {
    // Per-channel sample pointers, one array for 32-bit and one for 64-bit; the port flags below
    // say which one the module accepts.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // One bit per channel, bit n for channel n, marking a channel whose samples all hold the same
    // value.
    uint64_t constant_mask;
} clap_audio_buffer_t;

struct clap_event_transport;

typedef struct clap_process {
    int64_t steady_time;
    uint32_t frames_count;
    const struct clap_event_transport* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    // The counts give the lengths of the audio_inputs and audio_outputs arrays.
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

typedef int32_t clap_process_status;
enum {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// ---- the plug-in instance ----

typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    // The module's own instance pointer, the counterpart of clap_host_t::host_data.
    void* plugin_data;
    bool(KITCLAP_ABI* init)(const struct clap_plugin* plugin);
    void(KITCLAP_ABI* destroy)(const struct clap_plugin* plugin);
    // Passes the sample rate and the range of block sizes that later process calls will use.
    bool(KITCLAP_ABI* activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                                uint32_t max_frames_count);
    void(KITCLAP_ABI* deactivate)(const struct clap_plugin* plugin);
    bool(KITCLAP_ABI* start_processing)(const struct clap_plugin* plugin);
    void(KITCLAP_ABI* stop_processing)(const struct clap_plugin* plugin);
    void(KITCLAP_ABI* reset)(const struct clap_plugin* plugin);
    clap_process_status(KITCLAP_ABI* process)(const struct clap_plugin* plugin, const clap_process_t* process);
    // Same lookup scheme as the host's, keyed by kExtParams and the other ids below.
    const void*(KITCLAP_ABI* get_extension)(const struct clap_plugin* plugin, const char* id);
    void(KITCLAP_ABI* on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

// ---- streams ----

typedef struct clap_istream {
    void* ctx;
    int64_t(KITCLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
    void* ctx;
    int64_t(KITCLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

// ---- params ----

typedef uint32_t clap_param_info_flags;
// Bit flags combined with |; for example, a stepped automatable parameter is CLAP_PARAM_IS_STEPPED
// | CLAP_PARAM_IS_AUTOMATABLE = 0x21.
enum {
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};

typedef struct clap_param_info {
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params {
    uint32_t(KITCLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(KITCLAP_ABI* get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool(KITCLAP_ABI* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool(KITCLAP_ABI* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                                     uint32_t out_buffer_capacity);
    bool(KITCLAP_ABI* text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                                     double* out_value);
    // Exchanges parameter events outside process, using the same input and output event lists.
    void(KITCLAP_ABI* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                             const clap_output_events_t* out);
} clap_plugin_params_t;

typedef uint32_t clap_param_rescan_flags;
enum {
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};

// No flag constants are declared; values pass as a plain uint32_t.
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params {
    void(KITCLAP_ABI* rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    void(KITCLAP_ABI* clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    void(KITCLAP_ABI* request_flush)(const clap_host_t* host);
} clap_host_params_t;

// ---- state ----

typedef struct clap_plugin_state {
    // State travels through the stream tables above, so the module alone decides the byte format.
    bool(KITCLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(KITCLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
    void(KITCLAP_ABI* mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

// ---- audio ports ----

enum {
    // Bits for clap_audio_port_info_t::flags.
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    // Compared as a string against kPortMono or kPortStereo.
    const char* port_type;
    // Id of the opposite-direction port that can share buffers with this one, or CLAP_INVALID_ID.
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
    // Inputs and outputs are counted and indexed separately, as is_input selects.
    uint32_t(KITCLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    bool(KITCLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

}  // extern "C"

// Identifiers, as the host and module exchange them.
namespace kitclap {

constexpr clap_version_t kKitClapVersion = {1, 1, 1};

// Only the major number is checked: {1,0,0} and {2,3,4} pass and {0,9,0} fails; minor and revision
// are ignored.
inline bool versionIsCompatible(const clap_version_t& v) { return v.major >= 1; }

// These strings are matched by content against the ids passed to get_factory and get_extension, so
// they must match the other side character for character.
constexpr const char kPluginFactoryId[] = "clap.plugin-factory";
constexpr const char kExtParams[] = "clap.params";
constexpr const char kExtState[] = "clap.state";
constexpr const char kExtAudioPorts[] = "clap.audio-ports";
constexpr const char kExtGui[] = "clap.gui";
constexpr const char kExtLatency[] = "clap.latency";
constexpr const char kExtTail[] = "clap.tail";
constexpr const char kExtNotePorts[] = "clap.note-ports";
constexpr const char kExtLog[] = "clap.log";
constexpr const char kExtThreadCheck[] = "clap.thread-check";
constexpr const char kExtTimerSupport[] = "clap.timer-support";

constexpr const char kPortMono[] = "mono";
constexpr const char kPortStereo[] = "stereo";

// Window API name used with the GUI extension.
constexpr const char kWindowApiWin32[] = "win32";

}  // namespace kitclap

// ---- the layouts, as measured for x86_64 Linux and Windows ----
static_assert(sizeof(clap_version_t) == 12, "clap_version");
// The version takes 12 bytes, padded to 16 for the first pointer; three pointers at 16, 24 and 32
// give a size of 40.
static_assert(sizeof(clap_plugin_entry_t) == 40 && offsetof(clap_plugin_entry_t, init) == 16 &&
                  offsetof(clap_plugin_entry_t, get_factory) == 32,
              "clap_plugin_entry");
static_assert(sizeof(clap_plugin_factory_t) == 24, "clap_plugin_factory");
// Nine pointers follow the padded version: id at 16, features at 16 + 8×8 = 80, for a size of 88.
static_assert(sizeof(clap_plugin_descriptor_t) == 88 && offsetof(clap_plugin_descriptor_t, id) == 16 &&
                  offsetof(clap_plugin_descriptor_t, description) == 72 &&
                  offsetof(clap_plugin_descriptor_t, features) == 80,
              "clap_plugin_descriptor");
// desc is at 0 and plugin_data at 8, then ten function pointers from 16; process is the eighth, at
// 16 + 7×8 = 72, and on_main_thread ends at 96.
static_assert(sizeof(clap_plugin_t) == 96 && offsetof(clap_plugin_t, init) == 16 &&
                  offsetof(clap_plugin_t, process) == 72 && offsetof(clap_plugin_t, on_main_thread) == 88,
              "clap_plugin");
// After the padded version come host_data at 16, four strings up to 48, then four function
// pointers at 56 to 80, for a size of 88.
static_assert(sizeof(clap_host_t) == 88 && offsetof(clap_host_t, host_data) == 16 &&
                  offsetof(clap_host_t, get_extension) == 56 && offsetof(clap_host_t, request_callback) == 80,
              "clap_host");
// Two uint32_t fields, then two uint16_t at 8 and 10, then flags at 12.
static_assert(sizeof(clap_event_header_t) == 16 && offsetof(clap_event_header_t, space_id) == 8 &&
                  offsetof(clap_event_header_t, type) == 10 && offsetof(clap_event_header_t, flags) == 12,
              "clap_event_header");
// After the 16-byte header and the 4-byte param_id, cookie is aligned up to 24; note_id is at 32,
// the three int16_t at 36, 38 and 40, then value is aligned up to 48, for a size of 56.
static_assert(sizeof(clap_event_param_value_t) == 56 && offsetof(clap_event_param_value_t, param_id) == 16 &&
                  offsetof(clap_event_param_value_t, cookie) == 24 &&
                  offsetof(clap_event_param_value_t, note_id) == 32 &&
                  offsetof(clap_event_param_value_t, port_index) == 36 &&
                  offsetof(clap_event_param_value_t, channel) == 38 &&
                  offsetof(clap_event_param_value_t, key) == 40 && offsetof(clap_event_param_value_t, value) == 48,
              "clap_event_param_value");
// No pointer inside, so the alignment is 4 and 16 + 4 = 20 needs no tail padding.
static_assert(sizeof(clap_event_param_gesture_t) == 20, "clap_event_param_gesture");
static_assert(sizeof(clap_input_events_t) == 24 && sizeof(clap_output_events_t) == 16, "event lists");
// Two pointers, then two uint32_t at 16 and 20, then the mask at 24.
static_assert(sizeof(clap_audio_buffer_t) == 32 && offsetof(clap_audio_buffer_t, channel_count) == 16 &&
                  offsetof(clap_audio_buffer_t, constant_mask) == 24,
              "clap_audio_buffer");
// frames_count at 8 is followed by 4 bytes of padding before transport at 16; the two counts share
// bytes 40 to 47.
static_assert(sizeof(clap_process_t) == 64 && offsetof(clap_process_t, frames_count) == 8 &&
                  offsetof(clap_process_t, transport) == 16 && offsetof(clap_process_t, audio_inputs) == 24 &&
                  offsetof(clap_process_t, audio_inputs_count) == 40 &&
                  offsetof(clap_process_t, audio_outputs_count) == 44 && offsetof(clap_process_t, in_events) == 48 &&
                  offsetof(clap_process_t, out_events) == 56,
              "clap_process");
static_assert(sizeof(clap_istream_t) == 16 && sizeof(clap_ostream_t) == 16, "streams");
// id and flags fill bytes 0 to 7, cookie is at 8, name spans 16 to 271 and module 272 to 1295,
// then three doubles at 1296, 1304 and 1312, for 1320 in total.
static_assert(sizeof(clap_param_info_t) == 1320 && offsetof(clap_param_info_t, cookie) == 8 &&
                  offsetof(clap_param_info_t, name) == 16 && offsetof(clap_param_info_t, module) == 272 &&
                  offsetof(clap_param_info_t, min_value) == 1296 &&
                  offsetof(clap_param_info_t, default_value) == 1312,
              "clap_param_info");
// Six and three function pointers of 8 bytes each.
static_assert(sizeof(clap_plugin_params_t) == 48 && sizeof(clap_host_params_t) == 24, "params tables");
static_assert(sizeof(clap_plugin_state_t) == 16 && sizeof(clap_host_state_t) == 8, "state tables");
// id takes 4 bytes, name spans 4 to 259, flags is at 260 and channel_count at 264, port_type is
// aligned to 272, in_place_pair is at 280, and the struct is padded to 288 for pointer alignment.
static_assert(sizeof(clap_audio_port_info_t) == 288 && offsetof(clap_audio_port_info_t, name) == 4 &&
                  offsetof(clap_audio_port_info_t, flags) == 260 &&
                  offsetof(clap_audio_port_info_t, channel_count) == 264 &&
                  offsetof(clap_audio_port_info_t, port_type) == 272 &&
                  offsetof(clap_audio_port_info_t, in_place_pair) == 280,
              "clap_audio_port_info");
static_assert(sizeof(clap_plugin_audio_ports_t) == 16, "audio ports table");
