// Reading picture files: a JPEG's markers are walked, never decoded, a PNG is
// decoded into 8-bit samples. Both read their file by position, from memory
// or a block at a time from the open file, so that a picture embedded
// straight from its file is never held whole.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "core/files.hpp"
#include "core/format.hpp"
#include "core/image.hpp"

namespace corvane::image {

namespace {

// A picture file's bytes by position: held in memory, or read from an open
// file through a block that holds the bytes around the last position read.
class Source {
public:
  explicit Source(std::span<const std::uint8_t> bytes) : memory_(bytes), size_(bytes.size()) {}
  explicit Source(const files::ReadFile& file) : fd_(file.fd()), size_(file.size()) {}

  std::uint64_t size() const { return size_; }

  // The bytes [pos, pos + out.size()); false when they cannot be read, with
  // read_error() the system's error or 0 for a file shorter than it was.
  bool read(std::uint64_t pos, std::span<std::uint8_t> out) {
    if (pos > size_ || out.size() > size_ - pos) return false;
    if (out.empty()) return true;
    if (fd_ < 0) {
      std::memcpy(out.data(), memory_.data() + pos, out.size());
      return true;
    }
    if (out.size() > largest_block) return read_file(pos, out);
    if (pos < block_start_ || pos + out.size() > block_start_ + block_.size()) {
      // Small at first: most files tell what they are in their first bytes.
      block_.resize(std::min<std::uint64_t>(std::max<std::size_t>(next_block_, out.size()), size_ - pos));
      next_block_ = std::min(next_block_ * 2, largest_block);
      if (!read_file(pos, block_)) return false;
      block_start_ = pos;
    }
    std::memcpy(out.data(), block_.data() + (pos - block_start_), out.size());
    return true;
  }

  int read_error() const { return error_; }

private:
  static constexpr std::size_t largest_block = 65536;

  bool read_file(std::uint64_t pos, std::span<std::uint8_t> out) {
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(pos + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : 0;
        return false;
      }
      done += std::size_t(n);
    }
    return true;
  }

