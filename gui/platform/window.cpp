#include "gui/platform/window.hpp"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "core/threads.hpp"
#include "gui/platform/density.hpp"
#include "gui/platform/draw_record.hpp"
#include "gui/platform/fonts.hpp"
#include "gui/platform/textures.hpp"
#include "gui/platform/waker.hpp"

namespace corvane::platform {

namespace {

using FrameFn = std::function<void(Host&)>;
using Clock = Waker::Target::Clock;

#ifdef __APPLE__
constexpr int gl_major = 3, gl_minor = 2;
constexpr const char* glsl_version = "#version 150";
#else
constexpr int gl_major = 3, gl_minor = 0;
constexpr const char* glsl_version = "#version 130";
#endif

// GLFW reports errors through a callback; nothing may reach the terminal
// while the editor runs, so the callback only keeps the text for a failed start.
std::mutex error_mutex;
std::string last_error;

void remember_error(int, const char* description) {
  std::lock_guard lock(error_mutex);
  last_error = description ? description : "";
}

int report_failure() {
  std::lock_guard lock(error_mutex);
  std::fprintf(stderr, "Error: %s\n", last_error.empty() ? "could not open a window" : last_error.c_str());
  return 1;
}

// Reads the appearance off the GUI thread: now and then, and when asked
// (the window regained focus). A change wakes the loop.
class AppearanceWatcher {
public:
  static constexpr std::chrono::seconds interval{5};

  AppearanceWatcher(AppearanceSource source, Waker waker) {
    // No thread: no appearance, as without a session bus. It is not read here
    // instead: the bus's connection starts a thread of GDBus's own, and GLib
    // ends the process when that cannot start.
    if (threads::start(thread_, [this, source = std::move(source), waker] { watch(source, waker); }) != 0) {
      read_once_ = true;
    }
  }
  ~AppearanceWatcher() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  AppearanceWatcher(const AppearanceWatcher&) = delete;
  AppearanceWatcher& operator=(const AppearanceWatcher&) = delete;

  Appearance current() const { return current_.load(); }
  void reread() {
    {
      std::lock_guard lock(mutex_);
      reread_ = true;
    }
    changed_.notify_all();
  }
  // The first reading, so that the application starts in the right colours;
  // a slow bus gives up after `limit` and the change arrives later.
  void await_first(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return read_once_; });
  }

private:
  void watch(const AppearanceSource& source, const Waker& waker) {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      lock.unlock();
      const Appearance seen = source ? source() : Appearance::None;
      lock.lock();
      if (current_.exchange(seen) != seen) waker.request_repaint();
      read_once_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, interval, [&] { return stop_ || reread_; });
      reread_ = false;
    }
  }

  std::atomic<Appearance> current_{Appearance::None};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool reread_ = false;
  bool read_once_ = false;
  std::thread thread_;
};

class GlTextures final : public Textures {
public:
  GlTextures() = default;
  GlTextures(const GlTextures&) = delete;
  GlTextures& operator=(const GlTextures&) = delete;
  ~GlTextures() override {
    for (const auto& [name, info] : textures_) delete_texture(info);
  }

  TextureInfo set(std::string_view name, int width, int height, const std::uint8_t* rgba) override {
    if (width <= 0 || height <= 0 || !rgba) {
      remove(name);
      return {};
    }
    clear_errors();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const auto found = textures_.find(name);
    TextureInfo info;
    if (found != textures_.end() && found->second.width == width && found->second.height == height) {
      info = found->second;
      glBindTexture(GL_TEXTURE_2D, gl_name(info));
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    } else {
      remove(name);
      GLuint texture = 0;
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      info = TextureInfo{reinterpret_cast<void*>(static_cast<std::uintptr_t>(texture)), width, height};
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    // Larger than the driver takes, or out of memory: the name holds nothing.
    if (glGetError() != GL_NO_ERROR) {
      delete_texture(info);
      textures_.erase(std::string(name));
      return {};
    }
    textures_.insert_or_assign(std::string(name), info);
    changed_ = true;
    return info;
  }

  TextureInfo get(std::string_view name) const override {
    const auto found = textures_.find(name);
    return found == textures_.end() ? TextureInfo{} : found->second;
  }

  void remove(std::string_view name) override {
    const auto found = textures_.find(name);
    if (found == textures_.end()) return;
    delete_texture(found->second);
    textures_.erase(found);
    changed_ = true;
  }

  // Whether a texture was set or removed since the last question.
  bool take_changed() { return std::exchange(changed_, false); }

private:
  static GLuint gl_name(const TextureInfo& info) {
    return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(info.id));
  }
  static void delete_texture(const TextureInfo& info) {
    const GLuint texture = gl_name(info);
    if (texture) glDeleteTextures(1, &texture);
  }
  static void clear_errors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
  }

  std::map<std::string, TextureInfo, std::less<>> textures_;
  bool changed_ = false;
};

