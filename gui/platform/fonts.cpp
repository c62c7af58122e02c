#include "gui/platform/fonts.hpp"

#include "gui/platform/textures.hpp"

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

#include "core/threads.hpp"

namespace corvane::platform {

namespace {

constexpr std::size_t most_running = 4;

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

ImFontConfig face_config(float pixels, bool merge) {
  ImFontConfig config;
  config.SizePixels = pixels;
  config.GlyphRanges = glyph_ranges();
  config.MergeMode = merge;
  return config;
}

ImFont* add_builtin(ImFontAtlas& atlas, float pixels, bool merge) {
  ImFontConfig config = face_config(pixels, merge);
  // The toolkit's own settings for its bitmap-like font.
  config.OversampleH = config.OversampleV = 1;
  config.PixelSnapH = true;
  // The toolkit unpacks its built-in font through static buffers: builds
  // running side by side take turns here.
  static std::mutex unpacking;
  const std::lock_guard lock(unpacking);
  return atlas.AddFontDefault(&config);
}

// The atlas does not own the bytes: the faces of the plan keep them alive
// for as long as the build reads them, and a built atlas no longer needs them.
ImFont* add_face(ImFontAtlas& atlas, const Fonts::Face& face, float scale) {
  const float pixels = face.key.size * scale;
  ImFont* font = nullptr;
  for (const FontData& data : face.chain) {
    ImFont* added = nullptr;
    if (is_builtin(data)) {
      added = add_builtin(atlas, pixels, font != nullptr);
    } else {
      ImFontConfig config = face_config(pixels, font != nullptr);
      config.FontData = const_cast<std::uint8_t*>(data.bytes->data());
      config.FontDataSize = static_cast<int>(data.bytes->size());
      config.FontDataOwnedByAtlas = false;
      config.FontNo = data.face_index;
      std::snprintf(config.Name, sizeof config.Name, "%s, %gpx", face.key.family.c_str(), face.key.size);
      added = atlas.AddFont(&config);
    }
    if (!font) font = added;
  }
  return font ? font : add_builtin(atlas, pixels, false);
}

// Built at `scale` pixels per point, a font measures in points: the toolkit
// multiplies its pixel size by this to get the size it lays text out at.
void measure_in_points(ImFontAtlas& atlas, float scale) {
  for (ImFont* font : atlas.Fonts) font->Scale = 1.0f / scale;
}

}  // namespace

// What a worker and the GUI thread share: the finished build, handed over
// under the lock.
struct Fonts::Job {
  mutable std::mutex mutex;
  mutable std::condition_variable done_signal;
  std::optional<Built> result;
};

Fonts::Built build_atlas(const std::vector<Fonts::Face>& faces, float scale) {
  Fonts::Built built;
  built.scale = scale;
  built.atlas = std::make_unique<ImFontAtlas>();
  ImFontAtlas& atlas = *built.atlas;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  for (const Fonts::Face& face : faces) built.fonts.emplace(face.key, add_face(atlas, face, scale));
  bool ok = atlas.Build();
  if (!ok) {
    // Every face opened when it was added, so this is the builder's own failure.
    atlas.Clear();
    built.fonts.clear();
    for (const Fonts::Face& face : faces) {
      built.fonts.emplace(face.key, add_builtin(atlas, face.key.size * scale, false));
    }
    ok = atlas.Build();
  }
  measure_in_points(atlas, scale);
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

std::vector<int> atlases_to_drop(const std::vector<AtlasUse>& atlases, int now, const Retention& retention) {
  std::vector<int> dropped;
  std::vector<AtlasUse> kept;
  for (const AtlasUse& use : atlases) {
    if (use.pairs <= 0 || now - use.last_asked > retention.unused_frames) {
      dropped.push_back(use.id);
    } else {
      kept.push_back(use);
    }
  }
  if (kept.size() > retention.most_atlases) {
    std::stable_sort(kept.begin(), kept.end(),
                     [](const AtlasUse& a, const AtlasUse& b) { return a.last_asked < b.last_asked; });
    for (std::size_t i = 0; i < kept.size() - retention.most_atlases; ++i) dropped.push_back(kept[i].id);
  }
  return dropped;
}

Fonts::Fonts() {
  data_.emplace(std::string(builtin), FontData{});
  families_.emplace(std::string(proportional), std::vector<std::string>{std::string(builtin)});
  families_.emplace(std::string(monospace), std::vector<std::string>{std::string(builtin)});
}

Fonts::~Fonts() { finish_jobs(); }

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
  return std::any_of(pairs_.begin(), pairs_.end(), [&](const auto& pair) {
    return pair.first.family == name || resolved(pair.first.family) == name;
  });
}

bool Fonts::in_use(std::string_view data_name) const {
  return std::any_of(pairs_.begin(), pairs_.end(), [&](const auto& pair) {
    const std::vector<std::string>& chain = *family(resolved(pair.first.family));
    return std::find(chain.begin(), chain.end(), data_name) != chain.end();
  });
}

const std::vector<std::string>* Fonts::family(std::string_view name) const {
  const auto found = families_.find(name);
  return found == families_.end() ? nullptr : &found->second;
}

void Fonts::set_scale(float pixels_per_point) {
  if (!(pixels_per_point > 0) || !std::isfinite(pixels_per_point) || pixels_per_point == scale_) return;
  scale_ = pixels_per_point;
  if (!pairs_.empty()) changed_ = true;
}

void Fonts::set_stand_in(std::string family, std::string stand_in) {
  stand_ins_.insert_or_assign(std::move(family), std::move(stand_in));
}

ImFont* Fonts::get(std::string_view family, float size) {
  size = usable_size(size);
  auto found = pairs_.find(KeyView{family, size});
  if (found == pairs_.end()) {
    Key key{std::string(family), size};
    pending_.push_back(key);
    found = pairs_.emplace(std::move(key), Pair{}).first;
  }
  Pair& pair = found->second;
  pair.last_asked = frame_;
  if (pair.font) return pair.font;
  // A pair bound for the toolkit atlas is drawn straight into draw lists by
  // the interface, which binds no other atlas: it is stood in for from there.
  return stand_in(family, size, pair.toolkit);
}

ImFont* Fonts::nearest(std::string_view family, float size, bool toolkit_only) const {
  ImFont* found = nullptr;
  float distance = INFINITY;
  for (const auto& [key, pair] : pairs_) {
    if (!pair.font || (toolkit_only && pair.atlas != 0)) continue;
    if (key.family != family || std::fabs(key.size - size) >= distance) continue;
    distance = std::fabs(key.size - size);
    found = pair.font;
  }
  return found;
}

ImFont* Fonts::stand_in(std::string_view family, float size, bool toolkit_only) const {
  // The family itself, then its stand-ins; a chain of stand-ins that loops
  // ends after as many steps as there are links.
  std::string_view current = family;
  for (std::size_t step = 0; step <= stand_ins_.size(); ++step) {
    if (ImFont* font = nearest(current, size, toolkit_only)) return font;
    const auto next = stand_ins_.find(current);
    if (next == stand_ins_.end()) break;
    current = next->second;
  }
  if (ImFont* font = nearest(proportional, size, toolkit_only)) return font;
  return atlas_ && !atlas_->Fonts.empty() ? atlas_->Fonts[0] : nullptr;
}

std::vector<Fonts::Face> Fonts::plan(const std::vector<Key>& keys) const {
  std::vector<Face> faces;
  for (const Key& key : keys) {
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

void Fonts::take_toolkit(Built built, ImFontAtlas*& slot) {
  if (!atlas_) toolkit_own_ = slot;
  // The toolkit's pointer moves first: nothing may see the old atlas once it is gone.
  slot = built.atlas.get();
  atlas_ = std::move(built.atlas);
  for (auto& [key, pair] : pairs_) {
    if (pair.atlas != 0 || !pair.font || built.fonts.contains(key)) continue;
    // Held by the atlas just gone and not by the new one: built again.
    pair.font = nullptr;
    if (!pair.building) pending_.push_back(key);
  }
  for (const auto& [key, font] : built.fonts) {
    pairs_.insert_or_assign(key, Pair{.font = font, .atlas = 0, .last_asked = frame_});
  }
  ++generation_;
}

void Fonts::take_small(Built built, Textures& textures) {
  ImFontAtlas& atlas = *built.atlas;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  if (atlas.IsBuilt()) atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  const int id = next_small_++;
  std::string texture = "font-atlas-" + std::to_string(id);
  const TextureInfo uploaded = textures.set(texture, width, height, pixels);
  if (!uploaded.id) {
    for (const auto& [key, font] : built.fonts) {
      pairs_.insert_or_assign(key, Pair{.last_asked = frame_, .failed = true});
    }
    return;
  }
  atlas.SetTexID(uploaded.id);
  // The texture holds the pixels now; the glyphs' places stay.
  atlas.ClearTexData();
  for (const auto& [key, font] : built.fonts) {
    pairs_.insert_or_assign(key, Pair{.font = font, .atlas = id, .last_asked = frame_});
  }
  small_.push_back(Small{id, std::move(texture), std::move(built)});
  ++generation_;
}

void Fonts::drop_unused(Textures& textures) {
  std::vector<AtlasUse> uses;
  for (const Small& small : small_) uses.push_back(AtlasUse{small.id, 0, 0});
  for (const auto& [key, pair] : pairs_) {
    if (!pair.font || pair.atlas == 0) continue;
    const auto use = std::find_if(uses.begin(), uses.end(), [&](const AtlasUse& u) { return u.id == pair.atlas; });
    ++use->pairs;
    use->last_asked = std::max(use->last_asked, pair.last_asked);
  }
  for (const int id : atlases_to_drop(uses, frame_, retention_)) {
    // Its pairs are forgotten: asked for again, they are built again.
    std::erase_if(pairs_, [&](const auto& pair) { return pair.second.atlas == id && !pair.second.building; });
    for (auto& [key, pair] : pairs_) {
      if (pair.atlas == id) pair = Pair{.last_asked = pair.last_asked, .building = true};
    }
    const auto small = std::find_if(small_.begin(), small_.end(), [&](const Small& s) { return s.id == id; });
    textures.remove(small->texture);
    small_.erase(small);
  }
}

// With nothing asked for, the atlas still needs a default font.
void Fonts::ask_for_default() {
  if (pairs_.empty()) get(proportional, 13.0f);
}

// Only the default font is waited for: every further size costs the start as
// much as it would cost a frame.
void Fonts::build_now(ImFontAtlas*& slot) {
  finish_jobs();
  ask_for_default();
  std::vector<Key> rest = std::exchange(pending_, {});
  if (rest.empty()) rest.push_back(pairs_.begin()->first);
  const std::vector<Key> first{rest.front()};
  changed_ = false;
  take_toolkit(build_atlas(plan(first), scale_), slot);
  if (rest.size() > 1) start_build(std::move(rest), true);
}

void Fonts::start_build(std::vector<Key> keys, bool toolkit) {
  for (const Key& key : keys) {
    Pair& pair = pairs_[key];
    pair.building = true;
    if (!pair.font) pair.toolkit = toolkit;
  }
  Running running{std::make_shared<Job>(), {}, toolkit};
  const auto build = [job = running.job, faces = plan(keys), scale = scale_, waker = waker_] {
    Built built = build_atlas(faces, scale);
    {
      const std::lock_guard lock(job->mutex);
      job->result = std::move(built);
    }
    job->done_signal.notify_all();
    waker.request_repaint();
  };
  // No thread: built here, at the cost of a frame, and taken at the next
  // update as a build of a thread would be.
  if (threads::start(running.thread, build) != 0) build();
  running_.push_back(std::move(running));
}

// Changed data or chains build the toolkit atlas again with every pair (the
// small atlases go as their pairs land there). New pairs go into small
// atlases, one per family so that the faces build side by side, a few builds
// at a time so that a burst of sizes does not start a thread each; the rest
// wait for the next update.
void Fonts::start_builds() {
  if (changed_) {
    changed_ = false;
    // The toolkit's default font stays its first.
    std::vector<Key> every;
    for (const auto& [key, pair] : pairs_) {
      const bool first = pair.font && pair.font == atlas_->Fonts[0];
      every.insert(first ? every.begin() : every.end(), key);
    }
    pending_.clear();
    start_build(std::move(every), true);
    return;
  }
  while (!pending_.empty() && running_.size() < most_running) {
    const std::string family = pending_.front().family;
    const auto rest = std::stable_partition(pending_.begin(), pending_.end(),
                                            [&](const Key& key) { return key.family == family; });
    std::vector<Key> batch(std::make_move_iterator(pending_.begin()), std::make_move_iterator(rest));
    pending_.erase(pending_.begin(), rest);
    start_build(std::move(batch), false);
  }
}

void Fonts::finish_jobs() {
  for (Running& running : running_) {
    if (running.thread.joinable()) running.thread.join();
  }
  running_.clear();
}

bool Fonts::update(ImFontAtlas*& slot, Textures& textures) {
  ++frame_;
  bool swapped = false;
  for (auto running = running_.begin(); running != running_.end();) {
    std::optional<Built> result;
    {
      const std::lock_guard lock(running->job->mutex);
      result = std::move(running->job->result);
      running->job->result.reset();
    }
    if (!result) {
      ++running;
      continue;
    }
    if (running->thread.joinable()) running->thread.join();
    if (result->scale != scale_) {
      // Built for a screen the window has left: the build of every font at
      // the new scale covers its pairs.
    } else if (running->toolkit) {
      take_toolkit(std::move(*result), slot);
      swapped = true;
    } else {
      take_small(std::move(*result), textures);
    }
    running = running_.erase(running);
  }
  drop_unused(textures);
  start_builds();
  return swapped;
}

bool Fonts::dirty() const {
  for (const Running& running : running_) {
    const std::lock_guard lock(running.job->mutex);
    if (running.job->result) return true;
  }
  return changed_ || (!pending_.empty() && running_.size() < most_running);
}

bool Fonts::wait_built(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (const Running& running : running_) {
    std::unique_lock lock(running.job->mutex);
    if (!running.job->done_signal.wait_until(lock, deadline, [&] { return running.job->result.has_value(); })) {
      return false;
    }
  }
  return true;
}

std::vector<const ImFontAtlas*> Fonts::atlases() const {
  std::vector<const ImFontAtlas*> all;
  if (atlas_) all.push_back(atlas_.get());
  for (const Small& small : small_) all.push_back(small.built.atlas.get());
  return all;
}

void Fonts::detach(ImFontAtlas*& slot) {
  finish_jobs();
  if (atlas_) slot = toolkit_own_;
  toolkit_own_ = nullptr;
  atlas_.reset();
  small_.clear();
  pairs_.clear();
  pending_.clear();
}

FontTexture::FontTexture(ImDrawList& draw, const ImFont* font) : draw_(draw) {
  if (!font || !font->ContainerAtlas || font->ContainerAtlas->TexID == draw._CmdHeader.TextureId) return;
  draw.PushTextureID(font->ContainerAtlas->TexID);
  pushed_ = true;
}

FontTexture::~FontTexture() {
  if (pushed_) draw_.PopTextureID();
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
