// The option flag store.
#include "support/flags.h"

namespace kanvet {

unsigned char optionFlags[kFlagCount] = {};

void setOptionFlag(int flag, int value) {
    // The comparison keeps the byte at 0 or 1: a value of 256, narrowed straight to unsigned char,
    // would be stored as 0.
    if (flag >= 0 && flag < kFlagCount) optionFlags[flag] = value != 0 ? 1 : 0;
}

void invertOptionFlag(int flag) {
    if (flag >= 0 && flag < kFlagCount) optionFlags[flag] = optionFlags[flag] == 0 ? 1 : 0;
}

void clearOptionFlags() {
    for (unsigned char& flag : optionFlags) flag = 0;
}

}  // namespace kanvet
