// The exact previews' schedule: once per frame of the view that shows one,
// take what the worker sent, then ask for a new picture only when the one
// shown no longer serves.
#include <system_error>

#include "core/threads.hpp"
#include "gui/app/app.hpp"
#include "gui/app/previews.hpp"
#include "gui/proof.hpp"
#include "gui/sheet_preview.hpp"

namespace corvane {

void ProofState::reset() {
  texture.reset();
  pixels.reset();
  shown = false;
  shown_key.reset();
  cache.reset();
  failed_key.reset();
  error.reset();
  picture.reset();
}

void SheetPreviewState::forget() {
  cache.reset();
  shown_key.reset();
  failed_key.reset();
  error.reset();
  picture.reset();
}

void App::files_read_again() {
  files_read += 1;
  proof.reset();
  sheet_preview.forget();
}

const ProofState::Picture* ProofState::picture_for(const ProofContent& now) const {
  if (!texture || !shown || !picture || !canvas::proof_belongs(picture->key.content(), now)) return nullptr;
  return &*picture;
}

bool SheetPreviewState::shows(const SheetContent& now) const {
  return texture && shown && canvas::sheet_picture_belongs(picture, now);
}

namespace app {

namespace {

// The image of a finished request, or why there is none; nothing while the
// worker is still at it. A request asked for before the editor last read the
// files a render reads (`files_read` now) is dropped whole, picture, PDF or
// failure: they may show what those files no longer hold, and the view then
// asks again.
template <class State, class Key, class Store>
void take_result(State& state, platform::Host& host, std::string_view texture_name, std::string_view stopped,
                 std::uint64_t files_read, Store&& keep) {
  if (!state.pending) return;
  raster::FreedMemoryReturn give_back;
  auto polled = state.pending->result.try_receive();
  if (std::holds_alternative<platform::NothingYet>(polled)) return;
  give_back.armed = true;
  const Key key = state.pending->key;
  state.pending.reset();
  if (key.files_read != files_read) return;
  if (std::holds_alternative<platform::Closed>(polled)) {
    state.error = std::string(stopped);
    return;
  }
  auto& result = std::get<PreviewResult>(polled);
  if (auto* text = std::get_if<std::string>(&result)) {
    state.error = std::move(*text);
    state.shown_key = key;
    state.failed_key = key;
    return;
  }
  auto& image = std::get<PreviewImage>(result);
  state.texture = host.textures().set(texture_name, static_cast<int>(image.width), static_cast<int>(image.height),
                                      image.rgba.data());
  state.shown = true;
  state.shown_region = key.region;
  state.shown_key = key;
  state.failed_key.reset();
  state.error.reset();
  keep(key, image);
}

// Starts a worker; a thread the system refuses counts as a failed request,
// so that it is not asked for again every frame.
template <class Request, class Key, class State>
void start_worker(State& state, void (*body)(Request), Request request, const Key& key,
                  platform::Receiver<PreviewResult> result) {
  const int refused =
      threads::start_detached([body, request = std::move(request)]() mutable { body(std::move(request)); });
  if (refused != 0) {
    state.error = "could not start a preview worker: " + std::generic_category().message(refused);
    state.failed_key = key;
    return;
  }
  state.pending = PendingPreview<Key>{key, std::move(result)};
}

std::optional<std::size_t> omitted_block(const App& app, std::optional<std::size_t> dragged_block) {
  if (app.inline_edit) return app.inline_edit->block;
  return dragged_block;
}

// The front page the proof's job is pinned to when the template's pages
// follow the record: the job would otherwise choose by its own record, and a
// proof without data has only the placeholder record (page 0, or no page
// number at all from a page column).
std::optional<std::uint64_t> pinned_front_page(const App& app) {
  const auto& ref = app.doc.project.template_;
  if (!ref || app.template_pages == 0 || std::holds_alternative<PageSource::Fixed>(ref->pages.kind)) {
    return std::nullopt;
  }
  return app.template_front_page_for_record();
}

}  // namespace

ProofContent proof_content(const App& app, std::optional<std::size_t> dragged_block, std::uint64_t template_page) {
  ProofContent content;
  content.omit_block = omitted_block(app, dragged_block);
  content.revision = app.doc.revision;
  content.record = app.record;
  content.use_data = app.dataset && app.data_preview;
  content.side = static_cast<std::uint8_t>(app.side);
  content.template_page = template_page;
  return content;
}

std::vector<std::string> shown_record_values(const App& app) {
  if (!app.dataset || !app.data_preview) return {};
  const Dataset& data = *app.dataset;
  if (app.record >= data.records.size() || data.records[app.record] >= data.rows.size()) return {};
  const RowView row = data.rows[data.records[app.record]];
  std::vector<std::string> values;
  for (std::size_t k = 0; k < row.size(); ++k) values.emplace_back(row[k]);
  return values;
}

void schedule_proof(App& app, platform::Host& host, const PreviewView& view, const Size& instance,
                    std::optional<std::size_t> dragged_block, std::uint64_t template_page) {
  ProofState& proof = app.proof;
  take_result<ProofState, ProofKey>(proof, host, "instance-proof", "the proof worker stopped", app.files_read,
                                    [&](const ProofKey& key, PreviewImage& image) {
                                      if (image.pdf) proof.cache = ProofState::Cache{key.content(), image.pdf};
                                      proof.pixels = ProofState::Pixels{std::move(image.rgba), image.width,
                                                                        image.height};
                                      proof.picture = ProofState::Picture{key, proof.pending_source};
                                    });
  if (!proof.pending) proof.pending_source.reset();

  // The instance scrolled out of view needs no picture until it is back.
  const std::optional<Rect> visible = canvas::visible_part(view.min_x, view.min_y, view.max_x, view.max_y,
                                                           view.pan_x, view.pan_y, view.zoom, instance);
  if (!visible) return;
  const ProofContent content = proof_content(app, dragged_block, template_page);
  ProofKey key;
  key.omit_block = content.omit_block;
  key.revision = content.revision;
  key.files_read = app.files_read;
  key.record = content.record;
  key.use_data = content.use_data;
  key.side = content.side;
  key.template_page = content.template_page;
  key.region = canvas::wanted_region(*visible, instance, canvas::proof_margin);
  key.scale = canvas::preview_scale(view.zoom, view.pixels_per_point, key.region);
  if (canvas::proof_needless(proof.shown_key, proof.shown, proof.shown_region, *visible, proof.pending.has_value(),
                             proof.failed_key, key)) {
    return;
  }

  auto [sender, receiver] = platform::make_channel<PreviewResult>();
  raster::Bytes cached = proof.cache && proof.cache->content == key.content() ? proof.cache->pdf : nullptr;
  ProofRequest request{app.doc.project, key.omit_block,  key.revision,    key.record,     key.use_data,
                       key.side,         key.region,      key.scale,       std::move(sender), host.waker(),
                       instance.width,   instance.height, std::move(cached), pinned_front_page(app)};
  proof.pending_source = std::make_shared<const canvas::ProofSource>(
      canvas::ProofSource{app.doc.project.blocks, shown_record_values(app)});
  start_worker(proof, &proof::thread_entry, std::move(request), key, std::move(receiver));
}

SheetContent sheet_content(const App& app) {
  return {app.doc.revision, app.sheet_index, static_cast<std::uint8_t>(app.side)};
}

void schedule_sheet_preview(App& app, platform::Host& host, const PreviewView& view, const Size& sheet) {
  SheetPreviewState& preview = app.sheet_preview;
  take_result<SheetPreviewState, SheetPreviewKey>(
      preview, host, "sheet-preview", "the preview worker stopped", app.files_read,
      [&](const SheetPreviewKey& key, PreviewImage& image) {
        if (image.pdf) preview.cache = SheetPreviewState::Cache{key.content(), image.pdf};
        preview.picture = key.content();
      });

  const std::optional<Rect> visible = canvas::visible_part(view.min_x, view.min_y, view.max_x, view.max_y,
                                                           view.pan_x, view.pan_y, view.zoom, sheet);
  if (!visible) return;
  const SheetContent content = sheet_content(app);
  SheetPreviewKey key;
  key.revision = content.revision;
  key.files_read = app.files_read;
  key.sheet = content.sheet;
  key.side = content.side;
  key.region = canvas::wanted_region(*visible, sheet, canvas::sheet_margin);
  key.scale = canvas::preview_scale(view.zoom, view.pixels_per_point, key.region);
  if (canvas::sheet_needless(preview.shown_key, preview.shown, preview.shown_region, *visible,
                             preview.pending.has_value(), preview.failed_key, key)) {
    return;
  }

  auto [sender, receiver] = platform::make_channel<PreviewResult>();
  raster::Bytes cached = preview.cache && preview.cache->content == key.content() ? preview.cache->pdf : nullptr;
  SheetPreviewRequest request{app.doc.project, std::move(sender), key.region, key.revision, key.sheet,
                              key.side,        key.scale,         host.waker(), std::move(cached)};
  start_worker(preview, &sheet_preview::run, std::move(request), key, std::move(receiver));
}

}  // namespace app

}  // namespace corvane
