// The settings file (".vqzLoomwork"): the two language selections and the names of the checked
// option controls, as UTF-16 little-endian text with a byte-order mark and CR LF between lines.
// Reading and writing the bytes lives here, apart from the window, so that the window's settings
// commands and the command-line cleaner read a file the same way. No Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UString.h"

struct TSettingsFile {
  // The text after "combobox1=" / "combobox2=" as written (normally a decimal item index).
  // Empty when the file has no such line.
  UString ComboBox1;
  UString ComboBox2;
  // Every other line, in file order: the names of the checked check boxes and radio buttons.
  std::vector<UString> CheckedNames;
};

// Parses a settings file's bytes. Lines may end in CR LF, CR or LF; empty lines are skipped. A line
// that starts with "combobox" is a selection: its value is the text from the eleventh character on;
// of several lines for one box, the last whose value is a number wins. Raises EHtException when
// the bytes are not UTF-16 little-endian text with its byte-order mark.
TSettingsFile ParseSettingsFile(std::string_view bytes);

// The bytes of a settings file: byte-order mark, "combobox1=" line, "combobox2=" line, then one
// line per name, CR LF between lines and none after the last.
std::string SettingsFileBytes(const TSettingsFile& settings);

// A selection's value as an item index: a decimal integer (an optional sign, digits only);
// nothing when the text is not one.
std::optional<int> SettingsSelectionIndex(UStringView value);
