/*
 * Keeps a registry of resources keyed by name hashes and loads their data on demand, ending the
 * program when a picture, palette or script cannot be loaded. A registered name is hashed three
 * ways and its record stored under the first free hash; lookups hash the name again, find the
 * record and let LoadRecord choose a loader by type. A script needs the interpreter set
 * beforehand, and a picture that uses a global palette needs that palette loaded first. The
 * manager also tracks memory blocks handed out to callers and frees what is left on release.
 */
#include "engine/script/resource_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/engine_host.h"
#include "engine/core/engine_log.h"
#include "engine/core/engine_util.h"
#include "engine/core/seams.h"
#include "engine/render/image_info.h"
#include "engine/render/picture_loader.h"
#include "engine/render/text_renderer.h"
#include "engine/script/script_interpreter.h"
#include "platform/user/msgbox.h"
#include "platform/user/user.h"

namespace {
constexpr UINT kFirstUniqueId = 19840323;
ResourceManager* g_instance = nullptr;
std::function<ResourceNameHashes(const char*)> g_hasher;

// An installed hasher replaces all three hashes together, which lets a test force collisions.
ResourceNameHashes NameHashes(const char* fullName) {
  if (g_hasher) return g_hasher(fullName);
  return {HashName(fullName), HashNameShiftXor(fullName), HashNameMul31(fullName)};
}

std::string Format(const char* format, const char* text) {
  // The first call only measures; the second writes into a string of exactly that length, its
  // terminator landing in the string's own.
  int n = std::snprintf(nullptr, 0, format, text);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::snprintf(s.data(), s.size() + 1, format, text);
  return s;
}

// Held for one scope; also left when an exception passes.
class LockScope {
 public:
  LockScope(CRITICAL_SECTION& cs, BOOL& held) : cs_(cs), held_(held) {
    EnterCriticalSection(&cs_);
    // Set after entering and cleared before leaving, so the flag is written only by the thread
    // that owns the lock.
    held_ = TRUE;
  }
  ~LockScope() {
    held_ = FALSE;
    LeaveCriticalSection(&cs_);
  }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  CRITICAL_SECTION& cs_;
  BOOL& held_;
};
}  // namespace

void engine::testing::SetResourceNameHasher(std::function<ResourceNameHashes(const char*)> hasher) {
  g_hasher = std::move(hasher);
}

const ResourceTypes& GetResourceTypes() {
  // Hashed once, on the first call. The spellings are part of the key: a type name given at
  // registration must match them letter for letter.
  static const ResourceTypes types{HashName(".imge"), HashName(".script"), HashName(".sound"),
                                   HashName(".quad"), HashName(".unkown"), HashName(".pps")};
  return types;
}

// ---- the instance ------------------------------------------------------------------

