#include "resources/built_in.h"

namespace platform::res {
namespace {

const TableBuilder& Built() {
  // Never destroyed: sounds may still play from these bytes during exit.
  static const TableBuilder* t = [] {
    auto* b = new TableBuilder();
    AddMenus(*b);
    AddImages(*b);
    AddSounds(*b);
    AddToolbars(*b);
    return b;
  }();
  return *t;
}

constexpr StringEntry kStrings[] = {
    {128, ""},  // the document template's string: no title parts
};

}  // namespace

std::span<const Blob> Blobs() { return Built().blobs; }
std::span<const StringEntry> Strings() { return kStrings; }

}  // namespace platform::res
