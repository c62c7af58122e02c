#include "gui/doc.hpp"

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvane {

namespace {

// The heap block behind a string; none while the text fits in the string itself.
std::size_t heap_bytes(const std::string& text) {
  static const std::size_t inline_capacity = std::string().capacity();
  return text.capacity() > inline_capacity ? text.capacity() + 1 : 0;
}

std::size_t heap_bytes(const std::optional<std::string>& text) { return text ? heap_bytes(*text) : 0; }

std::size_t heap_bytes(const Comparison& test) {
  return std::visit(
      [](const auto& kind) -> std::size_t {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Comparison::Between>) return heap_bytes(kind.low) + heap_bytes(kind.high);
        else if constexpr (std::is_same_v<Kind, Comparison::Matches>) return heap_bytes(kind.pattern);
        else if constexpr (requires { kind.value; }) return heap_bytes(kind.value);
        else return 0;
      },
      test.kind);
}

std::size_t heap_bytes(const ImageRef& image) {
  std::size_t bytes = heap_bytes(image.folder) + heap_bytes(image.column) + heap_bytes(image.fallback) +
                      image.rules.capacity() * sizeof(ImageRule);
  for (const ImageRule& rule : image.rules) bytes += heap_bytes(rule.test) + heap_bytes(rule.image);
  return bytes;
}

std::size_t heap_bytes(const FontRef& font) {
  if (const auto* file = std::get_if<FontRef::File>(&font.kind)) return heap_bytes(file->path);
  return heap_bytes(std::get<FontRef::Family>(font.kind).name);
}

std::size_t heap_bytes(const Block& block) {
  return heap_bytes(block.id) + heap_bytes(block.text) + heap_bytes(block.font) +
         (block.image ? heap_bytes(*block.image) : 0);
}

std::size_t heap_bytes(const TemplateRef& ref) {
  const auto* column = std::get_if<PageSource::Column>(&ref.pages.kind);
  return heap_bytes(ref.path) + (column ? heap_bytes(column->name) : 0);
}

std::size_t sum(const std::vector<std::size_t>& sizes) {
  return std::accumulate(sizes.begin(), sizes.end(), std::size_t{0});
}

// One side of the history: the snapshot farthest from the project is the
// first on both.
struct Stack {
  std::vector<Project>& snapshots;
  std::vector<std::size_t>& sizes;

  void forget_farthest() {
    snapshots.erase(snapshots.begin());
    sizes.erase(sizes.begin());
  }
  // Forgets the farthest snapshots while the history is over its budget,
  // down to the one next to the project.
  void keep_within(const Doc& doc) {
    while (snapshots.size() > 1 && doc.history_bytes() > doc.history_budget) forget_farthest();
  }
};

}  // namespace

namespace doc {

std::size_t estimated_bytes(const Project& project) {
  std::size_t bytes = sizeof(Project) + project.blocks.capacity() * sizeof(Block);
  for (const Block& block : project.blocks) bytes += heap_bytes(block);
  if (project.template_) bytes += heap_bytes(*project.template_);
  bytes += heap_bytes(project.data.csv_path) + heap_bytes(project.data.filter_nonempty) +
           heap_bytes(project.data.copies_column) + heap_bytes(project.output.path);
  return bytes;
}

}  // namespace doc

Doc Doc::starter() {
  Doc doc;
  doc.project = app::starter_project();
  return doc;
}

Result<Doc> Doc::open(const Path& path) {
  auto opened = model::open_project_file(path);
  if (!opened) return std::move(opened).error();
  Doc doc;
  doc.project = std::move(opened->project);
  doc.path = path;
  doc.file = opened->file;
  return doc;
}

