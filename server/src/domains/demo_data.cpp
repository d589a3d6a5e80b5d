/*
 * Loads demo data from one JSON file, or from a directory whose files are merged into a single
 * document. Workspaces are matched by slug, so several files can each add a part of the same one.
 * The first problem ends the load with a bad_request error.
 */
#include "domains/demo_data.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace quorvia::domains {

using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

AppError bad(const std::string& what) {
  return make_error(ErrorKind::bad_request, "demo data: " + what);
}

// Checking every slug here lets the merge compare slugs without testing for them.
result<Json> read_file(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return bad("cannot read " + file.string());
  std::stringstream buf;
  buf << in.rdbuf();
  Json doc = Json::parse(buf.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("workspaces") ||
      !doc["workspaces"].is_array()) {
    return bad(file.filename().string() + ": expected an object with a workspaces list");
  }
  for (const auto& w : doc["workspaces"]) {
    if (!w.is_object() || !w.contains("slug") || !w["slug"].is_string()) {
      return bad(file.filename().string() + ": every workspace needs a slug");
    }
  }
  return doc;
}

// Lists are appended and new keys copied: tags [1] plus tags [2] gives [1,2]. Any other repeated
// key is an error, even with equal values.
status merge_into(Json& target, const Json& extra, const std::string& where) {
  for (const auto& [key, value] : extra.items()) {
    if (!target.contains(key)) {
      target[key] = value;
    } else if (key == "slug") {
      continue;
    } else if (target[key].is_array() && value.is_array()) {
      for (const auto& v : value) target[key].push_back(v);
    } else {
      return bad(where + ": key " + key + " is given twice");
    }
  }
  return ok();
}

}  // namespace

result<Json> load_demo_document(const std::string& path) {
  std::error_code ec;
  // A missing path also lands here and fails as unreadable. A single file is returned as it
  // stands, without merging repeated slugs.
  if (!fs::is_directory(path, ec)) return read_file(path);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(path, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      files.push_back(entry.path());
    }
  }
  if (ec) return bad("cannot list " + path);
  // Directory order is unspecified; sorting by path keeps the order of workspaces and appended
  // entries the same on each load.
  std::sort(files.begin(), files.end());
  Json merged = {{"workspaces", Json::array()}};
  auto& list = merged["workspaces"];
  for (const auto& file : files) {
    auto doc = read_file(file);
    if (!doc) return doc.error();
    for (const auto& w : (*doc)["workspaces"]) {
      auto it = std::find_if(list.begin(), list.end(),
                             [&](const Json& x) { return x["slug"] == w["slug"]; });
      if (it == list.end()) {
        list.push_back(w);
      } else if (auto st = merge_into(*it, w, file.filename().string()); !st) {
        return st.error();
      }
    }
  }
  return merged;
}

}  // namespace quorvia::domains
