// The built module as the host sees it: two entries and nothing else.
#include <dlfcn.h>

#include <sstream>

#include <gtest/gtest.h>

#include "host/fenflt/flt_clip_data.h"
#include "tests/integration/run_program.h"

namespace {

const std::string kModule = std::string(CGM_BIN_DIR) + "/libcgmfilter.so";

TEST(ModuleExports, ExactlyTheTwoEntries) {
  // With -D and --defined-only, nm lists the dynamic symbols that the module itself provides and
  // leaves out those it imports, so the output is its export list.
  const auto r = testing_support::RunProgram({"/usr/bin/nm", "-D", "--defined-only", kModule});
  ASSERT_EQ(r.exitStatus, 0);
  std::vector<std::string> symbols;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    // An exported function in the text section shows as "T"; exported data or a weak symbol has
    // another letter and fails here.
    EXPECT_EQ(type, "T") << line;
    symbols.push_back(name);
  }
  // nm sorts by name unless told otherwise, so the order is fixed and an extra, missing or
  // repeated export breaks the equality.
  EXPECT_EQ(symbols, (std::vector<std::string>{"FilterEntry", "FilterEntry01"}));
}

TEST(ModuleExports, SecondEntryAnswersAsTheFirst) {
  void* module = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  using Entry = int (*)(int, FLTCLIPDATA*);
  auto first = reinterpret_cast<Entry>(::dlsym(module, "FilterEntry"));
  auto second = reinterpret_cast<Entry>(::dlsym(module, "FilterEntry01"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  {
    // Each entry works on a record of its own, so what one command leaves behind cannot reach the
    // other entry. Both records are gone before dlclose.
    FLTCLIPDATA a, b;
    const std::string sample = std::string(CGM_SAMPLES_DIR) + "/shapes.cgm";
    a.SetFileName(std::u16string(sample.begin(), sample.end()));
    b.SetFileName(a.GetFileName());
    for (int command = -1; command <= 12; ++command) EXPECT_EQ(first(command, &a), second(command, &b)) << command;
    EXPECT_EQ(a.GetErrorNo(), b.GetErrorNo());
  }
  ::dlclose(module);
}

}  // namespace
