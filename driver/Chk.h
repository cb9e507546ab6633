// Check driver: options, flags and the check run.
#pragma once

#include "driver/check_run.h"
#include "driver/options.h"
