// Everything the kernel part of the layer offers, for code that wants it all.
#pragma once

#include "platform/kernel/clock.h"
#include "platform/kernel/crt.h"
#include "platform/kernel/error.h"
#include "platform/kernel/file.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/module.h"
#include "platform/kernel/path_map.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/sysinfo.h"
#include "platform/kernel/thread.h"
#include "platform/types.h"
