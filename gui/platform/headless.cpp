/*
 * Runs the toolkit with no window or GL, so that tests can drive it frame by frame. A HeadlessHost
 * owns its own ImGui context and a hidden State that holds the fonts, fake textures, waker target
 * and pointer. Tests fill its InputQueue through key, type, click and the like. Each frame() makes
 * the context current, swaps in a font atlas, cuts the frame's share of the queue, lets `before`
 * take shortcuts, delivers the rest, and runs `body` between NewFrame and Render. Other methods
 * that touch the context make the previously current one current again afterwards; frame leaves
 * its own current.
 */
#include "gui/platform/headless.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "gui/platform/fonts.hpp"
#include "gui/platform/textures.hpp"
#include "gui/platform/waker.hpp"

namespace corvane::platform {

namespace {

// Ids that only have to differ from one another; nothing draws them.
// Each toolkit font atlas gets a texture id of its own, far above the
// textures' ids, so that a test can tell a retired atlas's draw commands from
// the live one's.
constexpr std::uintptr_t first_font_texture_id = std::uintptr_t(1) << 40;

// Maps names to texture info. Each set hands out a fresh id, even for a name already held, so a
// replaced texture never keeps its old id.
class FakeTextures final : public Textures {
public:
  TextureInfo set(std::string_view name, int width, int height, const std::uint8_t* rgba) override {
    // A non-positive size or null pixels drops the name and returns an empty info.
    if (width <= 0 || height <= 0 || !rgba) {
      remove(name);
      return {};
    }
    // last_id_ starts at 1 and is incremented first, so the first id is 2, and ids are never
    // reused.
    const TextureInfo info{reinterpret_cast<void*>(++last_id_), width, height};
    textures_.insert_or_assign(std::string(name), info);
    return info;
  }
  TextureInfo get(std::string_view name) const override {
    const auto found = textures_.find(name);
    return found == textures_.end() ? TextureInfo{} : found->second;
  }
  void remove(std::string_view name) override {
    if (const auto found = textures_.find(name); found != textures_.end()) textures_.erase(found);
  }

private:
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, TextureInfo, std::less<>> textures_;
  std::uintptr_t last_id_ = 1;
};

}  // namespace

struct HeadlessHost::State {
  Fonts fonts;
  FakeTextures textures;
  // Shared, so Wakers handed out keep the target alive after the host is gone.
  std::shared_ptr<Waker::Target> waker = std::make_shared<Waker::Target>();
  // Carries the pointer's position and buttons across frames, since deliver rewrites them into the
  // toolkit every frame.
  Pointer pointer;
};

HeadlessHost::HeadlessHost(HeadlessOptions options) : state_(std::make_unique<State>()) {
  // Restored at the end; when no context was current, the new one is left current.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(options.width, options.height);
  io.DeltaTime = 1.0f / 60.0f;
  // No settings or log files, so runs neither read an earlier layout nor leave files behind.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  // As the window's OpenGL backend declares on OpenGL 3.2 and later: a draw
  // list may then pass 65,536 vertices, each stretch of them drawn from an
  // offset of its own (its indices stay 16 bits).
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  // The clipboard callbacks find the host through this pointer and share clipboard_ with
  // clipboard() and set_clipboard().
  io.ClipboardUserData = this;
  io.GetClipboardTextFn = [](void* host) { return static_cast<HeadlessHost*>(host)->clipboard_.c_str(); };
  io.SetClipboardTextFn = [](void* host, const char* text) { static_cast<HeadlessHost*>(host)->clipboard_ = text; };
  configure_input(io);
  state_->fonts.set_waker(Waker(state_->waker));
  attach_item_log(&items_);
  set_content_scale(options.content_scale);
  ImGui::SetCurrentContext(previous ? previous : context_);
}

void HeadlessHost::set_content_scale(float scale) {
  // The negated comparison also rejects NaN; zero, negative, NaN or infinite scales keep the old
  // one.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  content_scale_ = scale;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().DisplayFramebufferScale = ImVec2(scale, scale);
  ImGui::SetCurrentContext(previous);
  state_->fonts.set_scale(scale);
}

void HeadlessHost::resize(float width, float height) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().DisplaySize = ImVec2(width, height);
  ImGui::SetCurrentContext(previous);
}

HeadlessHost::~HeadlessHost() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  // The fonts let go of the atlas before DestroyContext frees it.
  state_->fonts.detach(ImGui::GetIO().Fonts);
  ImGui::SetCurrentContext(previous);
  ImGui::DestroyContext(context_);
}