// The cursors GLFW 3.3 lacks, drawn: black strokes with a white edge.
struct Stroke {
  float x0, y0, x1, y1;
};

void add_double_arrow(std::vector<Stroke>& strokes, float ax, float ay, float bx, float by) {
  constexpr float head = 4;
  strokes.push_back({ax, ay, bx, by});
  const float length = std::hypot(bx - ax, by - ay);
  const float ux = (bx - ax) / length, uy = (by - ay) / length;
  const float c = std::cos(0.785398f), s = std::sin(0.785398f);
  for (const auto& [ex, ey, dx, dy] : {std::array<float, 4>{bx, by, ux, uy}, std::array<float, 4>{ax, ay, -ux, -uy}}) {
    strokes.push_back({ex, ey, ex - head * (c * dx - s * dy), ey - head * (s * dx + c * dy)});
    strokes.push_back({ex, ey, ex - head * (c * dx + s * dy), ey - head * (-s * dx + c * dy)});
  }
}

float distance_to(const Stroke& s, float x, float y) {
  const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const float t = std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

// Drawn `scale` pixels per point: 24 points square, strokes a point wide
// with a point of white edge.
GLFWcursor* drawn_cursor(const std::vector<Stroke>& strokes, float scale) {
  const int size = int(std::lround(24 * scale));
  std::vector<unsigned char> pixels(std::size_t(size) * size * 4, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float nearest = INFINITY;
      const float px = (x + 0.5f - size / 2) / scale, py = (y + 0.5f - size / 2) / scale;
      for (const Stroke& s : strokes) nearest = std::min(nearest, distance_to(s, px, py));
      if (nearest > 2.0f) continue;
      unsigned char* p = &pixels[(std::size_t(y) * size + x) * 4];
      const unsigned char shade = nearest <= 1.0f ? 0 : 255;
      p[0] = p[1] = p[2] = shade;
      p[3] = 255;
    }
  }
  const GLFWimage image{size, size, pixels.data()};
  return glfwCreateCursor(&image, size / 2, size / 2);
}

class Cursors {
public:
  Cursors() {
    shapes_[index(Cursor::Arrow)] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
    shapes_[index(Cursor::Text)] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
    shapes_[index(Cursor::Crosshair)] = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
    shapes_[index(Cursor::Hand)] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
    shapes_[index(Cursor::ResizeH)] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
    shapes_[index(Cursor::ResizeV)] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
    draw(1);
  }
  // The cursors GLFW lacks, drawn again for a screen of `scale` pixels per point.
  void draw(float scale) {
    std::vector<Stroke> move, nwse, nesw;
    add_double_arrow(move, -9, 0, 9, 0);
    add_double_arrow(move, 0, -9, 0, 9);
    add_double_arrow(nwse, -7, -7, 7, 7);
    add_double_arrow(nesw, 7, -7, -7, 7);
    const std::pair<Cursor, const std::vector<Stroke>*> drawn[] = {
        {Cursor::Move, &move}, {Cursor::ResizeNWSE, &nwse}, {Cursor::ResizeNESW, &nesw}};
    for (const auto& [cursor, strokes] : drawn) {
      GLFWcursor*& shape = shapes_[index(cursor)];
      if (shape) glfwDestroyCursor(shape);
      shape = drawn_cursor(*strokes, scale);
    }
    // Shown again on the next show().
    shown_ = Cursor::Arrow;
  }
  ~Cursors() {
    for (GLFWcursor* shape : shapes_)
      if (shape) glfwDestroyCursor(shape);
  }
  Cursors(const Cursors&) = delete;
  Cursors& operator=(const Cursors&) = delete;