  std::span<const std::uint8_t> memory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> block_;
  std::uint64_t block_start_ = 0;
  std::size_t next_block_ = 4096;
  int error_ = 0;
};

Error read_failure(const Path& path, const Source& source) {
  if (source.read_error() != 0) return Error::io(path, source.read_error());
  return Error::image_load(path, "truncated");
}

std::uint16_t big_endian_16(std::span<const std::uint8_t> bytes, std::size_t pos) {
  return std::uint16_t(bytes[pos] << 8 | bytes[pos + 1]);
}

std::string too_many_pixels(std::uint64_t width, std::uint64_t height) {
  return fmt::format("{} x {} pixels is more than the {} pixels a picture may have", {width, height, max_pixels});
}

constexpr const char* changed = changed_while_read;

// Whether a picture opened now is still the one that was looked at: with an
// alpha plane as it had then, and needing no more memory for either plane.
bool still_fits(const PictureShape& now, const PictureShape& looked) {
  return now.alpha == looked.alpha && now.alpha_bytes <= looked.alpha_bytes &&
         now.bytes - now.alpha_bytes <= looked.bytes - looked.alpha_bytes;
}

// ---- JPEG ----

constexpr char no_frame_header[] = "no frame header: not a JPEG this can read";
constexpr std::uint8_t end_of_image = 0xD9;
constexpr std::uint8_t start_of_scan = 0xDA;
// Stands for the file's end where a segment is looked for: FF 00 is never a
// marker.
constexpr std::uint8_t file_end = 0x00;

// The end-of-image marker ends nearly every file, or comes a few bytes before
// what a camera appends: this much of the end is read first for it.
constexpr std::size_t tail_bytes = 4096;
// Where a search must read on, it reads this much at a time.
constexpr std::size_t search_bytes = 65536;

// Markers that stand alone, without a length: SOI, EOI, TEM and RST0-7.
bool is_standalone(std::uint8_t marker) {
  return marker == 0xD8 || marker == end_of_image || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// SOF0-SOF15, which share their range with DHT, JPG and DAC.
bool is_frame_header(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// DHP: the start of a hierarchical picture, whose frames come after it.
constexpr std::uint8_t hierarchy_header = 0xDE;
constexpr char hierarchical[] = "a hierarchical JPEG";

// The frames PDF's DCT filter draws: Huffman-coded baseline, extended and
// progressive ones.
bool is_drawn(std::uint8_t frame_marker) { return frame_marker <= 0xC2; }

// The kind of JPEG each frame marker past SOF2 starts.
std::string_view undrawn_kind(std::uint8_t frame_marker) {
  switch (frame_marker) {
    case 0xC3: return "a lossless JPEG";
    case 0xC5:
    case 0xC6: return hierarchical;
    case 0xC7: return "a hierarchical lossless JPEG";
    case 0xC9:
    case 0xCA: return "an arithmetic-coded JPEG";
    case 0xCB: return "an arithmetic-coded lossless JPEG";
    case 0xCD:
    case 0xCE: return "a hierarchical arithmetic-coded JPEG";
    default: return "a hierarchical arithmetic-coded lossless JPEG";
  }
}

Error undrawn(const Path& path, std::string_view kind) {
  return Error::image_load(path, fmt::format("{}: PDF readers draw only baseline and progressive ones", {kind}));
}

bool is_adobe_segment(std::uint8_t marker, std::span<const std::uint8_t> payload) {
  return marker == 0xEE && payload.size() >= 5 && std::memcmp(payload.data(), "Adobe", 5) == 0;
}

// A marker segment with as much of its payload as any test here looks at: a
// frame header with the ids of four channels. The end-of-image marker comes
// as a segment without a payload.
struct Segment {
  std::uint8_t marker = 0;
  std::uint64_t end = 0;  // the position after it
  std::array<std::uint8_t, 18> start{};
  std::size_t start_size = 0;

  std::span<const std::uint8_t> payload() const { return std::span(start).first(start_size); }
};

// The next marker segment or end-of-image marker from `pos`, passing over
// fill bytes, stray bytes and the other markers without a length; `file_end`
// when the file ends first.
Result<Segment> next_segment(const Path& path, Source& source, std::uint64_t pos) {
  const std::uint64_t size = source.size();
  while (pos + 3 < size) {
    std::array<std::uint8_t, 4> head{};
    if (!source.read(pos, std::span(head).first(2))) return read_failure(path, source);
    const std::uint8_t marker = head[1];
    if (head[0] != 0xFF || marker == 0xFF) {
      // An FF before another FF is fill: the marker is in the next byte.
      pos += 1;
    } else if (marker == end_of_image) {
      return Segment{marker, pos + 2};
    } else if (is_standalone(marker)) {
      pos += 2;
    } else {
      if (!source.read(pos + 2, std::span(head).last(2))) return read_failure(path, source);
      const std::size_t length = big_endian_16(head, 2);
      if (length < 2 || pos + 2 + length > size) return Error::image_load(path, "truncated");
      Segment segment{marker, pos + 2 + length};
      segment.start_size = std::min(length - 2, segment.start.size());
      if (!source.read(pos + 4, std::span(segment.start).first(segment.start_size))) {
        return read_failure(path, source);
      }
      return segment;
    }
  }
  return Segment{file_end, size};
}

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PictureColor color = PictureColor::Gray;
  bool inverted = false;
};

// The frame header: the picture's shape, and the ids its scans name its
// colour channels by.
struct JpegFrame {
  JpegHeader header;
  std::array<std::uint8_t, 4> channels{};
  std::size_t channel_count = 0;
  std::uint64_t end = 0;
  // An Adobe segment stands before the first scan: CMYK is stored inverted.
  bool adobe = false;
};

Result<JpegFrame> read_frame(const Path& path, const Segment& segment) {
  const std::span<const std::uint8_t> frame = segment.payload();
  if (frame.size() < 6) return Error::image_load(path, "truncated frame header");
  // PDF's DCT filter decodes 8-bit samples only; a 12- or 16-bit JPEG would
  // be embedded as a picture no reader can show.
  if (frame[0] != 8) {
    return Error::image_load(path, fmt::format("{}-bit samples: not a JPEG this can read", {int(frame[0])}));
  }
  const std::uint32_t height = big_endian_16(frame, 1);
  const std::uint32_t width = big_endian_16(frame, 3);
  const int components = frame[5];
  PictureColor color;
  switch (components) {
    case 1: color = PictureColor::Gray; break;
    case 3: color = PictureColor::Rgb; break;
    case 4: color = PictureColor::Cmyk; break;
    default: return Error::image_load(path, fmt::format("{} colour channels is not a picture", {components}));
  }
  // Each channel takes three bytes: its id, its sampling and its table.
  if (frame.size() < 6 + 3 * std::size_t(components)) return Error::image_load(path, "truncated frame header");
  if (width == 0 || height == 0) return Error::image_load(path, "no area");
  if (std::uint64_t(width) * height > max_pixels) return Error::image_load(path, too_many_pixels(width, height));
  JpegFrame out{{width, height, color}};
  out.channel_count = std::size_t(components);
  for (std::size_t i = 0; i < out.channel_count; ++i) out.channels[i] = frame[6 + 3 * i];
  out.end = segment.end;
  return out;
}

// Walks the marker segments up to the frame header, reading only the marker
// bytes, the lengths and the first bytes of each payload.
Result<JpegFrame> find_frame(const Path& path, Source& source) {
  if (source.size() < 6) return Error::image_load(path, no_frame_header);
  bool adobe = false;
  for (std::uint64_t pos = 2;;) {
    const Result<Segment> found = next_segment(path, source, pos);
    if (!found) return found.error();
    if (found->marker == file_end) return Error::image_load(path, no_frame_header);
    if (is_adobe_segment(found->marker, found->payload())) adobe = true;
    if (found->marker == hierarchy_header) return undrawn(path, hierarchical);
    if (is_frame_header(found->marker)) {
      if (!is_drawn(found->marker)) return undrawn(path, undrawn_kind(found->marker));
      Result<JpegFrame> frame = read_frame(path, *found);
      if (frame) frame->adobe = adobe;
      return frame;
    }
    pos = found->end;
  }
}

// The frame's colour channels, and which of them the scans seen so far hold.
class ScannedChannels {
public:
  explicit ScannedChannels(const JpegFrame& frame) : frame_(frame) {}

  // A scan header names each of its channels by an id the frame declares.
  Status add(const Path& path, std::span<const std::uint8_t> scan) {
    if (scan.empty()) return Error::image_load(path, "truncated scan header");
    const std::size_t count = scan[0];
    if (count == 0 || count > frame_.channels.size()) {
      return Error::image_load(path,
                               fmt::format("a scan of {} colour channels is not a picture", {std::uint64_t(count)}));
    }
    // Each channel takes two bytes, its id and its tables; three bytes of
    // the scan's progression follow.
    if (scan.size() < 1 + 2 * count + 3) return Error::image_load(path, "truncated scan header");
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t id = scan[1 + 2 * i];
      const auto declared = std::span(frame_.channels).first(frame_.channel_count);
      const auto at = std::find(declared.begin(), declared.end(), id);
      if (at == declared.end()) {
        return Error::image_load(
            path, fmt::format("its scan holds colour channel {}, which its frame does not declare", {int(id)}));
      }
      held_[std::size_t(at - declared.begin())] = true;
    }
    return {};
  }

  bool all_held() const { return held() == frame_.channel_count; }

  Error short_of(const Path& path) const {
    return Error::image_load(path, fmt::format("its frame declares {} colour channels, its scans hold {}",
                                               {std::uint64_t(frame_.channel_count), std::uint64_t(held())}));
  }

private:
  std::size_t held() const { return std::size_t(std::count(held_.begin(), held_.end(), true)); }

  const JpegFrame& frame_;
  std::array<bool, 4> held_{};
};

// The position of the next marker in picture data from `pos`, passing over
// stuffed FF 00, fill bytes and restart markers; the file's size when the
// file ends first.
Result<std::uint64_t> next_marker_in_data(const Path& path, Source& source, std::uint64_t pos) {
  const std::uint64_t size = source.size();
  std::vector<std::uint8_t> chunk;
  while (pos + 1 < size) {
    chunk.resize(std::min<std::uint64_t>(search_bytes, size - pos));
    if (!source.read(pos, chunk)) return read_failure(path, source);
    for (std::size_t i = 0; i + 1 < chunk.size(); ++i) {
      if (chunk[i] != 0xFF) continue;
      const std::uint8_t next = chunk[i + 1];
      if (next == 0x00 || next == 0xFF || (is_standalone(next) && next != end_of_image)) continue;
      return pos + i;
    }
    // The last byte again, with the byte after it.
    pos += chunk.size() - 1;
  }
  return size;
}

// The scans after the first, found by walking the picture data for their
// markers: read only for a file whose first scan leaves channels out, as a
// progressive JPEG's or a non-interleaved one's may. The walk ends once
// every channel is held, or at the end of the picture.
Status find_later_scans(const Path& path, Source& source, std::uint64_t pos, ScannedChannels& channels) {
  while (!channels.all_held()) {
    const Result<std::uint64_t> marker = next_marker_in_data(path, source, pos);
    if (!marker) return marker.error();
    const Result<Segment> segment = next_segment(path, source, *marker);
    if (!segment) return segment.error();
    if (segment->marker == file_end || segment->marker == end_of_image) break;
    if (segment->marker == start_of_scan) {
      if (Status added = channels.add(path, segment->payload()); !added) return added;
    }
    pos = segment->end;
  }
  if (!channels.all_held()) return channels.short_of(path);
  return {};
}

// An end-of-image marker at or after `from`, searched from the end of the
// file back. Picture data cannot hold FF D9, so one found there ends the
// picture; whatever follows it is what some cameras append.
Status find_end_marker(const Path& path, Source& source, std::uint64_t from) {
  std::uint64_t end = source.size();
  std::size_t reading = tail_bytes;
  std::vector<std::uint8_t> chunk;
  while (end > from + 1) {
    const std::uint64_t start = end - std::min<std::uint64_t>(reading, end - from);
    chunk.resize(end - start);
    if (!source.read(start, chunk)) return read_failure(path, source);
    for (std::size_t i = chunk.size() - 1; i > 0; --i) {
      if (chunk[i - 1] == 0xFF && chunk[i] == end_of_image) return {};
    }
    // The first byte again: it may be the FF of a marker read just now.
    end = start + 1;
    reading = search_bytes;
  }
  return Error::image_load(path, "truncated: no end-of-image marker after its picture data");
}

// Checks what a reader of the output needs besides the frame header: a scan
// after it, scans that together hold every channel the frame declares and
// none it does not, and an end-of-image marker after the picture data. A
// file cut short or patched by hand would otherwise be embedded as a
// picture that readers draw black or not at all. Notes an Adobe segment
// between the frame header and the first scan.
Status check_scans(const Path& path, Source& source, JpegFrame& frame) {
  for (std::uint64_t pos = frame.end;;) {
    const Result<Segment> found = next_segment(path, source, pos);
    if (!found) return found.error();
    if (found->marker == file_end || found->marker == end_of_image) {
      return Error::image_load(path, "no scan: the file ends after its frame header");
    }
    if (found->marker != start_of_scan) {
      if (is_adobe_segment(found->marker, found->payload())) frame.adobe = true;
      pos = found->end;
      continue;
    }
    ScannedChannels channels(frame);
    if (Status added = channels.add(path, found->payload()); !added) return added;
    if (!channels.all_held()) {
      if (Status later = find_later_scans(path, source, found->end, channels); !later) return later;
    }
    return find_end_marker(path, source, found->end);
  }
}

// The frame header and the structure around it; the picture data itself is
// never decoded.
Result<JpegHeader> scan_jpeg(const Path& path, Source& source) {
  Result<JpegFrame> frame = find_frame(path, source);
  if (!frame) return frame.error();
  if (Status scans = check_scans(path, source, *frame); !scans) return scans.error();
  JpegHeader header = frame->header;
  header.inverted = header.color == PictureColor::Cmyk && frame->adobe;
  return header;
}

// ---- PNG ----

// Deflate turns a 258-byte match into two bits at best, so no file holds more
// than 1032 bytes of image data per byte of its own.
constexpr std::uint64_t max_deflate_ratio = 1032;

// What libpng reads from and reports to. libpng is C: its failures come back
// through on_error and a long jump, so nothing between the jump and the
// setjmp may need a destructor, and the message is kept in a plain array.
struct PngSource {
  Source& bytes;
  std::uint64_t pos = 0;
  std::array<char, 256> message{};
};

void on_error(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message.data(), source->message.size(), "%s", message);
  png_longjmp(png, 1);
}

