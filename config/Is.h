// Configuration lists and their membership queries.
#pragma once

#include "config/lists.h"