  // A null shape is the system's default arrow.
  void show(GLFWwindow* window, Cursor cursor) {
    if (cursor == shown_) return;
    shown_ = cursor;
    glfwSetCursor(window, shapes_[index(cursor)]);
  }

private:
  static std::size_t index(Cursor cursor) { return static_cast<std::size_t>(cursor); }
  std::array<GLFWcursor*, static_cast<std::size_t>(Cursor::Hand) + 1> shapes_{};
  Cursor shown_ = Cursor::Arrow;
};

Density window_density(GLFWwindow* window) {
  float x = 1, y = 1;
  glfwGetWindowContentScale(window, &x, &y);
  int width = 0, height = 0, pixels_wide = 0, pixels_high = 0;
  glfwGetWindowSize(window, &width, &height);
  glfwGetFramebufferSize(window, &pixels_wide, &pixels_high);
  return density_of(x, width, pixels_wide);
}

// The content scale of the screen a new window will most likely open on.
float primary_content_scale() {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  float x = 1, y = 1;
  if (monitor) glfwGetMonitorContentScale(monitor, &x, &y);
  return in_quarters(x);
}

// The window's sizes in screen coordinates at `units_per_point`.
WindowSizes window_sizes(const WindowOptions& options, float units_per_point) {
  return in_screen_units({{options.width, options.height}, {options.min_width, options.min_height}}, units_per_point);
}

void set_size_limits(GLFWwindow* window, const WindowOptions& options, float units_per_point) {
  const Extent min = window_sizes(options, units_per_point).min;
  glfwSetWindowSizeLimits(window, min.width > 0 ? min.width : GLFW_DONT_CARE,
                          min.height > 0 ? min.height : GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE);
}

class WindowHost final : public Host {
public:
  WindowHost(const WindowOptions& options, std::shared_ptr<Waker::Target> waker, AppearanceWatcher& appearance)
      : options_(options), waker_(std::move(waker)), appearance_(appearance) {
    fonts_.set_waker(Waker(waker_));
    // The fonts are built before the window exists: for the screen it will
    // most likely open on, corrected once it is open.
    density_.content_scale = primary_content_scale();
    fonts_.set_scale(density_.content_scale);
  }
  ~WindowHost() override { fonts_.detach(ImGui::GetIO().Fonts); }
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  Appearance appearance() override { return appearance_.current(); }
  bool focused() override { return window_ && glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0; }
  float content_scale() override { return density_.content_scale; }
  std::vector<InputEvent>& events() override { return events_; }
  bool close_requested() override { return close_requested_; }
  void cancel_close() override { close_cancelled_ = true; }
  void close() override { closed_ = true; }
  Waker waker() override { return Waker(waker_); }
  Fonts& fonts() override { return fonts_; }
  Textures& textures() override { return textures_; }
  void set_cursor(Cursor cursor) override {
    cursor_ = cursor;
    cursor_set_ = true;
  }
  std::string clipboard() override {
    const char* text = window_ ? glfwGetClipboardString(window_) : nullptr;
    return text ? text : "";
  }
  void set_clipboard(const std::string& text) override {
    if (window_) glfwSetClipboardString(window_, text.c_str());
  }

  // The window the host answers for, once it is open: its events arrive from
  // the next poll on.
  void attach(GLFWwindow* window) {
    window_ = window;
    glfwSetWindowUserPointer(window_, this);
    density_ = window_density(window_);
    fonts_.set_scale(density_.content_scale);
    cursors_.draw(density_.content_scale);
    install_callbacks();
  }

  bool closed() const { return closed_; }
  // Work that needs a frame whether or not anything new arrived.
  bool has_pending_work() const { return !queue_.empty() || fonts_.dirty() || close_pending_; }
  bool take_input() { return std::exchange(input_arrived_, false); }
  // Whether the last frame put something new on screen.
  bool last_frame_changed() const { return last_frame_changed_; }

