// The pre-export checks: what is wrong or doubtful with the project, the
// loaded data and the template, as a list of findings. Nothing here stops an
// export; the bottom panel only shows the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/data.hpp"
#include "core/model/model.hpp"

namespace corvane {

struct Issue {
  std::optional<std::size_t> block;  // index into the project's blocks; none: the project as a whole
  std::string message;
  bool warning = false;  // false: an error
  bool operator==(const Issue&) const = default;
};

namespace app {

// What encoding a barcode text for every record of the loaded data found: the
// first record that failed and why, or nothing. Kept by the caller between
// runs and emptied when the data changes, so that an edit elsewhere does not
// encode every record again (a few milliseconds per thousand QR codes).
struct BarcodeChecks {
  using Key = std::tuple<std::string, bool, Symbology, EcLevel>;  // text, empty lines dropped, symbology, level
  using Failure = std::optional<std::pair<std::size_t, std::string>>;
  std::map<Key, Failure> results;
};

// Every check in its fixed order. `instance` is the explicit instance size, or
// else the current template page's; `dataset` the loaded data, if any;
// `template_pages` 0 without a template. Reads the file system only to test
// picture folders and files, where any error counts as absent. Encodes every
// record of every barcode block not found in `checks`: run it when the document
// changed, not per frame. `checks` keeps only the barcode texts of this run.
std::vector<Issue> preflight(const Project& project, std::optional<Size> instance, const Dataset* dataset,
                             std::uint64_t template_pages, BarcodeChecks* checks = nullptr);

}  // namespace app

}  // namespace corvane
