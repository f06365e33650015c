// The text of a run description file for whole runs on the fake platform.
#pragma once

#include <cstdio>
#include <string>

namespace fake {

// Two header lines (each ending in CR LF), the count and the constants in their columns with
// the count factor as given, and the positions 1 mm apart, seven to a line.
inline std::string RunDescriptionText(const std::string& headerLines, int points,
                                      const char* countFactor) {
  std::string text = headerLines;
  char line[96];
  std::snprintf(line, sizeof line, "%3d%11.4f%11.4f%11.4f%11.4f%11s%11.4f\r\n", points, 0.5, -0.25,
                0.001, 0.002, countFactor, 2.5);
  text += line;
  for (int point = 0; point < points; point += 7) {
    for (int column = point; column < points && column < point + 7; ++column) {
      std::snprintf(line, sizeof line, "%10.4f", 0.001 * (column + 1));
      text += line;
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace fake