  void build_fonts() { fonts_.build_now(ImGui::GetIO().Fonts); }

  void frame(const FrameFn& before, const FrameFn& body) {
    ImGuiIO& io = ImGui::GetIO();
    // Font atlases built on a worker are taken in here, between frames: a new
    // toolkit atlas is uploaded by the backend, a small one as a texture.
    if (fonts_.update(io.Fonts, textures_)) {
      drawn_.forget();
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }

    close_requested_ = std::exchange(close_pending_, false);
    if (close_requested_) close_cancelled_ = false;

    events_ = queue_.next_frame();
    if (before) before(*this);

    ImGui_ImplOpenGL3_NewFrame();
    // The backend uploads the toolkit's atlas in its first frame and after a
    // swap; the texture holds the pixels from then on, so the atlas's own
    // copy is let go. The glyphs' places stay.
    io.Fonts->ClearTexData();
    ImGui_ImplGlfw_NewFrame();
    deliver(io, events_, pointer_);
    in_points(io);
    ImGui::NewFrame();
    cursor_set_ = false;
    body(*this);
    cursors_.show(window_, cursor_set_ ? cursor_ : toolkit_cursor());
    ImGui::Render();
    present();
    if (close_requested_ && !close_cancelled_) closed_ = true;
  }

private:
  static WindowHost& of(GLFWwindow* window) { return *static_cast<WindowHost*>(glfwGetWindowUserPointer(window)); }

  // The backend measures the display and the pointer in screen
  // coordinates; the toolkit gets them in points, drawn at the density.
  void in_points(ImGuiIO& io) const {
    std::optional<XY> pointer;
    if (ImGui::IsMousePosValid(&io.MousePos)) pointer = XY{io.MousePos.x, io.MousePos.y};
    const PointsView view = platform::in_points(density_, {io.DisplaySize.x, io.DisplaySize.y},
                                                {io.DisplayFramebufferScale.x, io.DisplayFramebufferScale.y}, pointer);
    io.DisplaySize = ImVec2(view.display.x, view.display.y);
    io.DisplayFramebufferScale = ImVec2(view.framebuffer_scale.x, view.framebuffer_scale.y);
    if (view.pointer) io.MousePos = ImVec2(view.pointer->x, view.pointer->y);
  }

  // The window went to a screen of another density: it keeps its size in
  // points (so where screen coordinates are pixels it is resized by the
  // ratio), and the fonts are built again for the new pixels.
  void change_density() {
    const Density now = window_density(window_);
    int width = 0, height = 0;
    glfwGetWindowSize(window_, &width, &height);
    if (const auto resized = same_points({width, height}, density_.units_per_point, now.units_per_point)) {
      set_size_limits(window_, options_, now.units_per_point);
      glfwSetWindowSize(window_, resized->width, resized->height);
    }
    density_ = now;
    fonts_.set_scale(density_.content_scale);
    cursors_.draw(density_.content_scale);
    drawn_.forget();
    input_arrived_ = true;
  }

