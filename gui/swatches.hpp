// The swatch library and swatch files: saved colours kept between sessions in
// an Adobe Swatch Exchange (.ase) file, read and written in the same format for
// import and export.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/model/model.hpp"

namespace corvane {

// One saved colour.
struct Swatch {
  Color color;
  std::string name;
  bool operator==(const Swatch&) const = default;
};

}  // namespace corvane

namespace corvane::swatches {

// Where the library lives: "corvane/swatches.ase" under the user's data folder
// (${XDG_DATA_HOME:-$HOME/.local/share}; ~/Library/Application Support on
// macOS). None when the environment names no usable folder.
std::optional<Path> library_path();

// The library at start-up: empty when there is no path, no file, or a file
// that cannot be read or parsed.
std::vector<Swatch> load_library();

// What a save of the library did besides writing it.
struct LibrarySaved {
  // Where the file found at the library's path, which could not be read as
  // swatches, was moved before the new library was written.
  std::optional<Path> set_aside;
};

// Writes the whole library to its path, making its folder when missing. A
// file there that cannot be read as swatches is moved aside first, never
// written over. The error's text is the status line to show: "could not save
// the swatches: …".
Result<LibrarySaved> save_library(const std::vector<Swatch>& library);

// `status` followed by what the save moved aside, if anything; the notice
// alone for an empty status.
std::string with_notice(std::string status, const LibrarySaved& saved);

// The bytes of an .ase file holding the swatches in order, one colour entry
// each and no groups.
std::vector<std::uint8_t> encode_ase(const std::vector<Swatch>& library);

// Writes encode_ase's bytes to the path as one file; the error's text is the
// system's, ready for "could not write {}: {}".
Status write_ase(const Path& path, const std::vector<Swatch>& library);

// The grey, RGB and CMYK colour entries of an .ase file in file order; other
// entries and groups are skipped. Errors: "not an Adobe swatch file (.ase)",
// "truncated".
Result<std::vector<Swatch>> parse_ase(std::span<const std::uint8_t> bytes);

// The short text naming a colour: "K67", "#FF0000", "C0 M100 Y100 K0".
std::string colour_label(const Color& color);

// Whether two colours are one swatch: the same model, every component within
// 0.0001.
bool same_colour(const Color& a, const Color& b);

// Whether the library already holds the colour by same_colour.
bool holds(const std::vector<Swatch>& library, const Color& color);

}  // namespace corvane::swatches
