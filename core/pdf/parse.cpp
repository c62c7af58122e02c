// The one place where the PDF reader (qpdf) is used. It throws; every call
// into it stays inside the try blocks of this file.
#define POINTERHOLDER_TRANSITION 4

// qpdf 11.3's JSON.hh does not compile as C++20 under clang (a vector of its
// own type while that type is incomplete; mended upstream in 11.4). Nothing
// here uses JSON, so its header is kept out and the type only declared.
#define JSON_HH
class JSON;

#include "core/pdf/parse.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>

#include "core/format.hpp"

namespace corvane::pdf {

namespace {

// Far deeper than any real file nests its objects, and shallow enough that
// converting, copying and writing such an object stays well within the stack.
constexpr int max_depth = 256;

// The trailer entries that describe the document rather than the file they
// were read from (its size, cross-references and encryption). "ID" is
// carried apart, and only when well formed.
constexpr const char* document_entries[] = {"Root", "Info"};

// A file identifier is an array of two strings. Anything else would be
// copied into every output file, where readers and checkers take it amiss.
bool is_file_id(QPDFObjectHandle id) {
  return id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString() && id.getArrayItem(1).isString();
}

// The system writes nothing to standard error, so the reader's warnings go
// nowhere; its errors come back as exceptions.
void silence(QPDF& qpdf) {
  std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
  logger->setInfo(logger->discard());
  logger->setWarn(logger->discard());
  logger->setError(logger->discard());
  qpdf.setLogger(logger);
  qpdf.setSuppressWarnings(true);
}

// Copies what the trailer reaches from the reader's objects into ours.
// Indirect objects are visited through a work list, so reference cycles end
// and only nested direct objects recurse, to at most `max_depth` levels.
class Importer {
public:
  explicit Importer(QPDF& qpdf) : qpdf_(qpdf) {}

  // `also`: objects to bring in beyond what the trailer reaches.
  std::variant<Document, ReadError> run(std::span<const QPDFObjectHandle> also = {}) {
    document_.version = qpdf_.getPDFVersion();
    for (const QPDFObjectHandle& handle : also) reference(handle);
    QPDFObjectHandle trailer = qpdf_.getTrailer();
    for (const char* key : document_entries) {
      QPDFObjectHandle value = trailer.getKey(std::string("/") + key);
      if (!value.isNull()) document_.trailer.set(key, element(value, 1));
    }
    QPDFObjectHandle id = trailer.getKey("/ID");
    if (is_file_id(id)) document_.trailer.set("ID", value(id, 1));
    while (!pending_.empty() && !too_deep_) {
      const QPDFObjGen id = pending_.back();
      pending_.pop_back();
      QPDFObjectHandle object = qpdf_.getObject(id);
      document_.put(ObjectId{std::uint32_t(id.getObj()), std::uint16_t(id.getGen())},
                    object.isStream() ? Object(stream(object)) : value(object, 0));
    }
    if (too_deep_) return ReadError{fmt::format("objects are nested more than {} levels deep", {max_depth})};
    return std::move(document_);
  }

private:
  // The Length of a stream we write is its data's size, so the stored entry
  // (possibly a reference to an object of its own) is not carried over.
  Stream stream(QPDFObjectHandle object) {
    Stream result;
    Object dict = value(object.getDict(), 0);
    if (Dict* entries = dict.as<Dict>()) result.dict = std::move(*entries);
    result.dict.remove("Length");
    const std::shared_ptr<Buffer> data = object.getRawStreamData();
    result.data.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    return result;
  }

  Object element(QPDFObjectHandle handle, int depth) {
    return handle.isIndirect() ? reference(handle) : value(handle, depth);
  }

  Object reference(QPDFObjectHandle handle) {
    const QPDFObjGen id = handle.getObjGen();
    if (id.getGen() > std::numeric_limits<std::uint16_t>::max() || handle.isNull()) return Null{};
    if (queued_.insert(id).second) pending_.push_back(id);
    return ObjectId{std::uint32_t(id.getObj()), std::uint16_t(id.getGen())};
  }

