// The application's actions: file choices and what is done with the chosen
// path, saving, the actions held behind the unsaved-changes prompt, reloading
// the template and the data, and deleting the selected block.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/utf8.hpp"
#include "gui/app/app.hpp"
#include "gui/app/dialogs.hpp"
#include "gui/app/images_model.hpp"
#include "gui/canvas/page_boxes.hpp"

namespace corvane {

namespace {

// The five page boxes in instance points from the top, in the order media,
// crop, bleed, trim, art.
std::vector<std::pair<PageBoxKind, Rect>> instance_page_boxes(const EmbeddedTemplate& t) {
  auto to_instance = [&](const Rect& r) { return canvas::box_in_instance(t, r); };
  return {{PageBoxKind::Media, to_instance(t.media)},
          {PageBoxKind::Crop, to_instance(t.crop)},
          {PageBoxKind::Bleed, to_instance(t.bleed)},
          {PageBoxKind::Trim, to_instance(t.trim)},
          {PageBoxKind::Art, to_instance(t.art)}};
}

}  // namespace

SaveOutcome App::save(platform::Host& host) {
  if (!doc.path) {
    // A Save As that cannot start would leave a held action waiting for a
    // later, unrelated Save As.
    if (!open_file_dialog(host, DialogKind::SaveProjectAs)) {
      status = dialog_busy_status;
      return SaveOutcome::DialogBusy;
    }
    return SaveOutcome::WaitingForSaveAs;
  }
  const Path path = *doc.path;
  if (auto saved = save_doc_to(path); !saved) {
    status = "error: " + saved.error().text();
    return SaveOutcome::Failed;
  }
  status = "saved " + utf8::lossy(path);
  return SaveOutcome::Written;
}

Status App::save_doc_to(const Path& path) {
  const std::optional<TemplateRef> template_before = doc.project.template_;
  const DataConfig data_before = doc.project.data;
  const std::vector<Path> pictures = dataset ? app::shown_pictures(doc.project, *dataset) : std::vector<Path>{};
  if (auto saved = doc.save_to(path, pictures); !saved) return saved;
  if (doc.project.template_ != template_before) load_template();
  if (doc.project.data != data_before) load_data();
  return {};
}

void App::forget_text_editing() {
  selection.reset();
  inline_edit.reset();
  text_cursor.reset();
  text_selection.reset();
}

void App::delete_selected_block() {
  if (!selected_block()) return;
  const std::size_t index = *selection;
  commit([&](Project& p) { p.blocks.erase(p.blocks.begin() + static_cast<std::ptrdiff_t>(index)); });
  selection.reset();
  derived_revision.reset();
}

void App::undo() {
  const std::size_t held = doc.undo_stack.size();
  doc.undo();
  if (doc.undo_stack.size() != held) reload_after_history_step(doc.redo_stack.back());
  if (selection && *selection >= doc.project.blocks.size()) selection.reset();
  derived_revision.reset();
}

void App::redo() {
  const std::size_t held = doc.redo_stack.size();
  doc.redo();
  if (doc.redo_stack.size() != held) reload_after_history_step(doc.undo_stack.back());
  if (selection && *selection >= doc.project.blocks.size()) selection.reset();
  derived_revision.reset();
}

// The template page and the data are loaded for the project they were made
// for: after undo or redo they would still show the replaced project's, and a
// page-box drag would measure against the wrong page. A commit reloads them;
// so does a step through the history that changed what they come from.
void App::reload_after_history_step(const Project& replaced) {
  if (replaced.template_ != doc.project.template_) load_template();
  if (replaced.data != doc.project.data) load_data();
}

void App::load_template() {
  files_read_again();
  template_page_size.reset();
  template_error.reset();
  template_pages = 0;
  template_page_rect.reset();
  // The picture shown stays until one of the page now wanted replaces it,
  // so that a page-box edit does not blank the page for a moment.
  // A picture on its way is left to arrive, unused.
  template_raster.key.reset();
  if (template_raster.pending) template_raster.pending->superseded = true;
  template_raster.failed = false;
  page_boxes.clear();
  template_embedding.reset();
  const auto& ref = doc.project.template_;
  if (!ref) return;

  auto document = template_::open(ref->path);
  if (!document) {
    template_error = document.error().text();
    return;
  }
  template_pages = template_::page_count(*document);
  const std::uint64_t page = std::min(ref->page_index, template_pages == 0 ? 0 : template_pages - 1);
  Warnings dropped;
  auto embedded = template_::embed_page_with(*document, ref->path, page, ref->boxes, ref->rotate, dropped);
  if (!embedded) {
    template_error = embedded.error().text();
    return;
  }
  template_page_size = Size{embedded->width, embedded->height};
  template_page_rect = embedded->visible;
  page_boxes = instance_page_boxes(*embedded);
  template_embedding = std::move(*embedded);
}

namespace {

bool read_on_worker(const Path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return !error && size > app::data_read_at_once;
}

}  // namespace

void App::load_data() {
  data_reading.reset();  // a read under way was for the settings being replaced
  const auto& path = doc.project.data.csv_path;
  if (path && read_on_worker(*path)) {
    const auto size = instance_size();
    const auto plan = size ? std::optional(app::plan_inputs(doc.project, 1, *size)) : std::nullopt;
    if (auto started = app::start_data_read(*path, doc.project.data, plan, waker)) {
      data_reading = std::move(*started);
      return;
    }
  }
  take_data(path ? std::optional(app::read_data(*path, doc.project.data)) : std::nullopt);
}

void App::take_data(std::optional<DataRead> read) {
  if (dataset) app::free_dataset(std::move(*dataset));
  dataset.reset();
  live_layout = {};
  barcode_checks = {};
  data_error.reset();
  data_warnings.clear();
  derived_revision.reset();
  // The previews read the data file themselves: made before this read, they
  // may show rows the file no longer holds.
  files_read_again();
  if (!read) return;
  if (!read->dataset) {
    data_error = read->dataset.error().text();
    return;
  }
  const std::uint64_t records = read->dataset->records.size();
  record = records == 0 ? 0 : std::min<std::uint64_t>(record, records - 1);
  dataset = std::move(*read->dataset);
  data_warnings = std::move(read->warnings);
  if (read->plan) adopt_plan(std::move(*read->plan));
}

void App::adopt_plan(MadePlan made) {
  plan_inputs = std::move(made.inputs);
  plan.reset();
  plan_error.reset();
  if (!made.plan) {
    plan_error = made.plan.error().text();
    return;
  }
  sheet_index = std::min(sheet_index, made.plan->sheets == 0 ? 0 : made.plan->sheets - 1);
  plan = std::move(*made.plan);
}

std::uint64_t App::template_front_page_for_record() const {
  const auto& ref = doc.project.template_;
  if (!ref) return 0;
  const std::uint64_t pages = std::max<std::uint64_t>(template_pages, 1);
  const std::uint64_t fixed = std::min(ref->page_index, pages - 1);
  const bool two_sided = doc.project.output.duplex != Duplex::Off;

  std::uint64_t page = fixed;
  if (std::holds_alternative<PageSource::Cycle>(ref->pages.kind)) {
    page = (record * (two_sided ? 2 : 1)) % pages;
  } else if (const auto* column = std::get_if<PageSource::Column>(&ref->pages.kind)) {
    if (!dataset || record >= dataset->records.size()) return fixed;
    const auto value = dataset->get(dataset->rows[dataset->records[record]], column->name);
    const auto n = app::whole_number(utf8::trim(value.value_or("")));
    if (n && *n >= 1 && *n <= pages) page = *n - 1;
  }
  return page;
}

std::uint64_t App::template_page_for_record() const {
  const std::uint64_t page = template_front_page_for_record();
  const auto& ref = doc.project.template_;
  if (!ref || doc.project.output.duplex == Duplex::Off || side != 1) return page;
  // A column page without a record to read it from stays the fixed page on both sides.
  const bool unread = std::holds_alternative<PageSource::Column>(ref->pages.kind) &&
                      (!dataset || record >= dataset->records.size());
  if (unread) return page;
  return std::min(page + 1, std::max<std::uint64_t>(template_pages, 1) - 1);
}

bool App::open_file_dialog(platform::Host& host, DialogKind kind, std::size_t argument) {
  // The typed-path window stands for a dialog too: replacing it would apply
  // its held action to another kind of file.
  if (dialog || typed_path) return false;
  const platform::DialogRequest request = app::dialog_request(*this, kind);
  if (auto started = app::start_native_dialog(host, request)) {
    dialog = PendingDialog{std::move(*started), kind, argument, request.confirm_overwrite};
    return true;
  }
  status = "the system file panel is unavailable; type a path";
  typed_path = TypedPath{.kind = kind, .argument = argument, .path = app::typed_path_prefill(*this, kind, argument)};
  return true;
}

void App::run_pending_action(platform::Host& host, PendingAction action) {
  switch (action) {
    case PendingAction::New:
      doc = Doc::starter();
      forget_text_editing();
      fit_countdown = {3, 3};
      load_template();
      load_data();
      status = "new project";
      break;
    case PendingAction::Open:
      open_file_dialog(host, DialogKind::OpenProject);
      break;
    case PendingAction::Close:
      doc.mark_saved();
      status = "closing";
      break;
  }
}

}  // namespace corvane
