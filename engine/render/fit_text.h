// Chooses how a short label is written into a box: font height, character
// spacing, row spacing, left margin and top offset, shortening the label with
// two dots when it cannot fit. Assumes the text renderer's fixed advances.
#pragma once

#include <string>

#include "engine/render/text_renderer.h"
#include "platform/types.h"

// Writes height, pitch, row space and left margin into `style` and returns
// (left, top); margins or a height of 0 are chosen here. `label` may be
// shortened. Every value returned or written is at least 0.
POINT FitTextInBox(INT width, INT height, std::string& label, TextStyle& style, INT marginX, INT marginY,
                   INT fixedHeight);

// The label's shortening step: under 3 bytes empty, under 5 its first
// character, else its end replaced by "..".
void ShortenLabel(std::string& label);
