// The single property modifiers (SPRMs) the Word reader understands, by the names the public
// description of the Word binary format gives them. A Word 97 opcode packs its operand size (top
// three bits), its property class (sgc, bits 10-12) and its number; the Word 6/95 opcodes of the
// section properties are one byte and listed apart.
#pragma once

#include <cstdint>

namespace WordSprm {

// ---- Character properties (sgc 2).
inline constexpr uint16_t sprmCFRMarkDel = 0x0800;
inline constexpr uint16_t sprmCFFldVanish = 0x0802;
inline constexpr uint16_t sprmCFData = 0x0806;
inline constexpr uint16_t sprmCFOle2 = 0x080A;
// Sgc() takes bits 10 to 12 of the opcode; for example, 0x0835 shifted right by 10 is 2, and 2 & 7
// gives class 2, character.
inline constexpr uint16_t sprmCFBold = 0x0835;
inline constexpr uint16_t sprmCFItalic = 0x0836;
inline constexpr uint16_t sprmCFStrike = 0x0837;
inline constexpr uint16_t sprmCFShadow = 0x0839;
inline constexpr uint16_t sprmCFSmallCaps = 0x083A;
inline constexpr uint16_t sprmCFCaps = 0x083B;
inline constexpr uint16_t sprmCFVanish = 0x083C;
inline constexpr uint16_t sprmCFImprint = 0x0854;
inline constexpr uint16_t sprmCFSpec = 0x0855;
inline constexpr uint16_t sprmCFEmboss = 0x0858;
inline constexpr uint16_t sprmCFBiDi = 0x085A;
inline constexpr uint16_t sprmCHighlight = 0x2A0C;
inline constexpr uint16_t sprmCKul = 0x2A3E;
inline constexpr uint16_t sprmCIco = 0x2A42;
inline constexpr uint16_t sprmCIss = 0x2A48;
inline constexpr uint16_t sprmCFDStrike = 0x2A53;
// WordCharacterCSS converts the style this names in place, skips a style already met further up
// the chain, and is bounded by TWordDocument::StyleWorkLeft.
inline constexpr uint16_t sprmCIstd = 0x4A30;
inline constexpr uint16_t sprmCHps = 0x4A43;
inline constexpr uint16_t sprmCRgFtc0 = 0x4A4F;
inline constexpr uint16_t sprmCBrc80 = 0x6865;
inline constexpr uint16_t sprmCCv = 0x6870;
inline constexpr uint16_t sprmCCvUl = 0x6877;
inline constexpr uint16_t sprmCPicLocation = 0x6A03;
inline constexpr uint16_t sprmCSymbol = 0x6A09;
inline constexpr uint16_t sprmCShd = 0xCA71;
inline constexpr uint16_t sprmCBrc = 0xCA72;

// ---- Paragraph properties (sgc 1).
inline constexpr uint16_t sprmPJc80 = 0x2403;
inline constexpr uint16_t sprmPFKeep = 0x2405;
inline constexpr uint16_t sprmPFPageBreakBefore = 0x2407;
inline constexpr uint16_t sprmPIlvl = 0x260A;
inline constexpr uint16_t sprmPIlfo = 0x460B;
inline constexpr uint16_t sprmPChgTabsPapx = 0xC60D;
inline constexpr uint16_t sprmPDxaRight80 = 0x840E;
inline constexpr uint16_t sprmPDxaLeft80 = 0x840F;
inline constexpr uint16_t sprmPDxaLeft180 = 0x8411;
inline constexpr uint16_t sprmPDyaLine = 0x6412;
inline constexpr uint16_t sprmPDyaBefore = 0xA413;
inline constexpr uint16_t sprmPDyaAfter = 0xA414;
inline constexpr uint16_t sprmPChgTabs = 0xC615;
inline constexpr uint16_t sprmPFInTable = 0x2416;
// SyncTableDepth checks this with IsOn, so the first operand byte must be 1 or 0x81; a cell-end
// paragraph at depth above 0 with this on opens neither a new td nor a div.
inline constexpr uint16_t sprmPFTtp = 0x2417;
inline constexpr uint16_t sprmPDxaAbs = 0x8418;
inline constexpr uint16_t sprmPDyaAbs = 0x8419;
inline constexpr uint16_t sprmPDxaWidth = 0x841A;
inline constexpr uint16_t sprmPPc = 0x261B;
inline constexpr uint16_t sprmPBrcTop80 = 0x6424;
inline constexpr uint16_t sprmPBrcLeft80 = 0x6425;
inline constexpr uint16_t sprmPBrcBottom80 = 0x6426;
inline constexpr uint16_t sprmPBrcRight80 = 0x6427;
inline constexpr uint16_t sprmPFWidowControl = 0x2431;
inline constexpr uint16_t sprmPFWordWrap = 0x2434;
inline constexpr uint16_t sprmPOutLvl = 0x2640;
inline constexpr uint16_t sprmPFBiDi = 0x2441;
inline constexpr uint16_t sprmPFInnerTableCell = 0x244B;
// This plays the same part as sprmPFTtp for a nested table; SyncTableDepth checks both.
inline constexpr uint16_t sprmPFInnerTtp = 0x244C;
inline constexpr uint16_t sprmPShd = 0xC64D;
inline constexpr uint16_t sprmPHugePapx = 0x6646;
// The table depth SyncTableDepth brings the open table, tr and td elements to; it closes levels
// down to the depth, or opens them up to at most 64 levels.
inline constexpr uint16_t sprmPItap = 0x6649;
inline constexpr uint16_t sprmPDtap = 0x664A;
inline constexpr uint16_t sprmPDxaLeft1 = 0x8460;
inline constexpr uint16_t sprmPJc = 0x2461;

// ---- Table properties (sgc 5).
inline constexpr uint16_t sprmTFCantSplit90 = 0x3403;
inline constexpr uint16_t sprmTTableBorders80 = 0xD605;
inline constexpr uint16_t sprmTDyaRowHeight = 0x9407;
// The operand is a count byte itcMac, then itcMac+1 signed 16-bit cell edges in twips, then one
// 20-byte cell descriptor per cell. With itcMac 2 the descriptors start at 1 + 2*3 = 7 and 27, so
// the operand needs 47 bytes. A cell's width is edge j+1 minus edge j. In a walk this is the only
// table opcode EndTableRow reads.
inline constexpr uint16_t sprmTDefTable = 0xD608;
// Two bytes per cell: the foreground colour index is in the low 5 bits and the background in the
// next 5; 31 adds no background.
inline constexpr uint16_t sprmTDefTableShd80 = 0xD609;
inline constexpr uint16_t sprmTFBiDi = 0x560B;
// One 10-byte SHD per cell; a short last entry is passed with fewer bytes, and the missing bytes
// read as zero.
inline constexpr uint16_t sprmTDefTableShd = 0xD612;
// Brc entries of 8 bytes; entries 4 and 5 go onto every cell of the row, as top and bottom and as
// left and right, or as one border when the two give the same CSS.
inline constexpr uint16_t sprmTTableBorders = 0xD613;
inline constexpr uint16_t sprmTFKeepFollow = 0x3619;
// Four bytes per cell, with red, green and blue in the first three, made opaque; the same layout
// holds for the other three sides.
inline constexpr uint16_t sprmTBrcTopCv = 0xD61A;
inline constexpr uint16_t sprmTBrcLeftCv = 0xD61B;
inline constexpr uint16_t sprmTBrcBottomCv = 0xD61C;
inline constexpr uint16_t sprmTBrcRightCv = 0xD61D;
inline constexpr uint16_t sprmTVertMerge = 0xD62B;

// ---- Section properties (sgc 4).
inline constexpr uint16_t sprmSBkc = 0x3009;
inline constexpr uint16_t sprmSFTitlePage = 0x300A;
inline constexpr uint16_t sprmSDyaHdrTop = 0xB017;
inline constexpr uint16_t sprmSDyaHdrBottom = 0xB018;
// 0xB01F shifted right by 10 and masked with 7 gives 4, the section class.
inline constexpr uint16_t sprmSXaPage = 0xB01F;
inline constexpr uint16_t sprmSYaPage = 0xB020;
inline constexpr uint16_t sprmSDxaLeft = 0xB021;
inline constexpr uint16_t sprmSDxaRight = 0xB022;
inline constexpr uint16_t sprmSDyaTop = 0x9023;
inline constexpr uint16_t sprmSDyaBottom = 0x9024;

}  // namespace WordSprm

// The same section properties in the one-byte opcodes of Word 6/95.
namespace Word6Sprm {

// These one-byte opcodes are kept in the 16-bit Opcode field, where Sgc() gives 0 for any of them;
// their operand sizes come from Word6OperandSize.
inline constexpr uint8_t sprmSBkc = 142;
inline constexpr uint8_t sprmSFTitlePage = 143;
inline constexpr uint8_t sprmSDyaHdrTop = 156;
inline constexpr uint8_t sprmSDyaHdrBottom = 157;
inline constexpr uint8_t sprmSXaPage = 164;
inline constexpr uint8_t sprmSYaPage = 165;
inline constexpr uint8_t sprmSDxaLeft = 166;
inline constexpr uint8_t sprmSDxaRight = 167;
inline constexpr uint8_t sprmSDyaTop = 168;
inline constexpr uint8_t sprmSDyaBottom = 169;

}  // namespace Word6Sprm
