// Configuration: the file loader.
#pragma once

#include "config/loader.h"