// The system keeps no log; libpng's own handler would write to standard error.
void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, std::size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (!source->bytes.read(source->pos, std::span(out, count))) png_error(png, "unexpected end of file");
  source->pos += count;
}

struct PngDecoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngDecoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// How far a PNG is decoded: up to its shape, or through its pixels.
enum class Depth { Shape, Pixels };

// Lives in the caller's frame, so that a long jump out of the decoding
// leaves nothing to destroy.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int color_type = 0;
  bool interlaced = false;
  Planes planes;
  std::vector<std::uint8_t> rows;   // the row being read
  std::vector<std::uint8_t> spare;  // memory for the alpha plane, when there is one
};

// Palette and low-bit grey to 8 bits, transparency chunk to alpha, 16 bits
// to 8: every picture comes out as grey or RGB with or without alpha.
void set_transforms(png_structp png, png_infop info) {
  const int color_type = png_get_color_type(png, info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
}

// Refuses, before any pixel memory is taken, a size no sound file of this
// length can have; the reason goes where libpng's messages go.
bool refuse_size(std::uint64_t width, std::uint64_t height, std::uint64_t raw_row_bytes, PngSource& source) {
  std::string reason;
  if (width * height > max_pixels) {
    reason = too_many_pixels(width, height);
  } else if ((raw_row_bytes + 1) * height / max_deflate_ratio > source.bytes.size()) {
    reason = fmt::format("truncated: too little image data for {} x {} pixels", {width, height});
  } else {
    return false;
  }
  std::snprintf(source.message.data(), source.message.size(), "%s", reason.c_str());
  return true;
}

bool has_alpha(int color_type) { return (color_type & PNG_COLOR_MASK_ALPHA) != 0; }

unsigned colour_components(int color_type) { return (color_type & PNG_COLOR_MASK_COLOR) != 0 ? 3 : 1; }

// The memory the pixels take: the samples and the alpha plane, and for an
// interlaced picture with alpha the alpha bytes twice, since its pixels are
// held whole, alpha and all, until its last pass.
PictureShape shape_of(const DecodedPng& decoded) {
  const std::uint64_t pixels = std::uint64_t(decoded.width) * decoded.height;
  const bool alpha = has_alpha(decoded.color_type);
  const std::uint64_t alpha_copies = alpha ? (decoded.interlaced ? 2 : 1) : 0;
  return {alpha, pixels * (colour_components(decoded.color_type) + alpha_copies), alpha ? pixels : 0};
}

// Takes the alpha byte out of each whole pixel held in the samples, into the
// alpha plane, and closes the colour samples up over the gaps.
void split_alpha_in_place(std::uint64_t pixel_count, unsigned components, Planes& planes) {
  std::vector<std::uint8_t>& samples = planes.samples;
  std::vector<std::uint8_t>& alpha = *planes.alpha;
  const std::size_t stride = components + 1;
  const std::size_t pixels = std::min<std::uint64_t>(pixel_count, samples.size() / stride);
  alpha.resize(pixels);
  std::uint8_t* to = samples.data();
  const std::uint8_t* from = samples.data();
  for (std::size_t p = 0; p < pixels; ++p, from += stride) {
    // `to` never passes `from`, so each byte is read before it is written over.
    for (unsigned k = 0; k < components; ++k) *to++ = from[k];
    alpha[p] = from[components];
  }
  samples.resize(pixels * components);
}

// The pixels, a row at a time straight into the samples and alpha plane. An
// interlaced picture is only whole after its last pass: its pixels are read
// into the samples' own memory and split there, so that it is not held twice.
// A file no longer of the shape it was looked at with fails before any pixel
// memory is taken.
void read_pixels(png_structp png, png_infop info, const PictureShape* looked, DecodedPng& out) {
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.color_type = png_get_color_type(png, info);
  if (looked && !still_fits(shape_of(out), *looked)) png_error(png, changed);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  const unsigned components = colour_components(out.color_type);
  const bool alpha = has_alpha(out.color_type);
  const std::uint64_t pixels = std::uint64_t(out.width) * out.height;
  out.planes.samples.clear();
  if (alpha) {
    out.planes.alpha.emplace(std::move(out.spare)).clear();
    out.planes.alpha->reserve(pixels);
  }
  if (passes > 1) {
    out.planes.samples.resize(row_bytes * out.height);
    for (int pass = 0; pass < passes; ++pass) {
      for (std::uint32_t y = 0; y < out.height; ++y) {
        png_read_row(png, out.planes.samples.data() + row_bytes * y, nullptr);
      }
    }
    if (alpha) split_alpha_in_place(pixels, components, out.planes);
    return;
  }
  out.planes.samples.reserve(pixels * components);
  out.rows.resize(row_bytes);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    png_read_row(png, out.rows.data(), nullptr);
    split_alpha_into(out.width, out.rows, components, alpha, out.planes);
  }
}

