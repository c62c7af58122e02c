// The picture pass: the distinct picture files one output file shows, each
// loaded and written once however many cells show it, and only a few held
// at any time.
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "core/format.hpp"
#include "core/job/passes.hpp"
#include "core/job/workers.hpp"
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

// A name that leads to a folder, pipe or device says so.
std::string missing_warning(std::string_view block, std::string_view name, const Path& folder, std::uint64_t record) {
  if (const auto not_a_file = image::not_a_picture_file(folder, name)) {
    return fmt::format("block {}: {} in {} {} (record {})",
                       {block, name, fmt::path_shown(folder), *not_a_file, record});
  }
  return fmt::format("block {}: no image named {} in {} (record {})",
                     {block, name, fmt::path_shown(folder), record});
}

// A block takes part where the drawing pass draws it: on either side, with
// the template page of that side.
bool shown(const PictureInput& input, const Block& block, std::optional<std::uint64_t> record) {
  const int sides = input.project.output.duplex == Duplex::Off ? 1 : 2;
  for (int side = 0; side < sides; ++side) {
    if (drawn_on(block, side, sides, template_page_on(input.template_pages, record, side))) return true;
  }
  return false;
}

// The lines a picture block shows on a placement, which choose its picture;
// none where the block is not drawn, and where the record lies outside the
// data, which is the drawing pass's to report.
std::optional<std::vector<Line>> drawn_lines(const PictureInput& input, const PreparedBlock& block,
                                             std::optional<std::uint64_t> record) {
  if (!shown(input, *block.block, record)) return std::nullopt;
  Result<std::vector<Line>> lines = block_lines(block, input.dataset, record);
  if (!lines) return std::nullopt;
  return std::move(*lines);
}

std::vector<const PreparedBlock*> picture_blocks(std::span<const PreparedBlock> blocks) {
  std::vector<const PreparedBlock*> found;
  for (const PreparedBlock& block : blocks) {
    if (block.block->image) found.push_back(&block);
  }
  return found;
}

// Called with each picture as soon as it is listed, the placement that
// needed it, and the block, name, folder and record there.
using OnListed = std::function<void(const ListedPicture&, std::uint64_t placement, const Error::NoImage& asked)>;

class PictureLister {
public:
  PictureLister(const PictureInput& input, image::PatternCache& patterns, Warnings& warnings,
                OnListed on_listed = {})
      : input_(input), patterns_(patterns), warnings_(warnings), on_listed_(std::move(on_listed)) {}

  // The walk with the reports of `progress`; a missing picture that must be
  // there ends it, and `stopped_at` then gives its placement.
  Result<std::vector<ListedPicture>> run(const ProgressFn& progress) {
    picture_blocks_ = picture_blocks(input_.blocks);
    if (picture_blocks_.empty()) return std::vector<ListedPicture>{};
    Status status = walk_sheets(input_.plan, input_.sheets, progress, "images",
                                [this](const Placement& placement, std::uint64_t index) {
                                  at_ = index;
                                  return list_placement(placement);
                                });
    if (!status) return std::move(status).error();
    return std::move(listed_);
  }

