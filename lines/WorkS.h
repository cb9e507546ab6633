// Work strings: quote operations and the field checks.
#pragma once

#include "lines/field_check.h"
#include "lines/quotes.h"
