#include "gui/doc.hpp"

#include <utility>

namespace corvane {

Doc Doc::starter() {
  Doc doc;
  doc.project = app::starter_project();
  return doc;
}

Result<Doc> Doc::open(const Path& path) {
  auto project = model::open_project(path);
  if (!project) return std::move(project).error();
  Doc doc;
  doc.project = std::move(*project);
  doc.path = path;
  return doc;
}

Status Doc::save_to(const Path& target) {
  if (auto saved = model::save_project(project, target); !saved) return saved;
  path = target;
  mark_saved();
  return {};
}

void Doc::checkpoint() {
  undo_stack.push_back(project);
  if (undo_stack.size() > history_limit) undo_stack.erase(undo_stack.begin());
  redo_stack.clear();
}

void Doc::begin_typing(std::string_view field, std::chrono::duration<double> now) {
  const bool goes_on = typing && typing->revision == revision && typing->field == field && now >= typing->at &&
                       now - typing->at < typing_pause;
  if (!goes_on) begin_change();
  typing = TypingRun{std::string(field), now, revision + 1};
}

void Doc::undo() {
  if (undo_stack.empty()) return;
  redo_stack.push_back(std::exchange(project, std::move(undo_stack.back())));
  undo_stack.pop_back();
  revision += 1;
}

// Redo may push past the history limit: it only gives back snapshots that the
// limit allowed before they were undone.
void Doc::redo() {
  if (redo_stack.empty()) return;
  undo_stack.push_back(std::exchange(project, std::move(redo_stack.back())));
  redo_stack.pop_back();
  revision += 1;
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
