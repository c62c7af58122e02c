// The application state: one value owned by the GUI thread and lent to every
// panel for the length of a frame.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data.hpp"
#include "core/font/font.hpp"
#include "core/layout.hpp"
#include "core/model/model.hpp"
#include "core/template.hpp"
#include "gui/app/export.hpp"
#include "gui/app/colour_editor.hpp"
#include "gui/app/data_load.hpp"
#include "gui/app/sheet_plan.hpp"
#include "gui/app/images_model.hpp"
#include "gui/app/preflight.hpp"
#include "gui/app/previews.hpp"
#include "gui/preview_fonts.hpp"
#include "gui/canvas/geometry.hpp"
#include "gui/canvas/live_layout.hpp"
#include "gui/canvas/snap.hpp"
#include "gui/canvas/state.hpp"
#include "gui/doc.hpp"
#include "gui/platform/channel.hpp"
#include "gui/platform/host.hpp"
#include "gui/swatches.hpp"

namespace corvane {

enum class ViewMode : std::uint8_t { Instance, Sheet };
enum class SidebarTab : std::uint8_t { Template, Data, Layout, Snap };
enum class InspectorTab : std::uint8_t { Block, Barcode, Images };
enum class PageBoxKind : std::uint8_t { Media, Crop, Bleed, Trim, Art };

// An action held behind the "Unsaved changes" prompt.
enum class PendingAction : std::uint8_t { New, Open, Close };

// The file choices the editor asks for.
enum class DialogKind : std::uint8_t {
  OpenProject,
  SaveProjectAs,
  ExportPdf,
  TemplatePdf,
  DataFile,
  FontFile,
  ImageFolder,
  OutputFile,
  ImportSwatches,
  ExportSwatches,
};

// DialogBusy: the Save As dialog could not start because another file choice
// is still open.
enum class SaveOutcome : std::uint8_t { Written, Failed, WaitingForSaveAs, DialogBusy };

// The status when a file choice has to wait for the one still open.
inline constexpr std::string_view dialog_busy_status = "another file dialog is open; finish it first";

// In-place editing of one text block on the canvas. Positions count the
// block text's editing pieces; a new session has its caret at the start and
// asks for the keyboard.
struct InlineSession {
  InlineSession() = default;
  explicit InlineSession(std::size_t edited) : block(edited) {}

  std::size_t block = 0;
  std::size_t caret = 0;   // the moving end of the selection
  std::size_t anchor = 0;  // the fixed end
  // A character of the block text where the caret goes next frame: every
  // edit changes the pieces, so positions are only placed once they exist.
  std::optional<std::size_t> pending_caret;
  bool focus_requested = true;
  // How far the text is moved up inside the block, in instance points: text
  // taller than the block scrolls within it, so the caret's row shows there
  // rather than over whatever lies below.
  float scroll = 0;
};

// A native file dialog being awaited.
struct PendingDialog {
  platform::Receiver<std::optional<Path>> result;
  DialogKind kind{};
  std::size_t argument = 0;
  bool panel_asks = false;  // the panel asks before it replaces the chosen file
};

// A save's question before it replaces files: the path chosen, and the files
// there that the save would replace (for a batch export, its numbered files).
struct Replacing {
  Path path;
  std::vector<Path> files;
  // Chosen in the system's panel: there is no typed text to go back to.
  bool from_panel = false;
};

// The "Choose a file" window's request.
struct TypedPath {
  DialogKind kind{};
  std::size_t argument = 0;
  std::string path;
  // While the window asks whether to replace files, what it asks about.
  std::optional<Replacing> replacing = std::nullopt;
};

// The editor's own floating windows, each shown while its state is set.
enum class FloatingWindow : std::uint8_t { Export, ChooseFile, UnsavedChanges };

// Shortcuts pressed in this frame, taken out of the input before the toolkit
// sees it and acted on in the frame update's own order.
struct Shortcuts {
  bool redo = false;
  bool undo = false;
  bool save = false;
  bool export_pdf = false;
  bool zoom_in = false;
  bool zoom_out = false;
  bool fit = false;
  bool actual_size = false;
  bool quit = false;
  bool delete_block = false;  // left in the input: a focused text field still gets it
  std::optional<unsigned> close_popup;  // the toolkit id of the popup Escape closes
  std::optional<FloatingWindow> escape_window;  // the floating window Escape answers
};

// Sizes of the panels the user can resize, as the drags of their edges set
// them; a window too small for them shows them smaller (panels.hpp).
struct PanelSizes {
  float left = 268;
  float right = 268;
  float bottom = 112;
};

struct App {
  // Document and selection.
  Doc doc;
  std::optional<std::size_t> selection;
  Unit display_unit = Unit::Pt;

