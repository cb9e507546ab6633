// Output files that are replaced whole: the output goes to a new file beside the file it replaces,
// which is renamed over it when the run ends well and removed when it does not.
#pragma once

namespace kanvet {

// Makes the new file that will replace path (a symbolic link is followed to the file it names):
// path + ".kanvet-" + six random letters or digits, created exclusively with the permission bits of
// the existing file (0666 less the umask when there is none). shownName (Shift-JIS text) and
// givenName name the file in messages and must last as long as the run. Returns its descriptor,
// or -1 when the file exists but is no regular file or the new file cannot be made.
int createReplacement(const char* path, const char* shownName, const char* givenName);
// Notes that an input was checked into the replacement made last: only such a one is renamed.
void noteReplacementUsed();
// Renames every replacement that an input was checked into over its file, in the order they were
// made, and removes the others. A failed rename gets the write-failure message for its file, the
// rest are removed and false is returned.
bool commitReplacements();
// Removes every replacement not renamed yet: the files they replace stay as they were.
void discardReplacements();

}  // namespace kanvet
