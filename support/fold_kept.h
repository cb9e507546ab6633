// The set of the double-byte characters that folding keeps as they are, built once at compile time.
#pragma once

#include "support/sjis.h"

namespace kanvet {

// The double-byte characters for which foldKeepsCode holds. The folding itself, the loader's check of
// table texts and the plain-field route of the field check all test against this one table.
inline constexpr CodeSet kFoldKeptCodes = makeCodeSet(foldKeepsCode);

}  // namespace kanvet
