/*
 * Loads RICHED20.DLL once and keeps its handle in a static object whose destructor frees it. A
 * failed load is tried again next call.
 */
#include "client/app/rich_edit_loader.h"

#include "platform/kernel/module.h"

namespace {
CRichEditLoader g_richEditLoader;
}  // namespace

CRichEditLoader::~CRichEditLoader() {
  if (m_hModule != nullptr) ::FreeLibrary(m_hModule);
}

BOOL CRichEditLoader::LoadRichEdit20() {
  if (!AfxInitRichEdit()) return FALSE;
  if (g_richEditLoader.m_hModule != nullptr) return TRUE;
  g_richEditLoader.m_hModule = ::LoadLibraryA("RICHED20.DLL");
  return g_richEditLoader.m_hModule != nullptr;
}
