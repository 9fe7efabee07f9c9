// A system library loaded when a feature first needs it, and the functions taken from it.
#pragma once

#include <string>

namespace orvello {

// The sound and encoder libraries are loaded only by the runs that play or
// encode: a program that links them pays for loading a few dozen libraries
// at every start. A loaded library stays for the rest of the process (its
// threads and handlers may outlive any one user).
class SharedLibrary {
 public:
  // Loads the library of this file name (a soname, "libsndfile.so.1");
  // package names what provides it, for the message when it is missing.
  SharedLibrary(const char* soname, const char* package);

  // Sets fn to the library's function of that name; leaves it null and
  // records the failure when the library or the function is missing.
  template <typename F>
  void Bind(F*& fn, const char* symbol) {
    fn = reinterpret_cast<F*>(address(symbol));
  }

  // Empty when the library and every function bound so far were found; else
  // what failed first, in words for the user.
  const std::string& Error() const { return error; }

 private:
  void* address(const char* symbol);

  std::string name;
  void* handle = nullptr;
  std::string error;
};

}  // namespace orvello
