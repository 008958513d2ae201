// Corpus texts written as DOCX: the lines become paragraphs of a copy of the template package
// "empty.docx", which the program looks for beside itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/UString.h"

// The template beside the running program, else in the installed share folder
// (<prefix>/share/quorlin); the first of them when neither exists.
std::filesystem::path FindDocxTemplate();

// Writes `lines` as a DOCX package at `target` (replaced only once the new package is complete).
// A line "<p/>" separates paragraphs. With `paragraphTags` the lines between separators form one
// paragraph, joined by line breaks; without it every other line is a paragraph of its own. Lines
// are text, never markup. A missing or unreadable template, or a target that cannot be written,
// raises EHtOfficeException.
void SaveTextAsDocx(const std::vector<UString>& lines, bool paragraphTags,
                    const std::filesystem::path& templatePath, const std::filesystem::path& target);
// The same package as bytes, for a caller that writes the file itself.
std::vector<uint8_t> TextAsDocxBytes(const std::vector<UString>& lines, bool paragraphTags,
                                     const std::filesystem::path& templatePath);
