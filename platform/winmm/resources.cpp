/*
 * Finds the bytes of built-in resources, by type and number or by the address where they begin.
 * Both lookups go to the finder once its `find` is set, and to the registered table otherwise;
 * they never mix the two. One lock guards finder and table, but is released before the finder's
 * functions run. The table lowers type names when storing and when looking up. Results are views,
 * not copies, so the bytes must outlive their use.
 */
#include "platform/winmm/resources.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::sound {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

struct Table {
  std::mutex mu;
  ResourceFinder finder;
  std::map<std::pair<std::string, uintptr_t>, std::unique_ptr<std::vector<uint8_t>>> entries;
};

Table& State() {
  static Table* t = new Table();  // used after exit by sounds still playing
  return *t;
}

ResourceBytes FromTable(Table& t, std::string_view type, uintptr_t id) {
  auto it = t.entries.find({Lower(type), id});
  if (it == t.entries.end()) return {};
  return {it->second->data(), it->second->size()};
}

}  // namespace

void SetResourceFinder(ResourceFinder finder) {
  Table& t = State();
  std::lock_guard<std::mutex> lock(t.mu);
  t.finder = std::move(finder);
}

void RegisterResource(std::string_view type, uintptr_t id, std::vector<uint8_t> bytes) {
  Table& t = State();
  std::lock_guard<std::mutex> lock(t.mu);
  t.entries[{Lower(type), id}] = std::make_unique<std::vector<uint8_t>>(std::move(bytes));
}

void ClearRegisteredResources() {
  Table& t = State();
  std::lock_guard<std::mutex> lock(t.mu);
  t.entries.clear();
}

ResourceBytes FindResourceBytes(std::string_view type, uintptr_t id) {
  Table& t = State();
  std::unique_lock<std::mutex> lock(t.mu);
  if (!t.finder.find) return FromTable(t, type, id);
  // Copied under the lock: another thread may replace the finder while this one runs, and the
  // function may itself call back in here.
  auto find = t.finder.find;
  lock.unlock();
  return find(type, id);
}

ResourceBytes ResourceBlockAt(const void* p) {
  Table& t = State();
  std::unique_lock<std::mutex> lock(t.mu);
  if (!t.finder.find) {
    for (auto& [key, bytes] : t.entries)
      if (!bytes->empty() && bytes->data() == p) return {bytes->data(), bytes->size()};
    return {};
  }
  auto blockAt = t.finder.blockAt;
  lock.unlock();
  return blockAt ? blockAt(p) : ResourceBytes{};
}

}  // namespace platform::sound
