// The configuration file loader: header, sections, data lines, structure messages and progress.
#pragma once

namespace kanvet {

// Loads the configuration file at path into the lists and the substitution table; returns false
// (silently, changing nothing) when there is none: no such file, a missing directory on the way, or a
// directory. A file that is there but cannot be opened ends the program with the open-failure message.
bool loadConfiguration(const char* path);
// Forgets the percentage the configuration progress showed last (it lasts for a whole run).
void resetLoaderProgress();

}  // namespace kanvet
