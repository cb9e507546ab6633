// Error reporting: the error table, the error list and annotations.
#pragma once

#include "report/errors.h"
