// Reading substitution.
#pragma once

#include "match/substitution.h"