  std::uint64_t stopped_at() const { return at_; }
  bool walked() const { return !picture_blocks_.empty(); }

private:
  Status list_placement(const Placement& placement) {
    for (const PreparedBlock* block : picture_blocks_) {
      const std::optional<std::vector<Line>> lines = drawn_lines(input_, *block, placement.record);
      if (!lines) continue;
      const image::Selection chosen = choose_picture(*block, *lines, input_.dataset, placement.record, patterns_);
      if (chosen.path) {
        list(*chosen.path, *block->block, chosen.choice.name, placement.record);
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
      return Error{Error::NoImage{b.id, "", ref.folder, number, "", std::string(value)}};
    }
    if (ref.missing == MissingImage::Error) {
      return Error{Error::NoImage{b.id, chosen.choice.name, ref.folder, number,
                                  image::not_a_picture_file(ref.folder, chosen.choice.name).value_or("")}};
    }
    if (warned_.emplace(b.id, chosen.choice.name).second) {
      warnings_.push(Warning{Warning::Other{missing_warning(b.id, chosen.choice.name, ref.folder, number)}});
    }
    return {};
  }

  void list(const Path& path, const Block& block, const std::string& name, std::optional<std::uint64_t> record) {
    if (!known_.insert(path).second) return;
    listed_.push_back({path, fmt::format("Im{}", {std::uint64_t(listed_.size())})});
    if (on_listed_) {
      on_listed_(listed_.back(), at_,
                 Error::NoImage{block.id, name, block.image->folder, record_number(input_.dataset, record)});
    }
  }

  const PictureInput& input_;
  image::PatternCache& patterns_;
  Warnings& warnings_;
  OnListed on_listed_;
  std::vector<const PreparedBlock*> picture_blocks_;
  std::vector<ListedPicture> listed_;
  std::set<Path, PathComponentsLess> known_;
  std::set<std::pair<std::string, std::string>> warned_;  // block id and picture name
  std::uint64_t at_ = 0;                                  // the placement being visited
};

std::uint32_t objects_of(const FoundPicture& picture) { return picture.shape && picture.shape->alpha ? 2 : 1; }

// A JPEG's image dictionary and the open file its content is copied from.
struct JpegObject {
  pdf::Dict dict;
  files::ReadFile file;
};

// A picture's image objects made on any thread, ready to be written: a JPEG
// left in its file, or the compressed streams of decoded samples, the soft
// mask first when there is one.
struct ReadyPicture {
  std::variant<JpegObject, std::vector<pdf::Stream>> objects;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  files::FileId file{};  // read
};

// Empty only while its slot waits to be filled.
using ReadyItem = std::optional<Result<ReadyPicture>>;

// The most memory a picture holds from the moment it is begun until it is
// written, whatever its pixels: its planes, the alpha plane first, are each
// compressed into a scratch buffer beside what is held already, let go, and
// the compressed bytes copied out of the scratch; the compressed streams
// then wait to be written. The colour samples' memory, with the compressed
// alpha plane and the samples' scratch, is the most while the planes are
// there; the two copies of the samples' compressed bytes the most after.
std::uint64_t making_cost(const image::PictureShape& shape) {
  if (shape.bytes == 0) return 0;  // a JPEG, copied from its file
  const std::uint64_t samples = shape.bytes - shape.alpha_bytes;
  const std::uint64_t mask = shape.alpha ? pdf::flate_bound(shape.alpha_bytes) : 0;
  const std::uint64_t image = pdf::flate_bound(samples);
  return mask + image + std::max(samples, image);
}

// Memory a thread keeps from one picture's planes for the next: enough for
// photos of a few megapixels; a larger picture's goes back to the system.
constexpr std::size_t largest_reused = std::size_t(16) << 20;

// Called once a plane is compressed: it goes back to the system, or is kept
// for the next picture when it is small.
void hand_back(std::vector<std::uint8_t>& plane, std::vector<std::uint8_t>& kept) {
  if (plane.capacity() <= largest_reused) kept = std::move(plane);
  std::vector<std::uint8_t>().swap(plane);
}

// Why a listed picture cannot be embedded. A file that fails to open or read
// when its name no longer finds a file was removed or replaced while the job
// ran: it is named in the words its lookup would have used had the job begun
// then, not in the system's words for the open that failed.
Error unusable(const FoundPicture& picture, Error error) {
  const Error::NoImage& asked = picture.asked;
  if (!error.is<Error::Io>() || image::resolve(asked.folder, asked.name)) return error;
  Error::NoImage now = asked;
  now.not_a_file = image::not_a_picture_file(asked.folder, asked.name).value_or("");
  return Error{std::move(now)};
}

// Opens and, for decoded samples, compresses a picture whose objects are
// numbered from `first`, decoding into the memory of `planes` and leaving it
// there for the next. It must still be of the shape it was looked at with: a
// file that gained or lost its alpha plane in between would not fit its
// numbers, nor one grown larger the memory counted for it.
Result<ReadyPicture> make_ready(const FoundPicture& found, std::uint32_t first, image::PlaneBuffers& planes) {
  if (!found.shape) return found.shape.error();
  Result<image::OpenedPicture> opened = image::open(found.listed.path, std::move(planes), *found.shape);
  planes = {};
  if (!opened) return std::move(opened).error();
  auto* samples = std::get_if<PictureData::Samples>(&opened->pixels);
  const std::uint32_t width = opened->width;
  const std::uint32_t height = opened->height;
  if (auto* jpeg = std::get_if<image::JpegFile>(&opened->pixels)) {
    pdf::Dict dict = pdf::jpeg_image_dict(width, height, jpeg->color, jpeg->inverted);
    return ReadyPicture{JpegObject{std::move(dict), std::move(jpeg->file)}, width, height, opened->file};
  }
  std::vector<pdf::Stream> streams;
  std::optional<pdf::ObjectId> mask;
  if (samples->alpha) {
    std::vector<std::uint8_t>& alpha = *samples->alpha;
    streams.push_back(pdf::soft_mask(width, height, alpha, [&] { hand_back(alpha, planes.alpha); }));
    mask = pdf::ObjectId{first, 0};
  }
  streams.push_back(
      pdf::sampled_image(width, height, *samples, mask, [&] { hand_back(samples->samples, planes.samples); }));
  return ReadyPicture{std::move(streams), width, height, opened->file};
}

// Writes a picture's objects numbered from `first`. A JPEG's file that fails
// as it is copied is the picture's failure, not the output's, and is kept in
// `unreadable`: one that cannot be read, in the system's words; one that
// ends early or is found changed since it was opened (files::unchanged) was
// rewritten in place while the job ran, and is named in the words of a
// picture found changed when it was opened. The output is then never put in
// place, with the picture's bytes torn between two files.
Status write_ready(pdf::StreamedFile& file, ReadyPicture& ready, std::uint32_t first, const FoundPicture& picture,
                   std::optional<Error>& unreadable) {
  if (auto* jpeg = std::get_if<JpegObject>(&ready.objects)) {
    const pdf::ContentFailure failed = [&](std::optional<int> read_error) {
      const Path& path = picture.listed.path;
      unreadable = unusable(picture, read_error ? Error::io(path, *read_error)
                                                : Error::image_load(path, image::changed_while_read));
      return *unreadable;
    };
    return file.add_copy(first, jpeg->dict, jpeg->file, failed);
  }
  for (pdf::Stream& stream : std::get<std::vector<pdf::Stream>>(ready.objects)) {
    if (Status status = file.add(first++, std::move(stream)); !status) return status;
  }
  return {};
}

}  // namespace

