// A system library loaded when a feature first needs it, and the functions taken from it.
#include "orvello/sharedlibrary/SharedLibrary.h"

#include <dlfcn.h>

namespace orvello {

namespace {

std::string LoaderReason() {
  const char* why = dlerror();
  return why != nullptr ? why : "unknown reason";
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname, const char* package) : name(soname) {
  handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = "cannot load " + name + " (is the package " + package + " installed?): " +
            LoaderReason();
  }
}

void* SharedLibrary::address(const char* symbol) {
  if (handle == nullptr) return nullptr;
  dlerror();  // a null symbol is only an error when dlerror says so
  void* found = dlsym(handle, symbol);
  if (found == nullptr && error.empty()) {
    error = name + " has no function " + symbol + ": " + LoaderReason();
  }
  return found;
}

}  // namespace orvello