// The part of decoding that libpng may leave by a long jump. Only plain
// values live in this frame; the output lives in the caller's.
bool decode_png(png_structp png, png_infop info, PngSource& source, Depth depth, const PictureShape* looked,
                DecodedPng& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &source, on_read);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  if (refuse_size(out.width, out.height, png_get_rowbytes(png, info), source)) return false;
  set_transforms(png, info);
  if (depth == Depth::Shape) {
    png_read_update_info(png, info);
    out.color_type = png_get_color_type(png, info);
    return true;
  }
  read_pixels(png, info, looked, out);
  return true;
}

Result<DecodedPng> read_png(const Path& path, Source& bytes, Depth depth, PlaneBuffers reuse = {},
                            const PictureShape* looked = nullptr) {
  PngSource source{bytes};
  PngDecoder decoder;
  decoder.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
  if (decoder.png) decoder.info = png_create_info_struct(decoder.png);
  if (!decoder.info) return Error::image_load(path, "out of memory");
  DecodedPng decoded;
  decoded.planes.samples = std::move(reuse.samples);
  decoded.spare = std::move(reuse.alpha);
  if (!decode_png(decoder.png, decoder.info, source, depth, looked, decoded)) {
    if (bytes.read_error() != 0) return Error::io(path, bytes.read_error());
    return Error::image_load(path, std::string(source.message.data()));
  }
  switch (decoded.color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA: break;
    default: return Error::image_load(path, "Indexed is not a colour this can read");
  }
  // The one row read last is not needed any more, nor memory left unused.
  std::vector<std::uint8_t>().swap(decoded.rows);
  std::vector<std::uint8_t>().swap(decoded.spare);
  return decoded;
}

