// Our own declarations of the CLAP "clap.gui" tables and structs, beside
// ClapAbi.hpp; the layouts are checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ClapAbi.hpp"

extern "C" {

// The host's window handle: api names which union member holds it, and this code reads win32 only
// when api is "win32".
typedef struct clap_window {
    const char* api;
    union {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
} clap_window_t;

// The aspect fields are meaningful only with preserve_aspect_ratio; guiGetResizeHints writes zeros
// otherwise.
typedef struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

// The host calls through this table by offset, so the declaration order is the ABI, and kGui fills
// it positionally.
typedef struct clap_plugin_gui {
    bool(KITCLAP_ABI* is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool(KITCLAP_ABI* get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool(KITCLAP_ABI* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void(KITCLAP_ABI* destroy)(const clap_plugin_t* plugin);
    bool(KITCLAP_ABI* set_scale)(const clap_plugin_t* plugin, double scale);
    bool(KITCLAP_ABI* get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool(KITCLAP_ABI* can_resize)(const clap_plugin_t* plugin);
    bool(KITCLAP_ABI* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    bool(KITCLAP_ABI* adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool(KITCLAP_ABI* set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool(KITCLAP_ABI* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool(KITCLAP_ABI* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void(KITCLAP_ABI* suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool(KITCLAP_ABI* show)(const clap_plugin_t* plugin);
    bool(KITCLAP_ABI* hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

// Of these, only request_resize is called here, from ClapGui::agreeOnSize.
typedef struct clap_host_gui {
    void(KITCLAP_ABI* resize_hints_changed)(const clap_host_t* host);
    bool(KITCLAP_ABI* request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool(KITCLAP_ABI* request_show)(const clap_host_t* host);
    bool(KITCLAP_ABI* request_hide)(const clap_host_t* host);
    void(KITCLAP_ABI* closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

}  // extern "C"

// Assumes 8-byte pointers: api takes bytes 0 to 7 and the union starts at 8, giving 16 in all.
static_assert(sizeof(clap_window_t) == 16 && offsetof(clap_window_t, win32) == 8, "clap_window");
// The three bools fill bytes 0 to 2, padding aligns the first uint32_t to 4, and 4 + 4 + 4 = 12.
static_assert(sizeof(clap_gui_resize_hints_t) == 12 && offsetof(clap_gui_resize_hints_t, aspect_ratio_width) == 4 &&
                  offsetof(clap_gui_resize_hints_t, aspect_ratio_height) == 8,
              "clap_gui_resize_hints");
// 15 function pointers at 8 bytes each make 120; set_parent is the 11th, so its offset is 10 × 8 =
// 80, and hide, the 15th, sits at 112.
static_assert(sizeof(clap_plugin_gui_t) == 120 && offsetof(clap_plugin_gui_t, set_parent) == 80 &&
                  offsetof(clap_plugin_gui_t, hide) == 112,
              "clap_plugin_gui");
// 5 pointers make 40, with request_resize at 8 and closed at 32. A build with another pointer size
// fails to compile here.
static_assert(sizeof(clap_host_gui_t) == 40 && offsetof(clap_host_gui_t, request_resize) == 8 &&
                  offsetof(clap_host_gui_t, closed) == 32,
              "clap_host_gui");
