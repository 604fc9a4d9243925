// Everything the kernel part of the layer offers, for code that wants it all.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/error.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"
#include "platform/types.h"
