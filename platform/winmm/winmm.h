// The WINMM subset the client plays sound with: one effect channel shared by
// sndPlaySoundA and PlaySoundA, and the MCI string commands of the music player.
#pragma once

#include "platform/types.h"

// ---- effects ---------------------------------------------------------------
constexpr DWORD SND_SYNC = 0x0;
constexpr DWORD SND_ASYNC = 0x1;       // return at once; otherwise block until the sound ends
constexpr DWORD SND_NODEFAULT = 0x2;   // a missing sound is silent either way here
constexpr DWORD SND_MEMORY = 0x4;      // the name points at the WAV's bytes
constexpr DWORD SND_NOSTOP = 0x10;     // give up (FALSE) while any sound plays
constexpr DWORD SND_FILENAME = 0x20000;
constexpr DWORD SND_RESOURCE = 0x40004;  // the name is a resource id of the given module

// One process-wide channel: a new sound stops the one that plays, a NULL
// sound stops it. A missing file or resource, or bytes that are no PCM WAV,
// play nothing and give FALSE. Without SND_ASYNC the calling thread waits
// for the end of the sound and dispatches nothing meanwhile.
BOOL sndPlaySoundA(LPCSTR sound, UINT flags);
BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
inline constexpr auto& sndPlaySound = sndPlaySoundA;
inline constexpr auto& PlaySound = PlaySoundA;

// ---- MCI strings -----------------------------------------------------------
typedef DWORD MCIERROR;

constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_UNRECOGNIZED_KEYWORD = MCIERR_BASE + 3;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_DEVICE_OPEN = MCIERR_BASE + 9;
constexpr MCIERROR MCIERR_MISSING_COMMAND_STRING = MCIERR_BASE + 11;
constexpr MCIERROR MCIERR_PARAM_OVERFLOW = MCIERR_BASE + 12;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_MISSING_DEVICE_NAME = MCIERR_BASE + 36;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;

// Commands, the device being a file's full path (blanks allowed): "open <path>",
// "status <path> length" (milliseconds as text), "status <path> mode" ("playing"
// or "stopped"), "play <path>" (once, from the current position, returns at
// once), "seek <path> to start", "close <path>". 0 on success, else an MCI error
// code; a device that is not open gives MCIERR_INVALID_DEVICE_NAME. The answer
// is written NUL-terminated into `answer` (`size` bytes) when one is given.
MCIERROR mciSendStringA(LPCSTR command, LPSTR answer, UINT size, HWND callback);
inline constexpr auto& mciSendString = mciSendStringA;
