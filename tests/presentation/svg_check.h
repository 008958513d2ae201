// Checks of the SVG the shape geometry writes: the markup parses as XML, and each path's data is
// valid SVG path syntax with finite numbers, giving the points it passes through.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Matrix.h"
#include "platform/XMLNode.h"

struct TPathCheck {
  std::string Error;  // empty when the data is valid
  std::vector<TPointF> Points;
};

// The commands the geometry writes: M, L, A, Q, C and z, numbers in fixed notation only.
inline TPathCheck CheckPathData(const std::string& d) {
  TPathCheck result;
  char command = 0;
  std::vector<double> args;
  auto finish = [&]() -> bool {
    if (!command) return true;
    size_t need = command == 'M' || command == 'L' ? 2
                  : command == 'A'                 ? 7
                  : command == 'Q'                 ? 4
                  : command == 'C'                 ? 6
                                                   : 0;
    if (need == 0) {
      if (!args.empty()) return result.Error = "numbers after z", false;
      return true;
    }
    if (args.empty() || args.size() % need != 0)
      return result.Error = std::string("command ") + command + " with " +
                            std::to_string(args.size()) + " numbers",
             false;
    for (size_t i = 0; i < args.size(); i += need) {
      if (command == 'A') result.Points.push_back({args[i + 5], args[i + 6]});
      else
        for (size_t k = 0; k < need; k += 2)
          result.Points.push_back({args[i + k], args[i + k + 1]});
    }
    return true;
  };
  size_t i = 0;
  while (i < d.size()) {
    char c = d[i];
    if (c == ' ' || c == ',') {
      ++i;
      continue;
    }
    if (c == 'M' || c == 'L' || c == 'A' || c == 'Q' || c == 'C' || c == 'z') {
      if (!finish()) return result;
      if (!command && c != 'M') return result.Error = "data does not start with M", result;
      command = c;
      args.clear();
      ++i;
      continue;
    }
    size_t j = i;
    while (j < d.size() && (d[j] == '-' || d[j] == '.' || (d[j] >= '0' && d[j] <= '9'))) ++j;
    double value = 0;
    auto res = std::from_chars(d.data() + i, d.data() + j, value);
    if (j == i || res.ptr != d.data() + j || !std::isfinite(value))
      return result.Error = "bad number at " + std::to_string(i) + ": " + d.substr(i, 12), result;
    if (!command) return result.Error = "number before a command", result;
    args.push_back(value);
    i = j;
  }
  finish();
  return result;
}

// Parses an svg element as XML ("&nbsp;" is an HTML name); nothing when it is not well-formed.
inline std::unique_ptr<THtXMLNode> ParseSVG(const UString& svg) {
  auto root = std::make_unique<THtXMLNode>();
  try {
    root->ParseText(ReplaceAll(svg, u"&nbsp;", u"&#160;"));
  } catch (const std::exception&) {
    return nullptr;
  }
  return root;
}
