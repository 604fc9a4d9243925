// The program's entry for executables built on the MFC layer: a library
// linked into test programs must not define main, so this one lives in its
// own target (platform_winmain) that only programs with a CWinApp link.
#include "platform/mfc/afxwin.h"

int main() { return AfxWinMain(::GetModuleHandleA(nullptr), nullptr, ::GetCommandLineA(), SW_SHOWNORMAL); }