  Object value(QPDFObjectHandle handle, int depth) {
    if (depth > max_depth) {
      too_deep_ = true;
      return Null{};
    }
    switch (handle.getTypeCode()) {
      case ::ot_boolean: return handle.getBoolValue();
      case ::ot_integer: return std::int64_t(handle.getIntValue());
      case ::ot_real: return real(handle.getNumericValue());
      case ::ot_name: return Name{handle.getName().substr(1)};
      case ::ot_string: return String{handle.getStringValue()};
      case ::ot_array: {
        Array array;
        for (QPDFObjectHandle item : handle.aitems()) array.push_back(element(item, depth + 1));
        return array;
      }
      case ::ot_dictionary: {
        Dict dict;
        for (auto [key, item] : handle.ditems()) dict.set(key.substr(1), element(item, depth + 1));
        return dict;
      }
      default: return Null{};
    }
  }

  QPDF& qpdf_;
  Document document_;
  std::vector<QPDFObjGen> pending_;
  std::set<QPDFObjGen> queued_;
  bool too_deep_ = false;
};

// Filter names and decode parameters back in the reader's form, for decoding
// a stream of our model; they are small, so a few levels suffice.
QPDFObjectHandle to_reader(const Document& document, const Object* value, int depth) {
  value = follow(document, value);
  if (!value || depth > 4) return QPDFObjectHandle::newNull();
  struct Visitor {
    const Document& document;
    int depth;
    QPDFObjectHandle operator()(const Null&) { return QPDFObjectHandle::newNull(); }
    QPDFObjectHandle operator()(bool b) { return QPDFObjectHandle::newBool(b); }
    QPDFObjectHandle operator()(std::int64_t n) { return QPDFObjectHandle::newInteger(n); }
    QPDFObjectHandle operator()(float x) { return QPDFObjectHandle::newReal(double(x), 6); }
    QPDFObjectHandle operator()(const Name& n) { return QPDFObjectHandle::newName("/" + n.text); }
    QPDFObjectHandle operator()(const String& s) { return QPDFObjectHandle::newString(s.bytes); }
    QPDFObjectHandle operator()(const Array& array) {
      QPDFObjectHandle result = QPDFObjectHandle::newArray();
      for (const Object& item : array) result.appendItem(to_reader(document, &item, depth + 1));
      return result;
    }
    QPDFObjectHandle operator()(const Dict& dict) {
      QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
      for (const Dict::Entry& entry : dict.entries()) {
        result.replaceKey("/" + entry.key, to_reader(document, &entry.value, depth + 1));
      }
      return result;
    }
    QPDFObjectHandle operator()(const Stream&) { return QPDFObjectHandle::newNull(); }
    QPDFObjectHandle operator()(ObjectId) { return QPDFObjectHandle::newNull(); }
  };
  return std::visit(Visitor{document, depth}, value->value);
}

// Collects decoded bytes up to a limit; past it the decoding is stopped.
class Collector final : public Pipeline {
public:
  explicit Collector(std::size_t room) : Pipeline("content", nullptr), room_(room) {}

  void write(unsigned char const* data, size_t length) override {
    if (length > room_ - bytes.size()) {
      overflow = true;
      throw std::length_error("content too large");
    }
    bytes.append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}

  std::string bytes;
  bool overflow = false;

private:
  std::size_t room_;
};

// Decodes streams of our model through the reader's filters, in a scratch
// document of the reader's own made once per page.
class Decoder {
public:
  struct Decoded {
    std::optional<std::string> bytes;  // none: not decodable
    bool overflow = false;
  };

