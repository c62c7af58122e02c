// The picture pass: the distinct picture files one output file shows, each
// loaded and embedded once however many cells show it.
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "core/format.hpp"
#include "core/job/passes.hpp"
#include "core/pdf/image.hpp"

namespace corvane {

namespace {

// The names of a path one by one: the root "/" first when there is one, then
// each name between separators, skipping empty ones and every "." but a
// leading one.
class Components {
public:
  explicit Components(std::string_view path) : path_(path) {}

  std::optional<std::string_view> next() {
    if (pos_ == 0 && path_.starts_with('/')) {
      pos_ = 1;
      return path_.substr(0, 1);
    }
    while (pos_ < path_.size()) {
      if (path_[pos_] == '/') {
        ++pos_;
        continue;
      }
      const std::size_t start = pos_;
      pos_ = std::min(path_.find('/', start), path_.size());
      const std::string_view name = path_.substr(start, pos_ - start);
      if (name != "." || start == 0) return name;
    }
    return std::nullopt;
  }

private:
  std::string_view path_;
  std::size_t pos_ = 0;
};

}  // namespace

bool PathComponentsLess::operator()(std::string_view a, std::string_view b) const {
  Components left(a);
  Components right(b);
  while (true) {
    const auto x = left.next();
    const auto y = right.next();
    if (!x || !y) return !x && y;
    if (*x != *y) return *x < *y;
  }
}

namespace job {

namespace {

// Called with each picture as soon as it is listed.
using OnListed = std::function<void(const ListedPicture&)>;

class PictureLister {
public:
  PictureLister(const PictureInput& input, image::PatternCache& patterns, Warnings& warnings,
                OnListed on_listed = {})
      : input_(input),
        patterns_(patterns),
        warnings_(warnings),
        sides_(input.project.output.duplex == Duplex::Off ? 1 : 2),
        on_listed_(std::move(on_listed)) {}

  Result<std::vector<ListedPicture>> run() {
    for (const PreparedBlock& block : input_.blocks) {
      if (block.block->image) picture_blocks_.push_back(&block);
    }
    if (picture_blocks_.empty()) return std::vector<ListedPicture>{};
    Status status = walk_sheets(input_.plan, input_.sheets, input_.progress, "images",
                                [this](const Placement& placement) { return list_placement(placement); });
    if (!status) return std::move(status).error();
    return std::move(listed_);
  }

private:
  // A block takes part where the drawing pass draws it: on either side, with
  // the template page of that side.
  bool shown(const Block& block, std::optional<std::uint64_t> record) const {
    for (int side = 0; side < sides_; ++side) {
      if (drawn_on(block, side, sides_, template_page_on(input_.template_pages, record, side))) return true;
    }
    return false;
  }

  Status list_placement(const Placement& placement) {
    for (const PreparedBlock* block : picture_blocks_) {
      if (!shown(*block->block, placement.record)) continue;
      // A record outside the data is the drawing pass's to report.
      const auto lines = block_lines(*block, input_.dataset, placement.record);
      if (!lines) continue;
      const image::Selection chosen = choose_picture(*block, *lines, input_.dataset, placement.record, patterns_);
      if (chosen.path) {
        list(*chosen.path);
      } else if (Status status = missing(*block, chosen, placement.record); !status) {
        return status;
      }
    }
    return {};
  }

  Status missing(const PreparedBlock& block, const image::Selection& chosen, std::optional<std::uint64_t> record) {
    const Block& b = *block.block;
    const ImageRef& ref = *b.image;
    const std::uint64_t number = record_number(input_.dataset, record);
    if (chosen.choice.name.empty()) {
      // Only a record that no rule matched can ask for a picture it has no
      // name for; a blank block text asks for none.
      if (image::by_text(ref) || ref.missing != MissingImage::Error) return {};
      const std::string_view value = column_value(ref, input_.dataset, record).value_or("");
      return Error{Error::NoImage{b.id, fmt::format("no rule matched {:?}", {value}), ref.folder, number}};
    }
    if (ref.missing == MissingImage::Error) return Error{Error::NoImage{b.id, chosen.choice.name, ref.folder, number}};
    if (warned_.emplace(b.id, chosen.choice.name).second) {
      warnings_.push(Warning{Warning::Other{fmt::format("block {}: no image named {} in {} (record {})",
                                                        {b.id, chosen.choice.name, ref.folder, number})}});
    }
    return {};
  }

  void list(const Path& path) {
    if (!known_.insert(path).second) return;
    listed_.push_back({path, fmt::format("Im{}", {std::uint64_t(listed_.size())})});
    if (on_listed_) on_listed_(listed_.back());
  }

  const PictureInput& input_;
  image::PatternCache& patterns_;
  Warnings& warnings_;
  int sides_;
  OnListed on_listed_;
  std::vector<const PreparedBlock*> picture_blocks_;
  std::vector<ListedPicture> listed_;
  std::set<Path, PathComponentsLess> known_;
  std::set<std::pair<std::string, std::string>> warned_;  // block id and picture name
};

// Loads listed pictures one at a time and adds each to the document, until
// one cannot be read: its error is kept and nothing more is loaded.
class PictureEmbedder {
public:
  explicit PictureEmbedder(pdf::Document& document) : document_(document) {}

  void add(const ListedPicture& listed) {
    if (failed_) return;
    // One decoded picture at a time: each is dropped once it is embedded.
    Result<Picture> picture = image::load(listed.path);
    if (!picture) {
      failed_ = std::move(picture).error();
      return;
    }
    file_.resources.push_back({listed.name, pdf::embed_image(document_, *picture)});
    file_.by_path.emplace(listed.path, EmbeddedPicture{listed.name, picture->width, picture->height});
  }

  Result<FilePictures> result() && {
    if (failed_) return std::move(*failed_);
    return std::move(file_);
  }

private:
  pdf::Document& document_;
  FilePictures file_;
  std::optional<Error> failed_;
};

}  // namespace

Result<std::vector<ListedPicture>> embed_images(const PictureInput& input, image::PatternCache& patterns,
                                                Warnings& warnings) {
  return PictureLister(input, patterns, warnings).run();
}

Result<FilePictures> embed_file_pictures(pdf::Document& document, const PictureInput& input,
                                         image::PatternCache& patterns, Warnings& warnings) {
  PictureEmbedder embedder(document);
  PictureLister lister(input, patterns, warnings, [&](const ListedPicture& listed) { embedder.add(listed); });
  Result<std::vector<ListedPicture>> listed = lister.run();
  if (!listed) return std::move(listed).error();
  return std::move(embedder).result();
}

}  // namespace job

}  // namespace corvane
