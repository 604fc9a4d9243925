// The program's entry for executables built on the MFC layer: a library
// linked into test programs must not define main, so this one lives in its
// own target (platform_winmain) that only programs with a CWinApp link.
#include "platform/display/display.h"
#include "platform/mfc/afxwin.h"

int main() {
  int code = AfxWinMain(::GetModuleHandleA(nullptr), nullptr, ::GetCommandLineA(), SW_SHOWNORMAL);
  // The display thread ends before the exit handlers take down what it uses.
  platform::display::Shutdown();
  return code;
}