Result<std::vector<ListedPicture>> embed_images(const PictureInput& input, image::PatternCache& patterns,
                                                Warnings& warnings) {
  return PictureLister(input, patterns, warnings).run(input.progress);
}

Status visit_pictures(const PictureInput& input, image::PatternCache& patterns,
                      const std::function<Status(const ShownPicture&)>& visit,
                      const std::function<Status()>& waiting) {
  const std::vector<const PreparedBlock*> blocks = picture_blocks(input.blocks);
  if (blocks.empty()) return {};
  // The name each block chose last: cells in a row mostly show the same
  // picture, and a block's one picture (a logo) is then looked up once.
  std::vector<std::string> last(blocks.size());
  const std::size_t end = input.plan.first_on_sheet(input.sheets.end);
  for (std::size_t i = input.plan.first_on_sheet(input.sheets.start); i < end; ++i) {
    if (i % report_every == 0) {
      if (Status status = waiting(); !status) return status;
    }
    const std::optional<std::uint64_t> record = input.plan.placements[i].record;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const std::optional<std::vector<Line>> lines = drawn_lines(input, *blocks[b], record);
      if (!lines) continue;
      ImageChoice chosen = choose_picture_name(*blocks[b], *lines, input.dataset, record, patterns);
      if (chosen.name.empty() || chosen.name == last[b]) continue;
      last[b] = std::move(chosen.name);
      const Path& folder = blocks[b]->block->image->folder;
      const std::optional<Path> file = image::resolve(folder, last[b]);
      if (Status status = visit(ShownPicture{folder, last[b], file}); !status) return status;
    }
  }
  return {};
}

Result<FoundPictures> find_file_pictures(const PictureInput& input, image::PatternCache& patterns,
                                         Warnings& warnings, Workers& workers, PictureReports& reports) {
  FoundPictures found;
  std::vector<std::tuple<ListedPicture, std::uint64_t, Error::NoImage>> listed;
  PictureLister lister(input, patterns, warnings,
                       [&](const ListedPicture& picture, std::uint64_t placement, const Error::NoImage& asked) {
                         listed.emplace_back(picture, placement, asked);
                       });
  // The walk's reports while listing only tell that the listing goes on.
  std::optional<Error> refused;
  const ProgressFn listing = [&](std::string_view, std::uint64_t, std::uint64_t) {
    Status status = reports.again();
    if (!status) refused = std::move(status).error();
    return !refused;
  };
  Result<std::vector<ListedPicture>> walked = lister.run(listing);
  if (refused) return std::move(*refused);
  found.walked = lister.walked();
  if (!walked) {
    // The file fails there: what its pictures hold no longer matters.
    found.missing = std::move(walked).error();
    found.missing_at = lister.stopped_at();
    return found;
  }
  // Looked at on several threads, so that the reads of the files' first
  // blocks wait for the disk together.
  struct Looked {
    Result<image::PictureShape> shape;
    std::optional<files::FileId> file;
  };
  const auto look = [&](unsigned, std::size_t i) -> std::optional<Looked> {
    const Path& path = std::get<0>(listed[i]).path;
    const Result<files::ReadFile> file = files::open_regular(path);
    if (!file) return Looked{file.error(), std::nullopt};
    return Looked{image::look(*file, path), file->id()};
  };
  const auto keep = [&](std::size_t i, std::optional<Looked> looked) -> Status {
    if (i % report_every == 0) {
      if (Status status = reports.again(); !status) return status;
    }
    auto& [picture, placement, asked] = listed[i];
    found.pictures.push_back(
        FoundPicture{std::move(picture), placement, std::move(looked->shape), std::move(asked), looked->file});
    return {};
  };
  const auto keep_up = [&] { return reports.keep_up(); };
  const unsigned threads = workers.most();
  if (Status status = run_in_order<std::optional<Looked>>(workers, listed.size(), threads, std::size_t(threads) * 16,
                                                          look, keep, keep_up);
      !status) {
    return std::move(status).error();
  }
  return found;
}

