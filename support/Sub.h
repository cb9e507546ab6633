// Text and I/O services: Shift-JIS primitives, memory and strings, streams, date and time.
#pragma once

#include "support/clock.h"
#include "support/memory.h"
#include "support/sjis.h"
#include "support/streams.h"
