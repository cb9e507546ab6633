// The state of the search bound.
#include "match/bound_state.h"

namespace kanvet::variant_bound {

BoundState bound;

}  // namespace kanvet::variant_bound