std::uint32_t picture_objects(const FoundPictures& found) {
  std::uint32_t count = 0;
  for (const FoundPicture& picture : found.pictures) count += objects_of(picture);
  return count;
}

std::vector<pdf::Resource> picture_resources(const FoundPictures& found, std::uint32_t first) {
  std::vector<pdf::Resource> resources;
  for (const FoundPicture& picture : found.pictures) {
    first += objects_of(picture);
    resources.push_back({picture.listed.name, pdf::ObjectId{first - 1, 0}});
  }
  return resources;
}

Result<PictureMap> write_file_pictures(const FoundPictures& found, std::uint32_t first, PictureOut& out,
                                       PictureReports& reports, Workers& workers, const PictureBudget& memory) {
  if (!found.walked) {
    if (out.failed) return *out.failed;
    return PictureMap{};
  }
  if (found.missing) {
    if (Status status = reports.through(found.missing_at); !status) return std::move(status).error();
    return *found.missing;
  }
  std::vector<std::uint32_t> numbers;
  for (const FoundPicture& picture : found.pictures) {
    numbers.push_back(first);
    first += objects_of(picture);
  }
  PictureMap by_path;
  std::optional<Error> unreadable;
  // Each thread's, reused from picture to picture.
  const unsigned threads = threads_used(workers, workers.most(), found.pictures.size());
  std::vector<image::PlaneBuffers> planes(threads);
  const auto make = [&](unsigned thread, std::size_t i) -> ReadyItem {
    return make_ready(found.pictures[i], numbers[i], planes[thread]);
  };
  const auto take = [&](std::size_t i, ReadyItem ready) -> Status {
    const FoundPicture& picture = found.pictures[i];
    if (Status status = reports.reached(picture.first_needed); !status) return status;
    if (!*ready) {
      unreadable = unusable(picture, std::move(*ready).error());
      return *unreadable;
    }
    if (out.file && !out.failed) {
      Status status = write_ready(*out.file, ready->value(), numbers[i], picture, unreadable);
      if (unreadable) return *unreadable;
      if (!status) out.failed = std::move(status).error();
    }
    by_path.emplace(picture.listed.path,
                    EmbeddedPicture{picture.listed.name, (*ready)->width, (*ready)->height, (*ready)->file});
    return {};
  };
  // As many pictures ahead as threads: each holds one decoded picture at most,
  // and all of them together no more than the budget, so that the memory a
  // job needs does not grow with the processors of the machine it runs on.
  // Besides the report each picture makes, those made while a picture is
  // long in the making keep the caller from waiting for a large one, or for
  // the processors a busy machine lends the job.
  const auto keep_up = [&] { return reports.keep_up(); };
  const ItemBudget budget{memory.most,
                          [&](std::size_t i) -> std::uint64_t {
                            const FoundPicture& picture = found.pictures[i];
                            return picture.shape ? making_cost(*picture.shape) : 0;
                          },
                          memory.watch};
  const Status status =
      run_in_order<ReadyItem>(workers, found.pictures.size(), threads, threads, make, take, keep_up, budget);
  if (!status && !unreadable) return status.error();
  if (Status rest = reports.to_end(); !rest) return std::move(rest).error();
  if (unreadable) return std::move(*unreadable);
  if (out.failed) return *out.failed;
  return by_path;
}

}  // namespace job

}  // namespace corvane
