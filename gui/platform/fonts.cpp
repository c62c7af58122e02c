#include "gui/platform/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

namespace corvane::platform {

namespace {

bool is_builtin(const FontData& data) { return !data.bytes || data.bytes->empty(); }

// The atlas builder gives up on the whole atlas for one face it cannot open,
// so faces are checked as they come in.
bool opens_as_face(const FontData& data) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  const bool opens = FT_New_Memory_Face(library, data.bytes->data(), static_cast<FT_Long>(data.bytes->size()),
                                        data.face_index, &face) == 0;
  if (opens) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return opens;
}

// The toolkit aborts on a size that is not positive, and a very large one
// outgrows the atlas texture; text drawn larger scales a built size.
float usable_size(float size) {
  if (!std::isfinite(size)) return max_font_size;
  return std::clamp(size, 1.0f, max_font_size);
}

ImFontConfig face_config(float size, bool merge) {
  ImFontConfig config;
  config.SizePixels = size;
  config.GlyphRanges = glyph_ranges();
  config.MergeMode = merge;
  return config;
}

ImFont* add_builtin(ImFontAtlas& atlas, float size, bool merge) {
  ImFontConfig config = face_config(size, merge);
  // The toolkit's own settings for its bitmap-like font.
  config.OversampleH = config.OversampleV = 1;
  config.PixelSnapH = true;
  return atlas.AddFontDefault(&config);
}

// The atlas does not own the bytes: the faces of the plan keep them alive
// for as long as the build reads them, and a built atlas no longer needs them.
ImFont* add_face(ImFontAtlas& atlas, const Fonts::Face& face) {
  ImFont* font = nullptr;
  for (const FontData& data : face.chain) {
    ImFont* added = nullptr;
    if (is_builtin(data)) {
      added = add_builtin(atlas, face.key.size, font != nullptr);
    } else {
      ImFontConfig config = face_config(face.key.size, font != nullptr);
      config.FontData = const_cast<std::uint8_t*>(data.bytes->data());
      config.FontDataSize = static_cast<int>(data.bytes->size());
      config.FontDataOwnedByAtlas = false;
      config.FontNo = data.face_index;
      std::snprintf(config.Name, sizeof config.Name, "%s, %gpx", face.key.family.c_str(), face.key.size);
      added = atlas.AddFont(&config);
    }
    if (!font) font = added;
  }
  return font ? font : add_builtin(atlas, face.key.size, false);
}

}  // namespace

// What the worker and the GUI thread share: the finished build, handed over
// under the lock.
struct Fonts::Job {
  mutable std::mutex mutex;
  mutable std::condition_variable done_signal;
  std::optional<Built> result;
};

Fonts::Built build_atlas(const std::vector<Fonts::Face>& faces) {
  Fonts::Built built;
  built.atlas = std::make_unique<ImFontAtlas>();
  ImFontAtlas& atlas = *built.atlas;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  for (const Fonts::Face& face : faces) built.fonts.emplace(face.key, add_face(atlas, face));
  bool ok = atlas.Build();
  if (!ok) {
    // Every face opened when it was added, so this is the builder's own failure.
    atlas.Clear();
    built.fonts.clear();
    for (const Fonts::Face& face : faces) built.fonts.emplace(face.key, add_builtin(atlas, face.key.size, false));
    ok = atlas.Build();
  }
  // The texture in the form the renderer uploads, made here rather than
  // between two frames; the atlas keeps it.
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  if (ok) atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  // Faces are not kept: the atlas's configuration would point at bytes the
  // registry may drop.
  atlas.ClearInputData();
  return built;
}

Fonts::Fonts() {
  data_.emplace(std::string(builtin), FontData{});
  families_.emplace(std::string(proportional), std::vector<std::string>{std::string(builtin)});
  families_.emplace(std::string(monospace), std::vector<std::string>{std::string(builtin)});
}

Fonts::~Fonts() {
  if (worker_.joinable()) worker_.join();
}

bool Fonts::add_data(std::string name, FontData data) {
  if (!is_builtin(data) && !opens_as_face(data)) return false;
  if (in_use(name)) changed_ = true;
  data_.insert_or_assign(std::move(name), std::move(data));
  return true;
}

bool Fonts::has_data(std::string_view name) const { return data_.find(name) != data_.end(); }

void Fonts::set_family(std::string name, std::vector<std::string> chain) {
  if (in_use_as_family(name)) changed_ = true;
  families_.insert_or_assign(std::move(name), std::move(chain));
}

// The family a pair is built from: its own, else the proportional one.
std::string_view Fonts::resolved(std::string_view family) const {
  return families_.find(family) != families_.end() ? family : proportional;
}

// Whether a pair asked for is built from the family `name`: a family that
// nothing draws yet (a face just registered) needs no new atlas.
bool Fonts::in_use_as_family(std::string_view name) const {
  return std::any_of(wanted_.begin(), wanted_.end(), [&](const Key& key) {
    return key.family == name || resolved(key.family) == name;
  });
}

bool Fonts::in_use(std::string_view data_name) const {
  return std::any_of(wanted_.begin(), wanted_.end(), [&](const Key& key) {
    const std::vector<std::string>& chain = *family(resolved(key.family));
    return std::find(chain.begin(), chain.end(), data_name) != chain.end();
  });
}

const std::vector<std::string>* Fonts::family(std::string_view name) const {
  const auto found = families_.find(name);
  return found == families_.end() ? nullptr : &found->second;
}

