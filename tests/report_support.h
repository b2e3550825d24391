// Reading a report back with a JSON parser of its own.
#pragma once

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

// The "line" of every decision of `text`, in order. A line that is no JSON
// object with a "line" of text, or a last line without its line end, stands
// as "<not a report line: ...>", so that a comparison shows it.
inline std::vector<std::string> ReportedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    // The records of the run and of its end name no decision.
    if (!in.eof() && object.is_object() && object.contains("record") &&
        (object.at("record") == "run" || object.at("record") == "end")) {
      continue;
    }
    const bool whole =
        !in.eof() && object.is_object() && object.contains("line") && object.at("line").is_string();
    lines.push_back(whole ? object.at("line").get<std::string>()
                          : "<not a report line: " + line + ">");
  }
  return lines;
}