void HeadlessHost::frame(const FrameFn& before, const FrameFn& body) {
  if (closed_) return;
  // Left current afterwards, so toolkit calls a test makes after a frame reach this host.
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // The first atlas is built at once, as the window does before its first
  // frame; later ones on the worker, swapped in between frames.
  Fonts& fonts = state_->fonts;
  const bool first = fonts.atlas() == nullptr;
  if (first) fonts.build_now(io.Fonts);
  // The id is 2^40 plus the atlas generation, so generation 3 draws with 2^40 + 3. It is only set
  // when an atlas is built or swapped in, so a retired atlas's commands keep their old id.
  if (first || fonts.update(io.Fonts, state_->textures)) {
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(first_font_texture_id + std::uintptr_t(fonts.generation())));
  }
  // A request is seen by exactly one frame's body, and a cancel left from an earlier request does
  // not carry over.
  close_requested_ = std::exchange(close_pending_, false);
  if (close_requested_) close_cancelled_ = false;
  // Clears a deadline that has passed, as the loop does when it wakes; the result is not needed
  // here.
  state_->waker->take_due(Waker::Target::Clock::now());
  // items() shows only this frame, so click(label) looks in the last frame drawn.
  items_.items.clear();
  items_.windows.clear();
  items_.texts.clear();
  items_.lines.clear();
  items_.scrolling = false;

  events_ = queue_.next_frame();
  if (before) before(*this);
  // Runs after `before`, so shortcuts it took out of events() never reach the toolkit.
  deliver(io, events_, state_->pointer);

  ImGui::NewFrame();
  cursor_set_ = false;
  body(*this);
  // Read after body and before Render; a set_cursor call in body overrides it.
  if (!cursor_set_) cursor_ = toolkit_cursor();
  ImGui::Render();
  // close() sets closed_ directly, without this check.
  if (close_requested_ && !close_cancelled_) closed_ = true;
}

void HeadlessHost::frames(const FrameFn& before, const FrameFn& body, int extra) {
  // The cap counts every frame run here, extra frames included.
  constexpr int most = 100;
  int count = 0;
  while (count < most && !closed_ && !queue_.empty()) {
    frame(before, body);
    ++count;
  }
  for (int i = 0; i < extra && count < most && !closed_; ++i, ++count) frame(before, body);
}

// With mods Shift|Ctrl, the queue gets: Left Shift pressed (mods 0), Left Ctrl pressed (Shift),
// the key pressed and released (Shift|Ctrl), Left Shift released (Shift|Ctrl), then Left Ctrl
// released (Ctrl).
void HeadlessHost::key(int key, int mods) {
  const std::pair<int, int> modifiers[] = {
      {ModShift, GLFW_KEY_LEFT_SHIFT},
      {ModCtrl, GLFW_KEY_LEFT_CONTROL},
      {ModAlt, GLFW_KEY_LEFT_ALT},
      {ModSuper, GLFW_KEY_LEFT_SUPER},
  };
  int held = 0;
  for (const auto& [bit, modifier] : modifiers) {
    if (!(mods & bit)) continue;
    queue_.push(KeyEvent{modifier, held, true});
    held |= bit;
  }
  queue_.push(KeyEvent{key, mods, true});
  queue_.push(KeyEvent{key, mods, false});
  for (const auto& [bit, modifier] : modifiers) {
    if (!(mods & bit)) continue;
    queue_.push(KeyEvent{modifier, held, false});
    held &= ~bit;
  }
}

void HeadlessHost::type(std::u32string_view text) {
  for (const char32_t c : text) queue_.push(CharEvent{c});
}

// "A" queues: Left Shift pressed, A pressed with Shift, character 'A', A released, Shift released;
// other characters, such as "é" or punctuation, are queued alone.
void HeadlessHost::type_keys(std::u32string_view text) {
  for (const char32_t c : text) {
    const bool capital = c >= U'A' && c <= U'Z';
    const int key = capital                    ? GLFW_KEY_A + int(c - U'A')
                    : c >= U'a' && c <= U'z'   ? GLFW_KEY_A + int(c - U'a')
                    : c >= U'0' && c <= U'9'   ? GLFW_KEY_0 + int(c - U'0')
                    : c == U' '                ? GLFW_KEY_SPACE
                                               : GLFW_KEY_UNKNOWN;
    if (key == GLFW_KEY_UNKNOWN) {
      queue_.push(CharEvent{c});
      continue;
    }
    const int mods = capital ? ModShift : 0;
    if (capital) queue_.push(KeyEvent{GLFW_KEY_LEFT_SHIFT, 0, true});
    queue_.push(KeyEvent{key, mods, true});
    queue_.push(CharEvent{c});
    queue_.push(KeyEvent{key, mods, false});
    if (capital) queue_.push(KeyEvent{GLFW_KEY_LEFT_SHIFT, ModShift, false});
  }
}

void HeadlessHost::mouse_move(float x, float y) { queue_.push(MouseMove{x, y}); }

void HeadlessHost::mouse_button(int button, bool down) { queue_.push(MouseButton{button, down}); }

// The queue ends a share after the press, so the release reaches the toolkit a frame later.
void HeadlessHost::click(float x, float y) {
  mouse_move(x, y);
  mouse_button(0, true);
  mouse_button(0, false);
}

bool HeadlessHost::click(std::string_view label) {
  const std::optional<ItemRect> item = items_.find(label);
  if (!item) return false;
  click(item->cx(), item->cy());
  return true;
}

void HeadlessHost::wheel(float dy) { queue_.push(MouseWheel{dy}); }

// Counts every request since the host was made; it is never reset.
int HeadlessHost::repaint_requests() const { return state_->waker->requests(); }

Waker HeadlessHost::waker() { return Waker(state_->waker); }

Fonts& HeadlessHost::fonts() { return state_->fonts; }

Textures& HeadlessHost::textures() { return state_->textures; }

}  // namespace corvane::platform