void Fonts::set_stand_in(std::string family, std::string stand_in) {
  stand_ins_.insert_or_assign(std::move(family), std::move(stand_in));
}

ImFont* Fonts::get(std::string_view family, float size) {
  size = usable_size(size);
  const KeyView key{family, size};
  if (const auto found = built_.find(key); found != built_.end()) return found->second;
  const bool noted = std::any_of(wanted_.begin(), wanted_.end(),
                                 [&](const Key& k) { return k.family == family && k.size == size; });
  if (!noted) wanted_.push_back(Key{std::string(family), size});
  return stand_in(family, size);
}

ImFont* Fonts::nearest(std::string_view family, float size) const {
  ImFont* found = nullptr;
  float distance = INFINITY;
  for (const auto& [key, font] : built_) {
    if (key.family != family || std::fabs(key.size - size) >= distance) continue;
    distance = std::fabs(key.size - size);
    found = font;
  }
  return found;
}

ImFont* Fonts::stand_in(std::string_view family, float size) const {
  // The family itself, then its stand-ins; a chain of stand-ins that loops
  // ends after as many steps as there are links.
  std::string_view current = family;
  for (std::size_t step = 0; step <= stand_ins_.size(); ++step) {
    if (ImFont* font = nearest(current, size)) return font;
    const auto next = stand_ins_.find(current);
    if (next == stand_ins_.end()) break;
    current = next->second;
  }
  if (ImFont* font = nearest(proportional, size)) return font;
  return atlas_ && !atlas_->Fonts.empty() ? atlas_->Fonts[0] : nullptr;
}

std::vector<Fonts::Face> Fonts::plan() const {
  std::vector<Face> faces;
  for (const Key& key : wanted_) {
    const std::vector<std::string>* chain = family(key.family);
    if (!chain) chain = family(proportional);  // always there: families are never removed
    Face face{key, {}};
    for (const std::string& name : *chain) {
      if (const auto found = data_.find(name); found != data_.end()) face.chain.push_back(found->second);
    }
    faces.push_back(std::move(face));
  }
  return faces;
}

void Fonts::take(Built built, ImFontAtlas*& slot) {
  if (!atlas_) toolkit_own_ = slot;
  // The toolkit's pointer moves first: nothing may see the old atlas once it is gone.
  slot = built.atlas.get();
  atlas_ = std::move(built.atlas);
  built_ = std::move(built.fonts);
  ++generation_;
}

// With nothing asked for, the atlas still needs a default font.
void Fonts::ask_for_default() {
  if (wanted_.empty()) wanted_.push_back(Key{std::string(proportional), 13.0f});
}

// Only the default font is waited for: every further size costs the start as
// much as it would cost a frame.
void Fonts::build_now(ImFontAtlas*& slot) {
  finish_job();
  ask_for_default();
  std::vector<Face> first = plan();
  first.resize(1);
  wanted_in_build_ = 1;
  changed_ = false;
  take(build_atlas(first), slot);
  if (wanted_.size() > 1) start_build();
}

void Fonts::start_build() {
  ask_for_default();
  job_ = std::make_shared<Job>();
  wanted_in_build_ = wanted_.size();
  changed_ = false;
  worker_ = std::thread([job = job_, faces = plan(), waker = waker_] {
    Built built = build_atlas(faces);
    {
      const std::lock_guard lock(job->mutex);
      job->result = std::move(built);
    }
    job->done_signal.notify_all();
    waker.request_repaint();
  });
}

void Fonts::finish_job() {
  if (worker_.joinable()) worker_.join();
  job_.reset();
}

bool Fonts::update(ImFontAtlas*& slot) {
  bool swapped = false;
  if (job_) {
    std::optional<Built> result;
    {
      const std::lock_guard lock(job_->mutex);
      result = std::move(job_->result);
      job_->result.reset();
    }
    if (result) {
      finish_job();
      take(std::move(*result), slot);
      swapped = true;
    }
  }
  if (!job_ && (changed_ || wanted_in_build_ < wanted_.size())) start_build();
  return swapped;
}

bool Fonts::dirty() const {
  if (job_) {
    const std::lock_guard lock(job_->mutex);
    return job_->result.has_value();
  }
  return changed_ || wanted_in_build_ < wanted_.size();
}

bool Fonts::wait_built(std::chrono::milliseconds timeout) const {
  if (!job_) return true;
  std::unique_lock lock(job_->mutex);
  return job_->done_signal.wait_for(lock, timeout, [&] { return job_->result.has_value(); });
}

void Fonts::detach(ImFontAtlas*& slot) {
  finish_job();
  if (atlas_) slot = toolkit_own_;
  toolkit_own_ = nullptr;
  atlas_.reset();
  built_.clear();
}

const std::uint16_t* glyph_ranges() {
  static const std::uint16_t ranges[] = {
      0x0020, 0x024F,  // Basic Latin, Latin-1, Latin Extended-A and -B
      0x0370, 0x03FF,  // Greek
      0x0400, 0x04FF,  // Cyrillic
      0x2000, 0x206F,  // General Punctuation
      0x20A0, 0x20CF,  // Currency Symbols
      0x2190, 0x21FF,  // Arrows
      0x2200, 0x22FF,  // Mathematical Operators
      0x2300, 0x23FF,  // Miscellaneous Technical
      0x25A0, 0x25FF,  // Geometric Shapes
      0,
  };
  return ranges;
}

}  // namespace corvane::platform
