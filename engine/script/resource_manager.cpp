#include "engine/script/resource_manager.h"

#include <cstdlib>
#include <new>

#include "engine/core/engine_log.h"
#include "engine/core/engine_util.h"
#include "engine/core/seams.h"
#include "engine/render/text_renderer.h"
#include "platform/user/msgbox.h"
#include "platform/user/user.h"

namespace {
constexpr UINT kFirstUniqueId = 19840323;
ResourceManager* g_instance = nullptr;
}  // namespace

ResourceManager* ResourceManager::GetInstance() {
  if (!g_instance) {
    g_instance = new ResourceManager();
    static struct AtExit {
      ~AtExit() { ResourceManager::DestroyInstance(); }
    } atExit;
  }
  return g_instance;
}

void ResourceManager::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

ResourceManager::ResourceManager() : baseDirectory_(GetExeDir()) { uniqueIds_.reserve(10); }

ResourceManager::~ResourceManager() { FreeAllMemRes(); }

UINT ResourceManager::NewUniqueId() {
  UINT id = uniqueIds_.empty() ? kFirstUniqueId : uniqueIds_.back() + 1;
  uniqueIds_.push_back(id);
  return id;
}

void ResourceManager::ClearUniqueIds() { uniqueIds_.clear(); }

void ResourceManager::ReleaseAll() {
  if (users_ > 1) {
    --users_;
    return;
  }
  users_ = 0;
  if (soundLibrary_.GetSoundFlags() & SOUND_LIBRARY_STARTED) soundLibrary_.ShutdownBass();
  ClearUniqueIds();
  FreeAllMemRes();
}

TextRenderer* ResourceManager::GetTextRenderer() {
  if (!textRenderer_) textRenderer_ = engine::GetSeams().textRenderer();
  return textRenderer_.get();
}

void* ResourceManager::NewMemRes(size_t size, void (*freeFunction)(void*)) {
  void* block = std::malloc(size ? size : 1);
  if (!block) {
    WriteLog("ResourceManager::NewMemRes,内存申请失败");
    MessageBoxA(nullptr, "系统内存不足!请重新启动您的电脑。", nullptr, MB_OK);
    PostQuitMessage(0);
    return nullptr;
  }
  memRes_.push_front(MemResBlock{block, size, freeFunction});
  return block;
}

size_t ResourceManager::FreeMemRes(void* block) {
  for (auto it = memRes_.begin(); it != memRes_.end(); ++it) {
    if (it->block != block) continue;
    size_t size = it->size;
    void (*f)(void*) = it->freeFunction;
    memRes_.erase(it);
    f ? f(block) : std::free(block);
    return size;
  }
  return 0;
}

size_t ResourceManager::GetMemResTotal() const {
  size_t total = 0;
  for (const MemResBlock& b : memRes_) total += b.size;
  return total;
}

void ResourceManager::FreeAllMemRes() {
  while (!memRes_.empty()) {
    MemResBlock b = memRes_.front();
    memRes_.pop_front();
    b.freeFunction ? b.freeFunction(b.block) : std::free(b.block);
  }
}
