// The template as a document: reading it, and turning a copy of it into the
// base of an output file.
#include <set>
#include <utility>
#include <variant>

#include "core/files.hpp"
#include "core/pdf/parse.hpp"
#include "core/template.hpp"

namespace corvane::template_ {

namespace {

using pdf::Dict;
using pdf::Object;
using pdf::ObjectId;

// Catalog entries that refer to the template's own pages, describe them or
// act on them when the file opens. Left in, they would keep the old pages
// alive through `prune` or mislabel the new ones.
constexpr const char* page_entries[] = {"Outlines", "Names", "OpenAction", "AcroForm",
                                        "StructTreeRoot", "Dests", "Threads", "PageLabels"};

Dict* catalog_of(pdf::Document& document) {
  const Object* root = document.trailer.get("Root");
  const ObjectId* id = root ? root->as<ObjectId>() : nullptr;
  Object* catalog = id ? document.get(*id) : nullptr;
  return catalog ? catalog->as<Dict>() : nullptr;
}

}  // namespace

namespace {

Error read_failure(const Path& path, const Error& error) {
  const auto* io = std::get_if<Error::Io>(&error.kind);
  return Error{Error::TemplateRead{path, io ? io->source : error.text()}};
}

}  // namespace

Result<OpenedTemplate> open_file(const Path& path) {
  const Result<files::ReadFile> file = files::open_regular(path);
  if (!file) return read_failure(path, file.error());
  const Result<std::vector<std::uint8_t>> bytes = files::read_whole(*file, path);
  if (!bytes) return read_failure(path, bytes.error());
  Result<pdf::Document> document =
      from_bytes(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!document) return std::move(document).error();
  return OpenedTemplate{std::move(*document), file->id()};
}

Result<pdf::Document> open(const Path& path) {
  Result<OpenedTemplate> opened = open_file(path);
  if (!opened) return std::move(opened).error();
  return std::move(opened->document);
}

Result<pdf::Document> from_bytes(const Path& path, std::string_view bytes) {
  std::variant<pdf::Document, pdf::ReadError> read = pdf::read(bytes);
  if (auto* failure = std::get_if<pdf::ReadError>(&read)) {
    if (failure->needs_password) return Error{Error::TemplateEncrypted{path}};
    return Error{Error::TemplateRead{path, std::move(failure->text)}};
  }
  return std::get<pdf::Document>(std::move(read));
}

std::uint64_t page_count(const pdf::Document& document) { return pdf::page_list(document).size(); }

ObjectId clear_pages(pdf::Document& document) {
  Dict tree;
  tree.set("Type", pdf::name("Pages"));
  tree.set("Kids", pdf::Array());
  tree.set("Count", std::int64_t(0));
  const ObjectId root = document.add(std::move(tree));
  if (Dict* catalog = catalog_of(document)) {
    catalog->set("Pages", root);
    for (const char* key : page_entries) catalog->remove(key);
  } else {
    Dict fresh;
    fresh.set("Type", pdf::name("Catalog"));
    fresh.set("Pages", root);
    document.trailer.set("Root", document.add(std::move(fresh)));
  }
  // The output gets an Info dictionary of its own; the template's, once no
  // longer referred to, goes with `prune` instead of staying behind unused.
  document.trailer.remove("Info");
  return root;
}

std::vector<ObjectId> references(const Object& object) {
  std::vector<ObjectId> ids;
  // An explicit stack, children pushed last first, so that ids come in the
  // order they stand however deep the object nests.
  std::vector<const Object*> stack{&object};
  const auto push_values = [&](const Dict& dict) {
    for (auto it = dict.entries().rbegin(); it != dict.entries().rend(); ++it) stack.push_back(&it->value);
  };
  while (!stack.empty()) {
    const Object* current = stack.back();
    stack.pop_back();
    if (const ObjectId* id = current->as<ObjectId>()) {
      ids.push_back(*id);
    } else if (const pdf::Array* array = current->as<pdf::Array>()) {
      for (auto it = array->rbegin(); it != array->rend(); ++it) stack.push_back(&*it);
    } else if (const Dict* dict = current->as<Dict>()) {
      push_values(*dict);
    } else if (const pdf::Stream* stream = current->as<pdf::Stream>()) {
      push_values(stream->dict);
    }
  }
  return ids;
}

void prune(pdf::Document& document, std::span<const ObjectId> roots) {
  std::set<ObjectId> keep(roots.begin(), roots.end());
  std::vector<ObjectId> work(roots.begin(), roots.end());
  const auto reach = [&](const Object& object) {
    for (const ObjectId id : references(object)) {
      if (keep.insert(id).second) work.push_back(id);
    }
  };
  for (const Dict::Entry& entry : document.trailer.entries()) reach(entry.value);
  while (!work.empty()) {
    const ObjectId id = work.back();
    work.pop_back();
    if (const Object* object = document.get(id)) reach(*object);
  }
  std::vector<ObjectId> unreached;
  for (const auto& [number, indirect] : document.objects()) {
    const ObjectId id{number, indirect.generation};
    if (!keep.contains(id)) unreached.push_back(id);
  }
  for (const ObjectId id : unreached) document.remove(id);
}

}  // namespace corvane::template_