  // The template page.
  std::uint64_t template_pages = 0;
  std::optional<Size> template_page_size;
  std::optional<Rect> template_page_rect;
  std::optional<EmbeddedTemplate> template_embedding;
  std::vector<std::pair<PageBoxKind, Rect>> page_boxes;
  std::optional<std::string> template_error;
  bool show_page_boxes = false;
  std::optional<PageBoxKind> page_box_kind;

  // Data.
  std::optional<Dataset> dataset;
  std::optional<std::string> data_error;
  std::vector<std::string> data_warnings;
  std::uint64_t record = 0;
  bool data_preview = true;
  // A large data file being read on a worker; the data above stays shown until it lands.
  std::optional<DataReading> data_reading;

  // Derived state.
  std::optional<std::uint64_t> derived_revision;
  std::vector<Issue> issues;
  app::BarcodeChecks barcode_checks;  // emptied with the data
  std::optional<Plan> plan;
  std::optional<std::string> plan_error;
  std::optional<PlanInputs> plan_inputs;
  std::uint64_t sheet_index = 0;

  // View state of the canvas.
  ViewMode view = ViewMode::Instance;
  Vec2 instance_pan;
  float instance_zoom = 1;
  Vec2 sheet_pan;
  float sheet_zoom = 1;
  std::array<std::uint32_t, 2> fit_countdown{3, 3};
  std::optional<float> start_zoom;
  ScreenRect canvas_rect;
  int side = 0;
  bool show_order = true;
  bool show_render = true;
  SnapSettings snap;

  // The canvas's pointer work between frames: the gesture in progress, the
  // page-box drag and the template page image under the instance.
  CanvasGesture gesture;
  PageBoxDrag box_drag;
  TemplateRaster template_raster;

  // Exact previews of the instance and of the sheet, and the document's
  // fonts handed to the toolkit for the live text.
  ProofState proof;
  SheetPreviewState sheet_preview;
  // How many times the editor has read again a file the previews' renders
  // read for themselves: the previews' keys carry it.
  std::uint64_t files_read = 0;
  PreviewFonts preview_fonts;
  // The live layout of each block, kept until the block, the data or the fonts change.
  LiveLayoutCache live_layout;
  // The toolkit fonts' generation last seen: each new one left its builders'
  // memory freed.
  int fonts_generation = 0;

  // Panels and text editing.
  SidebarTab sidebar_tab = SidebarTab::Template;
  InspectorTab inspector_tab = InspectorTab::Block;
  std::optional<std::size_t> text_cursor;
  std::optional<std::pair<std::size_t, std::size_t>> text_selection;
  std::optional<InlineSession> inline_edit;
  PanelSizes panels;

  // Fonts.
  FontDb fonts;
  std::optional<std::uint64_t> font_fingerprint;
  std::optional<std::chrono::steady_clock::time_point> last_font_check;

  // The font picker: the installed families once the font-list worker sent
  // them, the listing under way, the search text, and the one-frame request
  // that focuses the search field after a click on the picker button.
  std::optional<std::vector<std::string>> font_families;
  std::optional<platform::Receiver<std::vector<std::string>>> font_list_rx;
  std::string font_query;
  bool font_picker_request = false;

  // Colours.
  std::vector<Swatch> swatches;
  // What a colour editor asked for in this frame, carried out by the frame
  // update after the side panels; and the eyedropper waiting for a canvas click.
  std::optional<ColourRequest> colour_request;
  std::optional<Eyedropper> eyedropper;

  // The Images tab's caches: compiled rule patterns, picture files of this frame.
  app::PatternChecks pattern_checks;
  app::FileLookups picture_files;

  // Dialogs and requests.
  std::optional<PendingDialog> dialog;
  std::optional<TypedPath> typed_path;
  bool output_file_request = false;
  std::optional<std::size_t> image_folder_request;

  // The export and its window (`export` is a keyword).
  ExportState export_state;

  // Status, appearance and prompts.
  std::string status;
  bool dark = true;
  bool was_focused = false;
  std::optional<PendingAction> prompt;
  std::optional<PendingAction> resume_after_save_as;
  Shortcuts shortcuts;
  // Wakes the loop from the workers that have no channel of their own to the host.
  platform::Waker waker;