PictureData::Samples samples_of(DecodedPng decoded) {
  const PictureColor color = colour_components(decoded.color_type) == 3 ? PictureColor::Rgb : PictureColor::Gray;
  return PictureData::Samples{std::move(decoded.planes.samples), std::move(decoded.planes.alpha), color};
}

// ---- Either ----

enum class Kind { Jpeg, Png };

// The content decides, not the name.
Result<Kind> kind_of(const Path& path, Source& source) {
  std::array<std::uint8_t, 4> head{};
  const auto start = std::span(head).first(std::min<std::uint64_t>(source.size(), head.size()));
  if (!source.read(0, start)) return read_failure(path, source);
  if (start.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8) return Kind::Jpeg;
  if (start.size() >= 4 && head == std::array<std::uint8_t, 4>{0x89, 'P', 'N', 'G'}) return Kind::Png;
  return Error::image_load(path, "not a JPEG or a PNG");
}

// Reads a picture as far as `depth` asks and hands it on: a JPEG's header, or
// a decoded PNG.
template <class Out, class OnJpeg, class OnPng>
Result<Out> read_picture(const Path& path, Source& source, Depth depth, OnJpeg on_jpeg, OnPng on_png,
                         PlaneBuffers reuse = {}, const PictureShape* looked = nullptr) {
  const Result<Kind> kind = kind_of(path, source);
  if (!kind) return kind.error();
  if (*kind == Kind::Jpeg) {
    if (looked && !still_fits(PictureShape{}, *looked)) return Error::image_load(path, changed);
    const Result<JpegHeader> header = scan_jpeg(path, source);
    if (!header) return header.error();
    return on_jpeg(*header);
  }
  Result<DecodedPng> decoded = read_png(path, source, depth, std::move(reuse), looked);
  if (!decoded) return std::move(decoded).error();
  return on_png(std::move(decoded).value());
}

}  // namespace

