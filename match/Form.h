// Reading matcher and pair check.
#pragma once

#include "match/matcher.h"
#include "match/pair_check.h"