  // Keys, characters and the pointer's moves, buttons and wheel go through
  // the queue, which hands the toolkit its share each frame; the backend's own
  // reading of the pointer, taken when the frame starts, is overwritten by it.
  void install_callbacks() {
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
      const char* character = glfwGetKeyName(key, scancode);
      key = layout_key(key, character ? character : "");
      if (key == GLFW_KEY_UNKNOWN) return;
      of(w).queue_.push(KeyEvent{key, mods, action != GLFW_RELEASE});
      of(w).input_arrived_ = true;
    });
    glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned int codepoint) {
      of(w).queue_.push(CharEvent{static_cast<char32_t>(codepoint)});
      of(w).input_arrived_ = true;
    });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int) {
      of(w).queue_.push(MouseButton{button, action == GLFW_PRESS});
      of(w).input_arrived_ = true;
    });
    glfwSetScrollCallback(window_, [](GLFWwindow* w, double dx, double dy) {
      of(w).queue_.push(MouseWheel{static_cast<float>(dy), static_cast<float>(dx)});
      of(w).input_arrived_ = true;
    });
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) {
      of(w).queue_.push(MouseMove{static_cast<float>(x), static_cast<float>(y)});
      of(w).input_arrived_ = true;
    });
    glfwSetCursorEnterCallback(window_, [](GLFWwindow* w, int entered) {
      ImGui_ImplGlfw_CursorEnterCallback(w, entered);
      // A window that opens under the pointer hears of no move until it
      // moves: where it entered is asked for.
      double x = MouseMove::away, y = MouseMove::away;
      if (entered) glfwGetCursorPos(w, &x, &y);
      of(w).queue_.push(MouseMove{static_cast<float>(x), static_cast<float>(y)});
      of(w).input_arrived_ = true;
    });
    glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) {
      ImGui_ImplGlfw_WindowFocusCallback(w, focused);
      if (focused) of(w).appearance_.reread();
      of(w).input_arrived_ = true;
    });
    glfwSetWindowCloseCallback(window_, [](GLFWwindow* w) {
      // The application decides in its next frame whether the window closes.
      glfwSetWindowShouldClose(w, GLFW_FALSE);
      of(w).close_pending_ = true;
      of(w).input_arrived_ = true;
    });
    glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* w, int, int) {
      of(w).drawn_.forget();
      of(w).input_arrived_ = true;
    });
    glfwSetWindowRefreshCallback(window_, [](GLFWwindow* w) {
      of(w).drawn_.forget();
      of(w).input_arrived_ = true;
    });
    glfwSetWindowIconifyCallback(window_, [](GLFWwindow* w, int) { of(w).input_arrived_ = true; });
    glfwSetWindowContentScaleCallback(window_, [](GLFWwindow* w, float, float) { of(w).change_density(); });
  }

  // Draws the frame unless it would put on screen exactly what is there.
  void present() {
    if (textures_.take_changed()) drawn_.forget();
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    last_frame_changed_ = drawn_.changed(*ImGui::GetDrawData(), background);
    if (!last_frame_changed_) return;
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window_);
  }

  GLFWwindow* window_ = nullptr;
  const WindowOptions& options_;
  Density density_;
  std::shared_ptr<Waker::Target> waker_;
  AppearanceWatcher& appearance_;
  Fonts fonts_;
  GlTextures textures_;
  DrawRecord drawn_;
  Cursors cursors_;
  InputQueue queue_;
  Pointer pointer_;
  std::vector<InputEvent> events_;
  bool input_arrived_ = true;  // the first frame
  bool last_frame_changed_ = false;
  bool close_pending_ = false;
  bool close_requested_ = false;
  bool close_cancelled_ = false;
  bool closed_ = false;
  Cursor cursor_ = Cursor::Arrow;
  bool cursor_set_ = false;
};

GLFWwindow* open_window(const WindowOptions& options) {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, gl_major);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, gl_minor);
#ifdef __APPLE__
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
#endif
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.class_name.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.class_name.c_str());
  // Opened hidden, so that it shows first at its size in points: its screen's
  // density is known only once it exists.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  if (!window) return nullptr;
  const float units = window_density(window).units_per_point;
  if (units != 1) {
    const Extent size = window_sizes(options, units).size;
    glfwSetWindowSize(window, size.width, size.height);
  }
  set_size_limits(window, options, units);
  glfwShowWindow(window);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  return window;
}

void set_icon(GLFWwindow* window, int size, std::vector<std::uint8_t>& pixels) {
  if (size <= 0 || pixels.size() != static_cast<std::size_t>(size) * size * 4) return;
  const GLFWimage icon{size, size, pixels.data()};
  glfwSetWindowIcon(window, 1, &icon);
}

// Sleeps until an event arrives or the earliest repaint falls due.
void wait_for_events(std::optional<Clock::time_point> deadline) {
  if (!deadline) return glfwWaitEvents();
  const double seconds = std::chrono::duration<double>(*deadline - Clock::now()).count();
  if (seconds <= 0) return glfwPollEvents();
  glfwWaitEventsTimeout(seconds);
}