Result<Picture> load(const Path& path) {
  auto bytes = files::read_whole(path);
  if (!bytes) return std::move(bytes).error();
  return from_bytes(path, std::move(bytes).value());
}

Result<Picture> from_bytes(const Path& path, std::vector<std::uint8_t> bytes) {
  Source source(bytes);
  return read_picture<Picture>(
      path, source, Depth::Pixels,
      [&](const JpegHeader& header) {
        return Picture{{PictureData::Jpeg{std::move(bytes), header.inverted, header.color}}, header.width,
                       header.height};
      },
      [](DecodedPng decoded) {
        const std::uint32_t width = decoded.width;
        const std::uint32_t height = decoded.height;
        return Picture{{samples_of(std::move(decoded))}, width, height};
      });
}

Result<PictureShape> look(const Path& path) {
  const Result<files::ReadFile> file = files::open_regular(path);
  if (!file) return file.error();
  return look(*file, path);
}

Result<PictureShape> look(const files::ReadFile& file, const Path& path) {
  Source source(file);
  const Result<Kind> kind = kind_of(path, source);
  if (!kind) return kind.error();
  if (*kind == Kind::Jpeg) return PictureShape{};
  const Result<DecodedPng> decoded = read_png(path, source, Depth::Shape);
  if (!decoded) return decoded.error();
  return shape_of(*decoded);
}