  // The first App: interface fonts, appearance, the document (the project at
  // `path`, or the starter project), template, data and the start-up view.
  static App create(platform::Host& host, const std::optional<Path>& path);

  // Before the toolkit's frame: takes this frame's shortcuts out of the input.
  void take_shortcuts(platform::Host& host);
  // One frame.
  void update(platform::Host& host);

  // Multiplies the current view's zoom about the canvas centre, within 0.05..16.
  void zoom_by(float factor);

  // Undoable edits: a checkpoint (unless a drag holds one), then the change,
  // then a new revision.
  template <class Change>
  void commit(Change&& change) {
    doc.begin_change();
    change(doc.project);
    doc.end_change();
  }
  // A keystroke's change of the text of `field`: the typing that goes on in
  // one field is one undo step (Doc::begin_typing); `now` is the toolkit's time.
  template <class Change>
  void commit_typing(std::string_view field, std::chrono::duration<double> now, Change&& change) {
    doc.begin_typing(field, now);
    change(doc.project);
    doc.end_change();
  }

  // Actions.
  SaveOutcome save(platform::Host& host);
  // Saves the document at `path` (Doc::save_to); the template and the data
  // are loaded again when the save changed the files they come from.
  Status save_doc_to(const Path& path);
  void delete_selected_block();
  // Forgets the selection and any text editing: after New or Open they would
  // name blocks of another document.
  void forget_text_editing();
  void undo();
  void redo();
  void reload_after_history_step(const Project& replaced);
  void load_template();
  // Reads the data file again: at once when it is small, else on a worker.
  void load_data();
  // Replaces the data with what a read gave (nothing: no data file).
  void take_data(std::optional<DataRead> read);
  // Takes a sheet plan made for the current data.
  void adopt_plan(MadePlan made);
  std::uint64_t template_page_for_record() const;
  // The record's page on the front: the back shows the next one.
  std::uint64_t template_front_page_for_record() const;
  // Whether a dialog (the system's, or the typed-path window) started: false
  // while another one is pending.
  bool open_file_dialog(platform::Host& host, DialogKind kind, std::size_t argument = 0);
  void apply_dialog_result(platform::Host& host, DialogKind kind, std::size_t argument, const Path& path);
  void run_pending_action(platform::Host& host, PendingAction action);
  // Closes the window as its close button does: with unsaved changes it asks
  // first ("Unsaved changes"), and while that prompt shows it waits for it.
  void quit(platform::Host& host);
  // Shows "Unsaved changes" for closing, unless a prompt already shows.
  void ask_before_closing();
  // Adds the new colours of a swatch file to the library and saves it.
  void import_swatches(const Path& path);
  // A file the previews' renders read for themselves (the data, the template,
  // the installed fonts) was read again: a render made or started before may
  // show what it held then, so neither preview draws or keeps one, and both
  // are made afresh.
  void files_read_again();
  // Forgets the installed fonts so that fonts installed meanwhile are found,
  // starts a new listing for the font picker and makes both previews again.
  void rescan_fonts();
  // Starts exporting the project into `path` on a worker thread.
  void start_export(const Path& path);
  // The files an export into `path` writes, as the plan of the project as it
  // stands cuts them into batches.
  std::vector<Path> export_files(const Path& path) const;
  // One look at the running export's result, without waiting.
  void poll_export();
  bool exporting() const { return export_state.is<ExportState::Running>(); }
  // Whether a floating window ("Export", "Choose a file", "Unsaved changes")
  // is open: it lies over everything else, and the keys are its own.
  bool window_on_top() const { return typed_path || prompt || !export_state.is<ExportState::Idle>(); }

  // The instance's size: the project's own, else the template page's.
  std::optional<Size> instance_size() const;
  // The selected block, when the selection names one.
  const Block* selected_block() const;
  // Whether a text of `bytes` bytes is more than a block may hold. Then the
  // status line gives the reason the job would give, and every road that
  // edits a block's text drops the edit that would make it.
  bool refuses_text(std::string_view block_id, std::uint64_t bytes);
};

namespace app {

// The start-up view tokens of CV_VIEW, applied in order.
void apply_view_tokens(App& app, std::string_view tokens);

// An unsigned decimal: an optional "+", then digits only, within 64 bits.
std::optional<std::uint64_t> whole_number(std::string_view text);

}  // namespace app

}  // namespace corvane
