// The configuration file loader: header, sections, data lines, structure messages and progress.
#pragma once

namespace kanvet {

// Loads the configuration file at path into the lists and the substitution table; returns false
// (silently, changing nothing) when there is none: no such file, a missing directory on the way, or a
// directory. A file that is there but cannot be opened ends the program with the open-failure message.
// Loading the file of the last load again, while it is unchanged (same device, inode, size and
// modification and change times) under the same options and nothing has touched the lists and
// the table since, reads nothing: that load's structure messages and progress are written again.
bool loadConfiguration(const char* path);
// Loads the configuration file at path as loadConfiguration does into emptied lists and table:
// afterwards they hold exactly what the file says, whatever was loaded before.
bool loadConfigurationAlone(const char* path);
// Handles one data line of the [読み替え] section as a load does: under -Y its substitution is
// handed to the table (stored by the end of the load, or by storeHandedOverSubstitutions); returns
// false for a line the section refuses. line ends at a line feed or NUL, and kSubstitutionReadPast
// bytes after that NUL may be read. The common line (both fields only double-byte characters that
// folding keeps) is split and stored in one walk; splitFirst sends every line through the general
// split and the separate tests of its texts instead, the route the one walk must agree with.
bool handleReadingSubstitutionLine(char* line, bool splitFirst);
// Forgets the last load, so the next one reads its file.
void resetLoaderState();

}  // namespace kanvet
