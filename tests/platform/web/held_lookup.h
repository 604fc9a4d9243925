// A name lookup that does not answer: this file's getaddrinfo, linked into a
// test program, stands in for the C library's (libcurl's resolver threads
// call it too). Lookups of the held name wait until Release; every other
// name goes on to the real resolver.
#pragma once

#include <string>

namespace heldlookup {

// Lookups of `name` wait from now on. The environment's proxies are dropped
// for the rest of the program, so that a download looks the name up itself.
void Hold(const std::string& name);
// True once a lookup of the held name waits; false after 20 s (a broken
// build, not a timing).
bool AwaitWaiting();
// Whether a lookup of the held name waits at this moment.
bool Waiting();
// Ends the hold: waiting lookups fail as names not found, and this returns
// once all of them have returned. A lookup left waiting for 30 s returns by
// itself, so that a fault fails a test instead of hanging it.
void Release();

}  // namespace heldlookup
