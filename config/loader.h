// The configuration file loader: header, sections, data lines, structure messages and progress.
#pragma once

namespace kanvet {

// Loads the configuration file name into the lists and the substitution table; returns false
// (silently, changing nothing) when it cannot be opened or is a directory.
bool loadConfiguration(const char* name);
// Forgets the percentage the configuration progress showed last (it lasts for a whole run).
void resetLoaderProgress();

}  // namespace kanvet