  Decoded decode(const Document& document, const Stream& stream, std::size_t room) {
    if (!stream.dict.get("Filter")) {
      if (stream.data.size() > room) return Decoded{std::nullopt, true};
      return Decoded{stream.data};
    }
    Collector collector(room);
    try {
      if (!scratch_) {
        scratch_ = std::make_unique<QPDF>();
        silence(*scratch_);
        scratch_->emptyPDF();
      }
      QPDFObjectHandle handle = QPDFObjectHandle::newStream(scratch_.get());
      handle.replaceStreamData(stream.data, to_reader(document, stream.dict.get("Filter"), 0),
                               to_reader(document, stream.dict.get("DecodeParms"), 0));
      bool filtered = false;
      const bool ok = handle.pipeStreamData(&collector, &filtered, 0, qpdf_dl_specialized, true, false);
      if (ok && filtered && !collector.overflow) return Decoded{std::move(collector.bytes)};
    } catch (const std::exception&) {
      // A filter that fails leaves the stream out, as a viewer would.
    }
    return Decoded{std::nullopt, collector.overflow};
  }

private:
  std::unique_ptr<QPDF> scratch_;
};

std::vector<const Stream*> content_streams(const Document& document, ObjectId page) {
  std::vector<const Stream*> streams;
  const Dict* dict = document.get(page) ? document.get(page)->as<Dict>() : nullptr;
  const Object* contents = dict ? follow(document, dict->get("Contents")) : nullptr;
  if (!contents) return streams;
  if (const Stream* stream = contents->as<Stream>()) streams.push_back(stream);
  if (const Array* array = contents->as<Array>()) {
    for (const Object& item : *array) {
      const Object* target = follow(document, &item);
      if (const Stream* stream = target ? target->as<Stream>() : nullptr) streams.push_back(stream);
    }
  }
  return streams;
}

bool is_tree_node(const Dict& dict) {
  const Object* type = dict.get("Type");
  const Name* name = type ? type->as<Name>() : nullptr;
  if (name && (name->text == "Pages" || name->text == "Page")) return name->text == "Pages";
  return dict.get("Kids") != nullptr;
}

struct PageWalk {
  std::vector<ObjectId> pages;
  bool whole = true;  // false when a kid or a node could not be read and was passed over
};

// Each page-tree node is entered once, so a tree that loops or shares nodes
// ends; that is no damage, since the pages are all found.
PageWalk walk_pages(const Document& document) {
  PageWalk walk;
  const Dict* catalog = dict_of(document, document.trailer.get("Root"));
  const Object* root = catalog ? catalog->get("Pages") : nullptr;
  if (!root || !root->as<ObjectId>()) return PageWalk{{}, false};
  std::set<ObjectId> entered;
  std::vector<ObjectId> stack{*root->as<ObjectId>()};
  while (!stack.empty()) {
    const ObjectId id = stack.back();
    stack.pop_back();
    const Object* object = document.get(id);
    const Dict* dict = object ? object->as<Dict>() : nullptr;
    if (!dict) {
      walk.whole = false;
      continue;
    }
    if (!is_tree_node(*dict)) {
      walk.pages.push_back(id);
      continue;
    }
    if (!entered.insert(id).second) continue;
    const Object* kids = follow(document, dict->get("Kids"));
    const Array* array = kids ? kids->as<Array>() : nullptr;
    if (!array) {
      walk.whole = false;
      continue;
    }
    for (auto kid = array->rbegin(); kid != array->rend(); ++kid) {
      if (const ObjectId* kid_id = kid->as<ObjectId>()) {
        stack.push_back(*kid_id);
      } else {
        walk.whole = false;
      }
    }
  }
  return walk;
}

// The node the reader's own page walk starts from: the catalog's "Pages", or
// the topmost node above it, for files whose catalog names a page there.
QPDFObjectHandle reader_tree_root(QPDF& qpdf) {
  QPDFObjectHandle node = qpdf.getRoot().getKey("/Pages");
  std::set<QPDFObjGen> climbed;
  while (node.isDictionary() && node.hasKey("/Parent") && climbed.insert(node.getObjGen()).second) {
    node = node.getKey("/Parent");
  }
  return node;
}

// The reader walks the tree by recursion, one call per level: it is asked
// only about trees no deeper than we read objects nested. The nodes are
// visited in the reader's own order, since a damaged file's objects can read
// differently depending on which is read first.
bool shallow_tree(QPDF& qpdf) {
  QPDFObjectHandle root = reader_tree_root(qpdf);
  std::set<QPDFObjGen> entered{root.getObjGen()};
  std::vector<std::pair<QPDFObjectHandle, int>> levels;  // a node's kids, and the next to visit
  levels.emplace_back(root.getKey("/Kids"), 0);
  while (!levels.empty()) {
    auto& [kids, next] = levels.back();
    if (!kids.isArray() || next >= kids.getArrayNItems()) {
      levels.pop_back();
      continue;
    }
    QPDFObjectHandle kid = kids.getArrayItem(next++);
    if (!kid.hasKey("/Kids")) continue;
    // The reader refuses a node met twice; so do we, before it recurses.
    if (levels.size() >= std::size_t(max_depth)) return false;
    if (kid.isIndirect() && !entered.insert(kid.getObjGen()).second) return false;
    levels.emplace_back(kid.getKey("/Kids"), 0);
  }
  return true;
}

// The reader's page list, for which it repairs the tree in its own objects:
// pages written in place in their parent's kids become objects of their own,
// and nodes and pages get the type they stand for. Entries that are no
// numbered dictionary are left out.
std::vector<QPDFObjectHandle> repaired_pages(QPDF& qpdf) {
  std::vector<QPDFObjectHandle> pages;
  for (QPDFObjectHandle page : qpdf.getAllPages()) {
    const bool numbered = page.isIndirect() && page.getObjGen().getGen() <= std::numeric_limits<std::uint16_t>::max();
    if (numbered && page.isDictionary()) pages.push_back(page);
  }
  return pages;
}

// A page-tree root of its own over the repaired pages, which keep their
// "Parent" and so whatever they inherit.
void list_pages(Document& document, std::span<const QPDFObjectHandle> pages) {
  Array kids;
  for (const QPDFObjectHandle& page : pages) {
    const QPDFObjGen id = page.getObjGen();
    kids.emplace_back(ObjectId{std::uint32_t(id.getObj()), std::uint16_t(id.getGen())});
  }
  Dict root;
  root.set("Type", name("Pages"));
  root.set("Count", std::int64_t(kids.size()));
  root.set("Kids", std::move(kids));
  const ObjectId root_id = document.add(std::move(root));
  Object* catalog = document.trailer.get("Root");
  if (ObjectId* id = catalog ? catalog->as<ObjectId>() : nullptr) catalog = document.get(*id);
  if (Dict* dict = catalog ? catalog->as<Dict>() : nullptr) dict->set("Pages", root_id);
}

// A tree our walk cannot read whole is read again, from the start, the way
// the reader's own tools read it: its page list first, which repairs the
// tree. Taken when that finds more pages; nothing changes when the tree is
// too deep, loops, or the reader fails.
Document with_repaired_tree(std::string_view bytes, Document document) {
  const PageWalk walk = walk_pages(document);
  if (walk.whole && !walk.pages.empty()) return document;
  try {
    QPDF qpdf;
    silence(qpdf);
    qpdf.processMemoryFile("PDF", bytes.data(), bytes.size());
    if (!shallow_tree(qpdf)) return document;
    const std::vector<QPDFObjectHandle> pages = repaired_pages(qpdf);
    if (pages.size() <= walk.pages.size()) return document;
    std::variant<Document, ReadError> repaired = Importer(qpdf).run(pages);
    Document* read = std::get_if<Document>(&repaired);
    if (!read) return document;
    list_pages(*read, pages);
    return std::move(*read);
  } catch (const std::exception&) {
    return document;
  }
}

}  // namespace

std::variant<Document, ReadError> read(std::string_view bytes) {
  try {
    QPDF qpdf;
    silence(qpdf);
    qpdf.processMemoryFile("PDF", bytes.empty() ? "" : bytes.data(), bytes.size());
    qpdf.getRoot();  // a file without a catalog is refused here, with the reader's reason
    std::variant<Document, ReadError> read = Importer(qpdf).run();
    if (Document* document = std::get_if<Document>(&read)) return with_repaired_tree(bytes, std::move(*document));
    return read;
  } catch (const QPDFExc& error) {
    return ReadError{error.getMessageDetail(), error.getErrorCode() == qpdf_e_password};
  } catch (const std::exception& error) {
    return ReadError{error.what()};
  }
}

const Object* follow(const Document& document, const Object* value) {
  if (value) {
    if (const ObjectId* id = value->as<ObjectId>()) return document.get(*id);
  }
  return value;
}

const Dict* dict_of(const Document& document, const Object* value) {
  const Object* target = follow(document, value);
  return target ? target->as<Dict>() : nullptr;
}

std::vector<ObjectId> page_list(const Document& document) { return walk_pages(document).pages; }

Result<std::string> page_content(const Document& document, ObjectId page, std::size_t limit) {
  std::string joined;
  Decoder decoder;
  for (const Stream* stream : content_streams(document, page)) {
    // Joined with a line feed: plain concatenation can fuse the last token of
    // one stream with the first of the next.
    const std::size_t separator = joined.empty() ? 0 : 1;
    const std::size_t room = limit - std::min(limit, joined.size() + separator);
    Decoder::Decoded piece = decoder.decode(document, *stream, room);
    if (piece.overflow) {
      return Error::message(fmt::format("the content decodes to more than {} bytes", {std::uint64_t(limit)}));
    }
    if (!piece.bytes || piece.bytes->empty()) continue;
    if (separator) joined += '\n';
    joined += *piece.bytes;
  }
  return joined;
}

}  // namespace corvane::pdf
