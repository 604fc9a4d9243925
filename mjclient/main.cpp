// The program's one application object; platform_winmain runs it.
#include "mjclient/mj_game_app.h"

CMJGameApp theApp;
