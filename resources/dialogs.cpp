// The program's dialog templates. Rectangles are in dialog units of the one
// dialog font ("宋体" 9: a unit is 1.5 pixels each way).
#include "platform/user/dialog.h"

namespace {

using platform::DialogItemTemplate;
using platform::DialogTemplate;

// Control styles, named here so the tables read plainly.
constexpr DWORD kVis = WS_VISIBLE;
constexpr DWORD kTab = WS_TABSTOP;
constexpr DWORD kPush = 0x0000;        // push button
constexpr DWORD kDefPush = 0x0001;     // default push button
constexpr DWORD kAutoCheck = 0x0003;   // check box that toggles itself
constexpr DWORD kGroupBox = 0x0007;
constexpr DWORD kLeft = 0x0000;        // static, left-aligned text
constexpr DWORD kCenter = 0x0001;      // static, centred text
constexpr DWORD kIcon = 0x0003;        // static showing an icon
constexpr DWORD kBitmap = 0x000E;      // static showing a bitmap
constexpr DWORD kNotify = 0x0100;      // static that reports clicks
constexpr DWORD kReadOnly = 0x0800;    // edit
constexpr DWORD kAutoHScroll = 0x0080; // edit
constexpr DWORD kMultiLine = 0x0004;   // edit, rich edit
constexpr DWORD kReport = 0x0001;      // list view: report view
constexpr DWORD kSingleSel = 0x0004;   // list view
constexpr DWORD kShowSelAlways = 0x0008;

constexpr DWORD kPopupBox = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kChildForm = WS_CHILD | DS_CONTROL | DS_SETFONT;
constexpr const char* kFace = "宋体";

// 132: the advert pane; static 135 is the HTML control's placeholder.
constexpr DialogItemTemplate kAdvert[] = {
    {"Static", 135, "", kVis | kLeft, 0, 18, 7, 31, 14},
};

// 139: the operate bar's four buttons; the pane lays them out itself.
constexpr DialogItemTemplate kOperate[] = {
    {"Button", 1001, "规则", kVis | kTab | kPush, 0, 5, 4, 33, 24},
    {"Button", 1002, "设置", kVis | kTab | kPush, 0, 44, 4, 33, 24},
    {"Button", 1003, "更多", kVis | kTab | kPush, 0, 83, 4, 33, 24},
    {"Button", 1004, "离开", kVis | kTab | kPush, 0, 122, 4, 33, 24},
};

// 140: the version-1 table pane's buttons, all hidden; the claim buttons and
// the further ones also disabled. The table is drawn whole, often and also
// straight through a DC, so the pane leaves its buttons out of its drawing.
constexpr DWORD kClaim = kTab | kPush | WS_DISABLED;
constexpr DialogItemTemplate kTable1[] = {
    {"Button", 1800, "开始", kTab | kPush, 0, 115, 120, 55, 18},
    {"Button", 1801, "请求看牌", kTab | kPush, 0, 0, 140, 50, 18},
    {"Button", 1810, "过", kClaim, 0, 114, 82, 20, 18},
    {"Button", 1811, "胡", kClaim, 0, 141, 82, 20, 18},
    {"Button", 1812, "豆", kClaim, 0, 168, 82, 20, 18},
    {"Button", 1813, "碰", kClaim, 0, 195, 82, 20, 18},
    {"Button", 1814, "吃", kClaim, 0, 222, 82, 20, 18},
    {"Button", 1815, "", kClaim, 0, 114, 102, 20, 18},
    {"Button", 1816, "", kClaim, 0, 141, 102, 20, 18},
    {"Button", 1817, "", kClaim, 0, 168, 102, 20, 18},
    {"Button", 1818, "", kClaim, 0, 195, 102, 20, 18},
    {"Button", 1819, "", kClaim, 0, 222, 102, 20, 18},
};

// 141: the dialog bar: no size of its own, one tiny button.
constexpr DialogItemTemplate kDialogBar[] = {
    {"Button", 1046, "", kVis | kPush, 0, 0, 0, 6, 5},
};

// 142: the wait dialog: text 1009 and the bar 1008.
constexpr DialogItemTemplate kWait[] = {
    {"Static", 1009, "", kVis | kCenter, 0, 17, 12, 174, 18},
    {"Static", 1008, "", kVis | kLeft, 0, 5, 32, 197, 9},
};

// 143: the game message box.
constexpr DialogItemTemplate kMessageBox[] = {
    {"Button", 2, "取消", kVis | kTab | kPush, 0, 95, 46, 50, 18},
    {"Button", 1, "确定", kVis | kTab | kDefPush, 0, 39, 46, 50, 18},
    {"Static", 1012, "", kVis | kIcon, 0, 7, 8, 20, 20},
    {"Static", 1011, "10", kVis | kLeft, 0, 150, 50, 17, 8},
    {"Static", 1010, "", kVis | kLeft, 0, 39, 11, 130, 31},
};

// 145: the settings dialog.
constexpr DialogItemTemplate kSettings[] = {
    {"Button", IDC_STATIC, "打牌设置", kVis | kGroupBox, 0, 7, 5, 216, 66},
    {"Button", 1088, "快速抓牌（可能会泄漏牌张信息，高手之间打牌慎用）", kVis | kTab | kAutoCheck, 0, 15, 19, 202, 10},
    {"Button", 1067, "不接受看牌请求", kVis | kTab | kAutoCheck, 0, 15, 36, 202, 10},
    {"Button", 1032, "打牌时保持安静", kVis | kTab | kAutoCheck, 0, 15, 53, 202, 10},
    {"Button", 1, "确定", kVis | kTab | kDefPush, 0, 58, 80, 50, 14},
    {"Button", 2, "取消", kVis | kTab | kPush, 0, 122, 80, 50, 14},
};

// 146: the player details: the face frame, read-only fields at x 39 with
// their labels at x 4, the two links at the bottom. The rows from 昵称 down
// start below the 32 x 32 face, which the dialog paints over its frame.
constexpr DWORD kField = kVis | kReadOnly | kAutoHScroll;
constexpr DWORD kLabel = kVis | kLeft;
constexpr DialogItemTemplate kDetails[] = {
    {"Static", 1033, "", kVis | kLeft, 0, 5, 3, 15, 14},
    {"Edit", 1040, "", kField, 0, 39, 6, 60, 12},
    {"Static", IDC_STATIC, "昵称", kLabel, 0, 4, 26, 34, 10},
    {"Edit", 1042, "", kField, 0, 39, 24, 60, 12},
    {"Static", IDC_STATIC, "财富等级", kLabel, 0, 4, 38, 34, 10},
    {"Edit", 1043, "", kField, 0, 39, 36, 60, 12},
    {"Static", IDC_STATIC, "银子", kLabel, 0, 4, 50, 34, 10},
    {"Edit", 1044, "", kField, 0, 39, 48, 60, 12},
    {"Static", IDC_STATIC, "级别", kLabel, 0, 4, 62, 34, 10},
    {"Edit", 1047, "", kField, 0, 39, 60, 60, 12},
    {"Static", IDC_STATIC, "积分", kLabel, 0, 4, 74, 34, 10},
    {"Edit", 1049, "", kField, 0, 39, 72, 60, 12},
    {"Static", IDC_STATIC, "经验", kLabel, 0, 4, 86, 34, 10},
    {"Edit", 1045, "", kField, 0, 39, 84, 60, 12},
    {"Static", IDC_STATIC, "断线率", kLabel, 0, 4, 98, 34, 10},
    {"Edit", 1048, "", kField, 0, 39, 96, 60, 12},
    {"Static", IDC_STATIC, "网速", kLabel, 0, 4, 110, 34, 10},
    {"Edit", 1046, "", kField, 0, 39, 108, 60, 12},
    {"Static", IDC_STATIC, "赢", kLabel, 0, 4, 122, 34, 10},
    {"Edit", 1050, "", kField, 0, 39, 120, 60, 12},
    {"Static", IDC_STATIC, "输", kLabel, 0, 4, 134, 34, 10},
    {"Edit", 1051, "", kField, 0, 39, 132, 60, 12},
    {"Static", IDC_STATIC, "和", kLabel, 0, 4, 146, 34, 10},
    {"Edit", 1052, "", kField, 0, 39, 144, 60, 12},
    {"Static", IDC_STATIC, "胜率", kLabel, 0, 4, 158, 34, 10},
    {"Edit", 1053, "", kField, 0, 39, 156, 60, 12},
    {"Static", IDC_STATIC, "我的好友", kLabel, 0, 4, 170, 34, 10},
    {"Edit", 1054, "", kField, 0, 39, 168, 60, 12},
    {"Static", IDC_STATIC, "不受欢迎", kLabel, 0, 4, 182, 34, 10},
    {"Edit", 1055, "", kField, 0, 39, 180, 60, 12},
    {"Static", IDC_STATIC, "正在旁观", kLabel, 0, 4, 194, 34, 10},
    {"Edit", 1056, "", kField, 0, 39, 192, 60, 12},
    {"Static", 1035, "刷新", kVis | kNotify | kLeft, 0, 51, 213, 20, 10},
    {"Static", 1034, "关闭", kVis | kNotify | kLeft, 0, 82, 213, 20, 10},
};

// 147: the chat pane's display.
constexpr DialogItemTemplate kChat[] = {
    {"RICHEDIT", 1005, "", kVis | kTab | WS_VSCROLL | kMultiLine, 0, 0, 0, 217, 110},
};

// 148: the look-request popup: caption text, portrait, the asker's name and two links.
constexpr DialogItemTemplate kLookRequest[] = {
    {"Static", IDC_STATIC, "请求\r\n看牌", kVis | kLeft, 0, 4, 6, 18, 20},
    {"Static", 1016, "", kVis | kBitmap, 0, 26, 6, 24, 24},
    {"Static", 1015, "", kVis | kNotify | kLeft, 0, 54, 8, 50, 10},
    {"Static", 1017, "同意", kVis | kNotify | kLeft, 0, 54, 36, 20, 10},
    {"Static", 1018, "拒绝", kVis | kNotify | kLeft, 0, 80, 36, 20, 10},
};

// 274: the settlement detail: seats (1093), the chosen seat's face, name and
// note, its scoring items (1092).
constexpr DWORD kList = kVis | kTab | WS_BORDER | kReport | kSingleSel | kShowSelAlways;
constexpr DialogItemTemplate kSettlement[] = {
    {"SysListView32", 1093, "", kList, 0, 7, 7, 250, 70},
    {"Static", 1089, "", kVis | kIcon, 0, 7, 82, 20, 20},
    {"Static", 1090, "", kVis | kLeft, 0, 32, 88, 100, 10},
    {"Static", 1091, "", kVis | kLeft, 0, 140, 88, 117, 10},
    {"SysListView32", 1092, "", kList, 0, 7, 106, 250, 100},
    {"Button", 1, "确定", kVis | kTab | kDefPush, 0, 107, 212, 50, 14},
};

constexpr DialogTemplate kDialogs[] = {
    {132, kChildForm, 0, 0, 0, 187, 100, "", kFace, 9, kAdvert},
    {138, kChildForm, 0, 0, 0, 217, 110, "", kFace, 9, {}},
    {139, kChildForm, 0, 0, 0, 160, 32, "", kFace, 9, kOperate},
    {140, kChildForm | WS_CLIPCHILDREN, 0, 0, 0, 274, 158, "", kFace, 9, kTable1},
    {141, kChildForm, 0, 0, 0, 0, 0, "", kFace, 9, kDialogBar},
    // System-modal: it stays over the game's window, which the layer's
    // DS_SYSMODAL alone would not keep.
    {142, WS_POPUP | WS_DISABLED | DS_SYSMODAL | DS_CENTER | DS_SETFONT, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 207, 45,
     "", kFace, 9, kWait},
    {143, kPopupBox | DS_CENTER, 0, 0, 0, 179, 71, "游戏", kFace, 9, kMessageBox},
    {144, kChildForm, 0, 0, 0, 200, 120, "", kFace, 9, {}},  // the pane makes its list itself
    {145, kPopupBox | DS_CENTER, 0, 0, 0, 230, 100, "设置", kFace, 9, kSettings},
    {146, kPopupBox, 0, 0, 0, 105, 227, "详细信息", kFace, 9, kDetails},
    {147, kChildForm, 0, 0, 0, 217, 110, "", kFace, 9, kChat},
    // A tray-style notice: it gives the foreground back to the game's window,
    // which must not then cover it.
    {148, WS_POPUP | DS_SETFONT, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 107, 53, "请求\r\n看牌", kFace, 9,
     kLookRequest},
    {274, kPopupBox | DS_CENTER, 0, 0, 0, 264, 232, "麻将", kFace, 9, kSettlement},
};

}  // namespace

namespace platform::res {

std::span<const DialogTemplate> Dialogs() { return kDialogs; }

}  // namespace platform::res