void run_loop(WindowHost& host, Waker::Target& waker, const FrameFn& before, const FrameFn& body) {
  Settling settling;
  while (!host.closed()) {
    if (settling.extra > 0 || settling.left > 0 || host.has_pending_work()) {
      glfwPollEvents();
    } else {
      wait_for_events(waker.deadline());
    }
    const bool input = host.take_input();
    const bool due = waker.take_due(Clock::now());
    if (input || waker.take_immediate() || host.has_pending_work()) {
      settling.woke();
    } else if (due) {
      // A repaint timed for later is that one frame: the focused window's
      // 3-second tick must not bring two more with it.
    } else if (!settling.another(host.last_frame_changed())) {
      continue;
    }
    host.frame(before, body);
  }
}

// The toolkit's context, made before the window so that the application and
// its fonts can be set up while the window opens.
struct ToolkitContext {
  ToolkitContext() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  }
  ~ToolkitContext() { ImGui::DestroyContext(); }
  ToolkitContext(const ToolkitContext&) = delete;
  ToolkitContext& operator=(const ToolkitContext&) = delete;
};

// The toolkit's GLFW and OpenGL3 backends for the life of the window; our
// input settings replace the GLFW backend's.
struct Backends {
  bool platform = false;
  bool renderer = false;
  explicit Backends(GLFWwindow* window) {
    platform = ImGui_ImplGlfw_InitForOpenGL(window, false);
    renderer = platform && ImGui_ImplOpenGL3_Init(glsl_version);
    configure_input(ImGui::GetIO());
  }
  ~Backends() {
    if (renderer) ImGui_ImplOpenGL3_Shutdown();
    if (platform) ImGui_ImplGlfw_Shutdown();
  }
  bool ready() const { return renderer; }
  Backends(const Backends&) = delete;
  Backends& operator=(const Backends&) = delete;
};

// What the window's first frame needs that does not need the window: the
// icon, the application and its interface font, made on a worker meanwhile.
class Preparation {
public:
  Preparation(const WindowOptions& options, AppearanceWatcher& watcher, WindowHost& host, const FrameFn& create) {
    const auto prepare = [&options, &watcher, &host, &create, this] {
      if (options.icon) icon_ = options.icon();
      watcher.await_first(std::chrono::milliseconds(300));
      create(host);
      host.build_fonts();
    };
    // No thread: prepared here, before the window opens rather than beside it.
    if (threads::start(thread_, prepare) != 0) prepare();
  }
  ~Preparation() { finish(); }
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  // The icon drawn; call after finish().
  std::vector<std::uint8_t>& icon() { return icon_; }
  Preparation(const Preparation&) = delete;
  Preparation& operator=(const Preparation&) = delete;

private:
  std::vector<std::uint8_t> icon_;
  std::thread thread_;
};

}  // namespace

void Settling::woke() {
  extra = settle;
  left = settle_limit;
}

bool Settling::another(bool last_changed) {
  if (extra > 0) {
    --extra;
    --left;
    return true;
  }
  if (left > 0 && last_changed) {
    --left;
    return true;
  }
  left = 0;
  return false;
}

int run(const WindowOptions& options, AppearanceSource appearance, const FrameFn& create, const FrameFn& before_frame,
        const FrameFn& frame) {
  glfwSetErrorCallback(remember_error);
  if (!glfwInit()) return report_failure();
  auto waker = std::make_shared<Waker::Target>([] { glfwPostEmptyEvent(); });
  int status = 0;
  {
    AppearanceWatcher watcher(std::move(appearance), Waker(waker));
    ToolkitContext context;
    WindowHost host(options, waker, watcher);
    Preparation preparation(options, watcher, host, create);
    GLFWwindow* window = open_window(options);
    preparation.finish();
    if (window) {
      set_icon(window, options.icon_size, preparation.icon());
      host.attach(window);
      {
        Backends backends(window);
        if (!backends.ready()) {
          status = report_failure();
        } else {
          // The device objects take the font texture from the atlas built by the preparation.
          ImGui_ImplOpenGL3_CreateDeviceObjects();
          run_loop(host, *waker, before_frame, frame);
        }
      }
      glfwDestroyWindow(window);
    } else {
      status = report_failure();
    }
    waker->detach();
  }
  glfwTerminate();
  return status;
}

}  // namespace corvane::platform
