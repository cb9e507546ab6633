// Line structure: splitting, templates and the line check.
#pragma once

#include "lines/line_check.h"
#include "lines/split.h"