Status Doc::save_to(const Path& target, std::span<const Path> pictures) {
  if (auto saved = model::save_project(project, target, pictures); !saved) return saved;
  path = target;
  // The file the save has just put there.
  file = files::file_id(target);
  // A relative path means the working directory here but the project's
  // folder in the file; unless the two agree, the editor would write and read
  // other files than the saved project does once it is opened again. An
  // undo after the save must not bring the old meaning back either.
  Project reopened = model::reopened_paths(project, target);
  if (reopened != project) {
    project = std::move(reopened);
    revision += 1;
  }
  for (auto* side : {&undo_stack, &redo_stack}) {
    for (Project& snapshot : *side) snapshot = model::reopened_paths(std::move(snapshot), target);
  }
  std::transform(undo_stack.begin(), undo_stack.end(), undo_sizes.begin(), doc::estimated_bytes);
  std::transform(redo_stack.begin(), redo_stack.end(), redo_sizes.begin(), doc::estimated_bytes);
  Stack{redo_stack, redo_sizes}.keep_within(*this);
  Stack{undo_stack, undo_sizes}.keep_within(*this);
  mark_saved();
  return {};
}

void Doc::checkpoint() {
  redo_stack.clear();
  redo_sizes.clear();
  undo_stack.push_back(project);
  undo_sizes.push_back(doc::estimated_bytes(undo_stack.back()));
  Stack undo_side{undo_stack, undo_sizes};
  if (undo_stack.size() > history_limit) undo_side.forget_farthest();
  undo_side.keep_within(*this);
}

std::size_t Doc::history_bytes() const { return sum(undo_sizes) + sum(redo_sizes); }

void Doc::begin_typing(std::string_view field, std::chrono::duration<double> now) {
  const bool goes_on = typing && typing->revision == revision && typing->field == field && now >= typing->at &&
                       now - typing->at < typing_pause;
  if (!goes_on) begin_change();
  typing = TypingRun{std::string(field), now, revision + 1};
}

void Doc::undo() {
  if (undo_stack.empty()) return;
  redo_sizes.push_back(doc::estimated_bytes(project));
  redo_stack.push_back(std::exchange(project, std::move(undo_stack.back())));
  undo_stack.pop_back();
  undo_sizes.pop_back();
  revision += 1;
  // The project given to redo may be larger than the snapshot taken back:
  // the far future goes first, then the far past.
  Stack{redo_stack, redo_sizes}.keep_within(*this);
  Stack{undo_stack, undo_sizes}.keep_within(*this);
}

// Redo may push past the step limit: it only gives back snapshots that the
// limit allowed before they were undone. Not so the byte budget: the project
// it hands to undo may have grown since its snapshot.
void Doc::redo() {
  if (redo_stack.empty()) return;
  undo_sizes.push_back(doc::estimated_bytes(project));
  undo_stack.push_back(std::exchange(project, std::move(redo_stack.back())));
  redo_stack.pop_back();
  redo_sizes.pop_back();
  revision += 1;
  Stack{undo_stack, undo_sizes}.keep_within(*this);
  Stack{redo_stack, redo_sizes}.keep_within(*this);
}

namespace app {

Project starter_project() {
  Project project;
  project.instance = Size{288, 144};
  project.layout.sheet = model::sheet_preset("letter").value_or(Size{612, 792});
  project.layout.orientation = Orientation::Portrait;
  project.layout.margins = Margins{36, 36, 36, 36};
  project.layout.gap = Gap{18, 18};

  Block address;
  address.id = "address";
  address.rect = Rect{18, 18, 252, 108};
  address.text = "{{Name}}\n{{Address1}}\n{{Address2}}\n{{City}}, {{State}} {{Zip}}";
  address.font = FontRef{FontRef::Family{"Helvetica"}};
  address.size_pt = 11;
  address.line_height = LineHeight{LineHeight::Multiple{1.2}};
  address.color = Color{Color::Gray{0}};
  address.overflow = Overflow{Overflow::Shrink{7}};
  address.suppress_empty_lines = true;
  project.blocks.push_back(std::move(address));
  return project;
}

}  // namespace app

}  // namespace corvane
