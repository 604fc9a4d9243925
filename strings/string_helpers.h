// In-place text helpers shared by the rule model and the client framework.
#pragma once

// Ends the text after its last non-blank (0x20) and moves the rest to the start; returns text.
char* TrimSpaces(char* text);

// Cuts text at '|' into at most maxFields fields, in place. Returns the count; *rest gets the
// unsplit remainder after the last cut bar, or null when the whole text was split.
int SplitString(char* text, char** fields, int maxFields, char** rest);
