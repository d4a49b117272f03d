#include "cli/window_launcher.h"
#include "platform/os/child_program.h"
#include "platform/os/sibling_program.h"
#include "platform/os/translation.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace riapri::cli {

namespace {

bool set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Opens and closes a connection to the X display named by DISPLAY through
// libxcb, loaded only here so that no other path of the program loads it.
bool x_display_answers() {
#ifdef _WIN32
  return false;
#else
  void* xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (xcb == nullptr) return false;  // neither could Qt's xcb platform
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
  auto has_error = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
  bool ok = false;
  if (connect && has_error && disconnect) {
    void* c = connect(nullptr, nullptr);
    ok = c != nullptr && has_error(c) == 0;
    if (c != nullptr) disconnect(c);
  }
  ::dlclose(xcb);
  return ok;
#endif
}

}  // namespace

bool display_available() {
#ifdef _WIN32
  return true;  // a Windows session always has its desktop
#endif
  if (set("QT_QPA_PLATFORM")) {
    const std::string_view platform = std::getenv("QT_QPA_PLATFORM");
    if (platform.rfind("xcb", 0) != 0) return true;
    return set("DISPLAY") && x_display_answers();
  }
  if (set("DISPLAY")) return x_display_answers() || set("WAYLAND_DISPLAY");
  return set("WAYLAND_DISPLAY");
}

std::filesystem::path window_program() { return platform::os::sibling_program("riapri-window"); }

std::string exec_window(const std::vector<std::string>& args) {
  const auto program = window_program();
  if (program.empty()) return tr("the window program riapri-window is not installed");
  return platform::os::replace_process(program.string(), args);
}

}  // namespace riapri::cli
