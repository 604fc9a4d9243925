// Every file the builder makes, one row each: where it lies below the output
// folder, its size, colour key and frames, what draws it and who loads it.
// Tests walk the same rows to check the files.
#pragma once

#include <string>
#include <vector>

#include "tools/asset_builder/writers.h"

namespace assets {

enum class Format { Bmp, Png, Pps, Ico };

enum class Art {
  FaceStrip,    // 47 tile faces side by side
  TileBack,     // a face-down tile
  TileBackTwo,  // one back serving two cell sizes from its top-left corner
  TileSide,     // a standing tile seen edge-on
  Joker,        // the joker mark over a large tile
  WinTile,      // the version-1 win picture
  Dice,         // nine tumbling frames ending on a face
  Clock,
  ClockHand,    // eight directions
  Digits,       // 0-9
  Winds,        // east, south, west, north
  Buff,         // banker mark and the system bar's icons
  Button,       // a captioned button
  ButtonStates, // normal, hovered, pressed, disabled frames
  OpButtons,    // peng, kong, chi, hu, pass, cancel
  Label,        // a captioned board
  Arrow,
  Hand,
  Particles,
  BarPiece,     // left cap, middle, right cap of a bar
  Cloth,
  Settlement,
  Plain,        // a skin background tile
  BankerMarks,
  Face,         // lobby emoticon
  Portrait,     // lobby portrait
};

// The upright face of a tile strip and how it becomes a cell: the face is
// drawn faceWidth x faceHeight, turned by quarter turns clockwise (its top
// then points right, down or left) and stands on an edge strip `edge` rows
// high.
struct TileShape {
  int faceWidth = 0, faceHeight = 0, turns = 0, edge = 0;
  bool dimmed = false;
};

struct Asset {
  std::string path;  // below the output folder, '/' separated, GBK
  Format format;
  int width, height;  // the file's (one frame's for a sprite)
  COLORREF key;       // kNoKey: none
  int frames;         // cells side by side, or a sprite's frames
  int cellWidth, cellHeight;
  Art art;
  int arg;            // the art's own: die number, bar piece, style ...
  TileShape shape;
  std::string text;   // caption, GBK
  std::string use;    // who loads it
};

// The styles of the table's skin folders besides "Common".
const std::vector<std::string>& TableStyles();

std::vector<Asset> Inventory();
// Pictures that cover their whole rectangle: backgrounds and bar middles.
bool IsSolid(const Asset& a);

// The folders made empty, and the text files, below the output folder.
std::vector<std::string> EmptyFolders();
struct TextFile {
  std::string path;
  std::string text;  // GBK
};
std::vector<TextFile> TextFiles();

// Draws the asset's whole picture (every frame of a sprite one after another
// in `frames`).
std::vector<Canvas> Draw(const Asset& a);

}  // namespace assets