Result<OpenedPicture> open(const Path& path, PlaneBuffers reuse, std::optional<PictureShape> looked) {
  Result<files::ReadFile> file = files::open_settled(path);
  if (!file) return std::move(file).error();
  const files::FileId read_from = file->id();
  Source source(*file);
  Result<OpenedPicture> opened = read_picture<OpenedPicture>(
      path, source, Depth::Pixels,
      [&](const JpegHeader& header) {
        return OpenedPicture{JpegFile{std::move(file).value(), header.inverted, header.color}, header.width,
                             header.height, read_from};
      },
      [&](DecodedPng decoded) {
        const std::uint32_t width = decoded.width;
        const std::uint32_t height = decoded.height;
        return OpenedPicture{samples_of(std::move(decoded)), width, height, read_from};
      },
      std::move(reuse), looked ? &*looked : nullptr);
  // A file rewritten in place as it was read gives pixels partly of each
  // picture, or fails for the rewriting's doing: it is named as changed. A
  // JPEG's file is asked once its bytes are copied out of it.
  const bool copied_later = opened && std::holds_alternative<JpegFile>(opened->pixels);
  if (!copied_later && !files::unchanged(*file)) return Error::image_load(path, changed);
  return opened;
}

void split_alpha_into(std::uint64_t pixel_count, std::span<const std::uint8_t> decoded, unsigned components,
                      bool has_alpha, Planes& planes) {
  const std::size_t stride = components + (has_alpha ? 1 : 0);
  const std::size_t pixels = std::min<std::uint64_t>(pixel_count, decoded.size() / stride);
  if (!has_alpha) {
    planes.samples.insert(planes.samples.end(), decoded.begin(), decoded.begin() + pixels * stride);
    return;
  }
  std::vector<std::uint8_t>& alpha_plane = *planes.alpha;
  const std::size_t samples_at = planes.samples.size();
  const std::size_t alpha_at = alpha_plane.size();
  planes.samples.resize(samples_at + pixels * components);
  alpha_plane.resize(alpha_at + pixels);
  std::uint8_t* samples = planes.samples.data() + samples_at;
  std::uint8_t* alpha = alpha_plane.data() + alpha_at;
  for (const std::uint8_t* pixel = decoded.data(); pixel < decoded.data() + pixels * stride; pixel += stride) {
    samples = std::copy_n(pixel, components, samples);
    *alpha++ = pixel[components];
  }
}

}  // namespace corvane::image
