// The option flag store.
#include "support/flags.h"

namespace kanvet {

unsigned char gOptionFlags[kFlagCount] = {};

void setOptionFlag(int flag, int value) {
    // Any value but 0 is stored as 1, so 5 becomes 1; readers of the byte can rely on finding just
    // 0 or 1.
    if (flag >= 0 && flag < kFlagCount) gOptionFlags[flag] = value != 0 ? 1 : 0;
}

void invertOptionFlag(int flag) {
    if (flag >= 0 && flag < kFlagCount) gOptionFlags[flag] = gOptionFlags[flag] == 0 ? 1 : 0;
}

void clearOptionFlags() {
    for (unsigned char& flag : gOptionFlags) flag = 0;
}

}  // namespace kanvet
