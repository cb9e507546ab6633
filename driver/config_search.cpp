// The search for the program's configuration file: the program's own path, the user's configuration
// directory and the installation's.
#include "driver/config_search.h"

#include <unistd.h>

#include <cstdlib>

#include "check/loader.h"
#include "support/memory.h"
#include "support/streams.h"

namespace kanvet {

namespace {

// The program file's path, found at start-up (nullptr before); kept until the next start-up.
char* programFile = nullptr;
// The installation's configuration directory, or nullptr when the program has none.
const char* systemConfigurationDirectory = nullptr;

// Returns a new text: the configuration file of the user's configuration directory,
// $XDG_CONFIG_HOME/kanvet/kanvet.cfg when it is absolute, else $HOME/.config/kanvet/kanvet.cfg; nullptr when
// neither variable is set to a text that is not empty (and absolute, for XDG_CONFIG_HOME).
char* userConfigurationPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules say.
    if (xdg != nullptr && xdg[0] == '/') return concatStrings(xdg, "/kanvet/kanvet.cfg");
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return concatStrings(home, "/.config/kanvet/kanvet.cfg");
    return nullptr;
}

}  // namespace

void findProgramPath(const char* argv0) {
    freeIfSet(programFile);
    programFile = nullptr;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = '\0';
        programFile = dupString(buf);
        return;
    }
    programFile = dupString(argv0 != nullptr ? argv0 : "kanvet");
}

const char* programPath() { return programFile != nullptr ? programFile : "kanvet"; }

void setSystemConfigurationDirectory(const char* directory) { systemConfigurationDirectory = directory; }

void loadProgramConfiguration() {
    HeapPtr<char> stripped(stripExtension(programPath()));
    HeapPtr<char> full(withExtension(stripped.get(), "cfg"));
    HeapPtr<char> shortName(baseName(full.get()));
    if (loadConfiguration(shortName.get()) || loadConfiguration(full.get())) return;
    HeapPtr<char> user(userConfigurationPath());
    if (user && loadConfiguration(user.get())) return;
    if (systemConfigurationDirectory != nullptr && *systemConfigurationDirectory != '\0') {
        HeapPtr<char> system(concatStrings(systemConfigurationDirectory, "/kanvet.cfg"));
        loadConfiguration(system.get());
    }
}

}  // namespace kanvet
