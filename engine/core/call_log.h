// The list of calls a recording stand-in keeps: bounded, so a stand-in left in
// a long-running program keeps only its recent calls.
#pragma once

#include <string>
#include <vector>

inline void AppendCall(std::vector<std::string>& log, std::string call) {
  constexpr size_t kKept = 4096;
  if (log.size() >= kKept) log.erase(log.begin(), log.begin() + kKept / 2);
  log.push_back(std::move(call));
}
