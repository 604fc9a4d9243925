// The engine's daily log and its clock.
#pragma once

#include <string>

#include "platform/types.h"

// Formats the text (printf rules, cut to 1035 bytes at a character boundary)
// and appends one dated line to "Game<yyyymmdd>.log" in the executable's
// folder, as one append write under the process's log lock. Nothing is
// written when the file cannot be opened.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The daily log file's path for the given day (GBK, Windows-style).
std::string EngineLogPath(const SYSTEMTIME& day);

// Message box "<name> 由于以下错误而失败: <system text>" for the last error.
void ShowLastError(const char* functionName);

// The engine clock: the tick count, also kept for GetCachedEngineTime.
DWORD GetEngineTime();
DWORD GetCachedEngineTime();  // 0 before the first GetEngineTime
// 1: the tick-count clock with frames driven by a 1 ms window timer.
int GetClockMode();
