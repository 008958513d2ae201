// Record numbers of the binary workbook stream (BIFF8, most of them BIFF5 too) that the writer and
// the reader share, and the colour palette a workbook starts with.
#pragma once

#include <cstdint>

namespace xls {

enum : uint16_t {
  rtBof = 0x0809,
  rtEof = 0x000A,
  rtCodepage = 0x0042,
  rtDateMode = 0x0022,
  rtFormat = 0x041E,
  rtWindow1 = 0x003D,
  rtFont = 0x0031,
  rtXf = 0x00E0,
  rtStyle = 0x0293,
  rtPalette = 0x0092,
  rtBoundSheet = 0x0085,
  rtMsoDrawingGroup = 0x00EB,
  rtSst = 0x00FC,
  rtExtSst = 0x00FF,
  rtContinue = 0x003C,
  rtDimensions = 0x0200,
  rtWindow2 = 0x023E,
  rtLabelSst = 0x00FD,
  rtLabel = 0x0204,
  rtRString = 0x00D6,
  rtNumber = 0x0203,
  rtRk = 0x027E,
  rtFormula = 0x0006,
  rtMulRk = 0x00BD,
  rtMulBlank = 0x00BE,
  rtBoolErr = 0x0205,
  rtBlank = 0x0201,
  rtMsoDrawing = 0x00EC,
  rtObj = 0x005D,
  rtTxo = 0x01B6,
  rtNote = 0x001C,
  rtString = 0x0207,  // a formula's text result
};

constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBiff5 = 0x0500;  // also BIFF7: 8-bit text in the workbook's code page
constexpr uint16_t kObjectNote = 0x19;

// Palette entries 8 to 63 as 0xRRGGBB; entries 0 to 7 are fixed (the first eight of these).
constexpr uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

}  // namespace xls