ResourceManager* ResourceManager::GetInstance() {
  if (!g_instance) {
    g_instance = new ResourceManager();
    // Built once, along with the first instance; its destructor deletes whichever instance exists
    // at normal program end.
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

ResourceManager::ResourceManager() : baseDirectory_(GetExeDir()) {
  uniqueIds_.reserve(10);
  InitializeCriticalSection(&lock_);
  static const struct {
    const char* type;
    std::vector<const char*> extensions;
  } kTable[] = {
      {".imge", {".pps", ".png", ".jpg", ".gif", ".bmp", ".mng", ".ico", ".tga", ".tif", ".pcx", ".wbmp", ".wmf"}},
      {".sound", {".mp3", ".wav", ".ogg", ".mid"}},
      {".text", {".txt", ".doc"}},
      {".ini", {".ini", ".zri"}},
      {".vedio", {".avi", ".rm", ".rmvb", ".mpeg"}},
      {".script", {".zrs", ".lua"}},
      {".flash", {".swf", ".flv"}},
      {".http", {".htm", ".asp", ".html", ".aspx", ".jsp", ".php", ".cgi"}},
  };
  for (const auto& row : kTable)
    for (const char* e : row.extensions) extensionTypes_.emplace(HashName(e), HashName(row.type));
  // The sound library reads ".sound" records as raw bytes and lets go of them.
  soundLibrary_.readRecord = [this](const char* fullName, std::string* bytes) {
    // The bytes are copied out before ReleaseData frees them. The record itself stays registered,
    // so a later request reads the file again.
    ResourceRecord* r = GetRecordByName(fullName);
    if (!r || !r->data) return false;
    bytes->assign(static_cast<const char*>(r->data), r->size);
    ReleaseData(r->id);
    return true;
  };
}

ResourceManager::~ResourceManager() {
  // FailLoad leaves through std::exit, which does not unwind the stack, so a LockScope in
  // GetRecordByName may never have ended. The lock is left here before it is deleted.
  if (lockHeld_) {
    lockHeld_ = FALSE;
    LeaveCriticalSection(&lock_);
  }
  for (auto& [id, r] : records_) DefaultRelease(r);
  FreeAllMemRes();
  DeleteCriticalSection(&lock_);
}

// ---- registry ----------------------------------------------------------------------

UINT ResourceManager::RegisterFile(const char* path, const char* name, const char* typeName, BOOL preload,
                                   BOOL useBaseDirectory) {
  if (!path || !typeName) return 0;
  const std::string extension = GetExtension(path);
  // The type name is part of the resource name: "hero" with ".imge" is stored as "hero.imge", the
  // name FindImageId("hero") builds. Without a name the file's own is used.
  const std::string fullName = (name ? std::string(name) : GetFileNamePart(path)) + typeName;
  std::string fullPath = path;
  // Only the exact value 1 puts the base directory in front.
  if (useBaseDirectory == 1) {
    fullPath = baseDirectory_ + path;
    ToLowerGbk(fullPath.data());
  }
  return RegisterName(fullName.c_str(), fullPath.c_str(), preload ? RESOURCE_PRELOAD : 0, HashName(typeName),
                      HashName(extension.c_str()));
}

UINT ResourceManager::RegisterName(const char* fullName, const char* path, UINT flags, UINT typeHash,
                                   UINT extensionHash) {
  const ResourceNameHashes h = NameHashes(fullName ? fullName : "");
  return InsertRecord(h.h1, h.h2, h.h3, path, flags, typeHash, extensionHash);
}

// Tries each place InsertRecord may have used. For hashes 5, 7, 9 the record is at 5 with keys 7,
// 9, at 7 with keys 9, 5, or at 9 with keys 5, 7. All three values must agree, so a different name
// sharing one hash is not mistaken for it. An id of 0 is skipped because 0 means not found.
UINT ResourceManager::FindByHashes(const ResourceNameHashes& h) const {
  const UINT rotations[3][3] = {{h.h1, h.h2, h.h3}, {h.h2, h.h3, h.h1}, {h.h3, h.h1, h.h2}};
  for (const auto& r : rotations) {
    if (r[0] == 0) continue;
    auto it = records_.find(r[0]);
    if (it != records_.end() && it->second.key1 == r[1] && it->second.key2 == r[2]) return r[0];
  }
  return 0;
}

UINT ResourceManager::InsertRecord(UINT h1, UINT h2, UINT h3, const char* path, UINT flags, UINT typeHash,
                                   UINT extensionHash) {
  if (!path) return 0;
  // The same name stored before, under whichever rotation it got.
  if (UINT old = FindByHashes({h1, h2, h3})) RemoveResource(old);
  UINT id, key1, key2;
  // The first free hash becomes the id and the other two follow in rotation, the order
  // FindByHashes compares. With 5, 7, 9 and 5 taken by another name, the id is 7 and the keys are
  // 9 and 5.
  if (!records_.count(h1)) {
    id = h1, key1 = h2, key2 = h3;
  } else if (!records_.count(h2)) {
    id = h2, key1 = h3, key2 = h1;
  } else if (!records_.count(h3)) {
    id = h3, key1 = h1, key2 = h2;
  } else {
    char tail[64];
    // Three 32-bit numbers and their commas take at most 33 characters; the path, of any length,
    // goes through Format instead.
    std::snprintf(tail, sizeof tail, ",%u,%u,%u", h1, h2, h3);
    const std::string line = Format("资源名哈希冲突:%s", path) + tail;
    WriteLog("%s", line.c_str());
    // Does not return, so id and the keys are set whenever the code below runs.
    FailLoad(line.c_str());
  }
  ResourceRecord& r = records_[id];
  r = ResourceRecord{id, key1, key2, extensionHash, typeHash, flags, path, 0, nullptr};
  if ((flags & RESOURCE_PRELOAD) && !LoadRecord(r)) FailLoad(r.path.c_str());
  return id;
}

UINT ResourceManager::FindId(const char* fullName) {
  if (!fullName) return 0;
  return FindByHashes(NameHashes(fullName));
}

UINT ResourceManager::FindImageId(const char* name) {
  return FindId((std::string(name ? name : "") + ".imge").c_str());
}

UINT ResourceManager::FindExtensionType(UINT extensionHash) const {
  auto it = extensionTypes_.find(extensionHash);
  return it == extensionTypes_.end() ? 0 : it->second;
}

ResourceRecord* ResourceManager::GetRecord(UINT id) {
  auto it = records_.find(id);
  if (it == records_.end()) return nullptr;
  ResourceRecord& r = it->second;
  // A record with the preload flag was loaded on insertion. DefaultRelease clears the flag, so a
  // released record is loaded again here at its next use.
  if (!(r.flags & RESOURCE_PRELOAD) && !LoadRecord(r)) FailLoad(r.path.c_str());
  return &r;
}

ResourceRecord* ResourceManager::GetRecordByName(const char* fullName) {
  // Held over lookup and load, so two threads asking by name do not both load the same record.
  LockScope hold(lock_, lockHeld_);
  UINT id = FindId(fullName);
  return id ? GetRecord(id) : nullptr;
}

void* ResourceManager::GetData(UINT id) {
  ResourceRecord* r = GetRecord(id);
  return r ? r->data : nullptr;
}

void* ResourceManager::GetDataByName(const char* fullName) {
  ResourceRecord* r = GetRecordByName(fullName);
  return r ? r->data : nullptr;
}

// The cast holds only for records of the image type; the caller must pass such an id.
ImageInfo* ResourceManager::GetImage(UINT id) { return static_cast<ImageInfo*>(GetData(id)); }

ImageInfo* ResourceManager::GetImageByName(const char* name) {
  return static_cast<ImageInfo*>(GetDataByName((std::string(name ? name : "") + ".imge").c_str()));
}

Palette* ResourceManager::FindPalette(const char* name) {
  if (!name) return nullptr;
  auto it = palettes_.find(name);
  return it == palettes_.end() ? nullptr : &it->second;
}

HCURSOR ResourceManager::FindCursor(const char* name) const {
  if (!name) return nullptr;
  auto it = cursors_.find(name);
  return it == cursors_.end() ? nullptr : it->second;
}

// Frees the data but keeps the record; RemoveResource drops both.
void ResourceManager::ReleaseData(UINT id) {
  auto it = records_.find(id);
  if (it != records_.end()) DefaultRelease(it->second);
}

void ResourceManager::RemoveResource(UINT id) {
  auto it = records_.find(id);
  if (it == records_.end()) return;
  DefaultRelease(it->second);
  records_.erase(it);
}

// ---- loading -----------------------------------------------------------------------

bool ResourceManager::LoadRecord(ResourceRecord& r) {
  // Palettes and scripts leave data null, so this shortcut never applies to them and each load
  // reads their file again.
  if (r.data) return true;
  const ResourceTypes& t = GetResourceTypes();
  if (r.typeHash == t.image) return LoadImage(r);
  if (r.typeHash == t.script) return LoadScript(r);
  if (r.typeHash == t.quad) return LoadPalette(r);
  // Any other type is the file's bytes; a file that is not there leaves them null.
  DWORD size = 0;
  // The record takes over the array, which DefaultRelease frees with delete[].
  r.data = ReadWholeFile(r.path.c_str(), &size).release();
  if (r.data) r.size = size;
  return true;
}

bool ResourceManager::LoadImage(ResourceRecord& r) {
  auto* image = new ImageInfo();
  image->resourceId = r.id;
  image->colorKey = kDefaultColorKey;
  image->flags = IMAGE_KEYED;
  // Stored before loading, so a picture that fails halfway is still owned by the record and freed
  // with it.
  r.data = image;
  if (r.extensionHash == GetResourceTypes().pps) {
    DWORD size = 0;
    std::unique_ptr<char[]> bytes = ReadWholeFile(r.path.c_str(), &size);
    return bytes && LoadPps(bytes.get(), size, *image, r.path.c_str()) != 0;
  }
  std::string extension = GetExtension(r.path.c_str());
  ToLowerGbk(extension.data());
  PictureLoader loader;
  if (!loader.LoadFile(r.path.c_str(), extension.c_str(), *image)) {
    WriteLog("图片%s加载失败!", r.path.c_str());
    return false;
  }
  return true;
}

UINT ResourceManager::LoadPps(const char* bytes, size_t size, ImageInfo& image, const char* path) {
  const char* why = "";
  const UINT total = ParsePps(reinterpret_cast<const BYTE*>(bytes), size, image, &why);
  if (!total) {
    WriteLog("pps:结构加载错误,%s:%s", why, path);
    return 0;
  }
  // Such a picture carries only the palette's name; the entries come from a palette LoadPalette
  // has stored.
  if (image.flags & IMAGE_GLOBAL_PALETTE) {
    Palette* palette = FindPalette(image.paletteName);
    if (!palette) {
      WriteLog("pps:结构加载错误,全局调色板%s未在内存中!", image.paletteName);
      return 0;
    }
    // A longer palette is accepted, a shorter one is not: 256 entries serve a picture that needs
    // 16, but 200 cannot serve one that needs 256.
    if (palette->GetCount() < image.paletteCount) {
      WriteLog("pps:结构加载错误,全局调色板%s长度不匹配!", image.paletteName);
      return 0;
    }
    // Borrowed, not copied: the stored palette must outlive the picture's use of it.
    image.palette = const_cast<BYTE*>(palette->GetEntries());
  }
  return total;
}

bool ResourceManager::LoadPalette(ResourceRecord& r) {
  DWORD size = 0;
  std::unique_ptr<char[]> bytes = ReadWholeFile(r.path.c_str(), &size);
  Palette palette;
  if (!bytes || !palette.Load(reinterpret_cast<const BYTE*>(bytes.get()), size)) return false;
  // Stored under the name inside the file, not the record's. The record's data stays null, so
  // palettes are reached through FindPalette and not GetData.
  palettes_.emplace(palette.GetName(), palette);  // a palette of that name stays
  return true;
}

bool ResourceManager::LoadScript(ResourceRecord& r) {
  // False makes the caller end the program through FailLoad, so scripts cannot be preloaded before
  // an interpreter is set.
  if (!interpreter_) return false;
  DWORD size = 0;
  std::unique_ptr<char[]> bytes = ReadWholeFile(r.path.c_str(), &size);
  return bytes && interpreter_->LoadScriptText(bytes.get()) != -1;
}

void ResourceManager::DefaultRelease(ResourceRecord& r) {
  // Must mirror how LoadRecord allocated: an ImageInfo for pictures, a char array for raw files.
  // Deleting null, as for palettes and scripts, does nothing.
  if (r.typeHash == GetResourceTypes().image)
    delete static_cast<ImageInfo*>(r.data);  // its buffers go with it
  else
    delete[] static_cast<char*>(r.data);
  r.data = nullptr;
  r.flags &= ~RESOURCE_PRELOAD;
}

void ResourceManager::FailLoad(const char* name) {
  if (!name) name = "";
  WriteLog("资源载入错误:%s未找到", name);
  // Nothing may run after the box but the release and the exit.
  HWND owner = nullptr;
  if (host_) {
    // The message box runs its own message loop, which could otherwise drive the engine on while a
    // resource is missing.
    host_->HaltForFatalExit();
    owner = host_->GetMainWindow();
  }
  MessageBoxA(owner, Format("资源:%s未能正确的载入,请重新下载游戏!", name).c_str(), nullptr, MB_OK);
  ReleaseAll();
  // Exit also runs the static object in GetInstance, which deletes this manager.
  std::exit(0);
}

void ResourceManager::ReleaseAll() {
  // With three users, two calls only count down to 1 and the third releases everything.
  if (users_ > 1) {
    --users_;
    return;
  }
  users_ = 0;
  if (soundLibrary_.GetSoundFlags() & SOUND_LIBRARY_STARTED) soundLibrary_.ShutdownBass();
  ClearUniqueIds();
  // Records go before the palettes, so no picture outlives palette entries it points to.
  for (auto& [id, r] : records_) DefaultRelease(r);
  records_.clear();
  palettes_.clear();
  cursors_.clear();
  FreeAllMemRes();
}

// ---- the rest ----------------------------------------------------------------------

BOOL ResourceManager::SetBaseDirectory(const char* path) {
  if (!path) return FALSE;
  const size_t length = std::strlen(path);
  if (length > kMaxBaseDirectory) {
    WriteLog("ResourceManager::SetBaseDirectory,路径过长(%zu)", length);
    return FALSE;
  }
  // RegisterFile joins this and the path without adding a separator, so the directory must end in
  // one. A refused path leaves the former directory in place.
  baseDirectory_.assign(path, length);
  return TRUE;
}

UINT ResourceManager::NewUniqueId() {
  // One above the last id given. After ClearUniqueIds the count starts over, so earlier values
  // come up again.
  UINT id = uniqueIds_.empty() ? kFirstUniqueId : uniqueIds_.back() + 1;
  uniqueIds_.push_back(id);
  return id;
}

void ResourceManager::ClearUniqueIds() { uniqueIds_.clear(); }

TextRenderer* ResourceManager::GetTextRenderer() {
  if (!textRenderer_) textRenderer_ = engine::GetSeams().textRenderer();
  return textRenderer_.get();
}

void* ResourceManager::NewMemRes(size_t size, void (*freeFunction)(void*)) {
  // malloc(0) may return null, which would look like lack of memory, so one byte is requested; the
  // recorded size stays 0.
  void* block = std::malloc(size ? size : 1);
  if (!block) {
    WriteLog("ResourceManager::NewMemRes,内存申请失败");
    MessageBoxA(nullptr, "系统内存不足!请重新启动您的电脑。", nullptr, MB_OK);
    PostQuitMessage(0);
    return nullptr;
  }
  // A null free function means std::free. New blocks go to the front, so FreeAllMemRes frees the
  // newest first.
  memRes_.push_front(MemResBlock{block, size, freeFunction});
  return block;
}

size_t ResourceManager::FreeMemRes(void* block) {
  for (auto it = memRes_.begin(); it != memRes_.end(); ++it) {
    if (it->block != block) continue;
    size_t size = it->size;
    void (*f)(void*) = it->freeFunction;
    // Size and function are copied first because erasing invalidates the iterator. With the entry
    // gone before the function runs, a nested call for the same block finds nothing and returns 0.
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
  // Takes the front entry off before freeing it and keeps no iterator, so a free function may
  // itself release other blocks.
  while (!memRes_.empty()) {
    MemResBlock b = memRes_.front();
    memRes_.pop_front();
    b.freeFunction ? b.freeFunction(b.block) : std::free(b.block);
  }
}
