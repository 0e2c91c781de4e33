/*
 * Checks where the host looks for its configuration, data and program folders, by setting
 * environment variables for the length of a scope. An absolute path in a variable is used, while
 * an unset, empty or relative one gives way to the default.
 */
#include "host/mbkutils/config_folders.h"

#include <gtest/gtest.h>

#include "tests/host/test_folders.h"

namespace {

using testing_support::ScopedEnv;

TEST(ConfigFolders, XdgFoldersWithTheApplicationFolder) {
  // HOME is fixed for the whole test so that the default paths do not depend on who runs it.
  ScopedEnv home("HOME", "/home/u");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/etc/xdg-test");
    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(host::UserConfigFolder(), u"/etc/xdg-test/cgmhost");
    EXPECT_EQ(host::ApplicationDataFolder(), u"/srv/data/cgmhost");
  }
  // Unset, empty or relative: the defaults under the home folder.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/cfg"}) {
    ScopedEnv config("XDG_CONFIG_HOME", value);
    ScopedEnv data("XDG_DATA_HOME", value);
    EXPECT_EQ(host::UserConfigFolder(), u"/home/u/.config/cgmhost");
    EXPECT_EQ(host::ApplicationDataFolder(), u"/home/u/.local/share/cgmhost");
  }
}

TEST(ConfigFolders, ProgramsFolderIsTheStandInsFolderUnlessOverridden) {
  {
    ScopedEnv over("CGMHOST_PROGRAMS_DIR", nullptr);
    // The empty u"" literal joins the narrow literal of the macro and makes the whole a UTF-16
    // string.
    EXPECT_EQ(host::INIGetProgramsDir(), u"" CGM_BIN_DIR);
  }
  {
    ScopedEnv over("CGMHOST_PROGRAMS_DIR", "/opt/plugins");
    EXPECT_EQ(host::INIGetProgramsDir(), u"/opt/plugins");
  }
  {
    ScopedEnv over("CGMHOST_PROGRAMS_DIR", "plugins");  // relative: ignored
    EXPECT_EQ(host::INIGetProgramsDir(), u"" CGM_BIN_DIR);
  }
}

}  // namespace
