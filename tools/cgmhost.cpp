// cgmhost: plays the host application. It loads the module the way the host
// does (dlopen, then the entry by name) and drives its commands.
#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

using FilterEntryFn = int (*)(int, void*);

std::string ModulePath(const char* argv0) {
  std::string self(argv0);
  auto slash = self.rfind('/');
  std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
  return dir + "/libcgmfilter.so";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cgmhost COMMAND ...\n");
    return 2;
  }
  void* module = dlopen(ModulePath(argv[0]).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "cgmhost: cannot load the filter module: %s\n", dlerror());
    return 2;
  }
  auto entry = reinterpret_cast<FilterEntryFn>(dlsym(module, "FilterEntry"));
  if (!entry) {
    std::fprintf(stderr, "cgmhost: the module has no FilterEntry\n");
    return 2;
  }
  std::fprintf(stderr, "cgmhost: unknown command '%s'\n", argv[1]);
  dlclose(module);
  return 2;
}
