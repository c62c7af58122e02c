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

  std::variant<Document, ReadError> run() {
    document_.version = qpdf_.getPDFVersion();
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

}  // namespace

std::variant<Document, ReadError> read(std::string_view bytes) {
  try {
    QPDF qpdf;
    silence(qpdf);
    qpdf.processMemoryFile("PDF", bytes.empty() ? "" : bytes.data(), bytes.size());
    qpdf.getRoot();  // a file without a catalog is refused here, with the reader's reason
    return Importer(qpdf).run();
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

std::vector<ObjectId> page_list(const Document& document) {
  std::vector<ObjectId> pages;
  const Dict* catalog = dict_of(document, document.trailer.get("Root"));
  const Object* root = catalog ? catalog->get("Pages") : nullptr;
  if (!root || !root->as<ObjectId>()) return pages;
  std::set<ObjectId> entered;
  std::vector<ObjectId> stack{*root->as<ObjectId>()};
  while (!stack.empty()) {
    const ObjectId id = stack.back();
    stack.pop_back();
    const Object* object = document.get(id);
    const Dict* dict = object ? object->as<Dict>() : nullptr;
    if (!dict) continue;
    if (!is_tree_node(*dict)) {
      pages.push_back(id);
      continue;
    }
    if (!entered.insert(id).second) continue;
    const Object* kids = follow(document, dict->get("Kids"));
    const Array* array = kids ? kids->as<Array>() : nullptr;
    if (!array) continue;
    for (auto kid = array->rbegin(); kid != array->rend(); ++kid) {
      if (const ObjectId* kid_id = kid->as<ObjectId>()) stack.push_back(*kid_id);
    }
  }
  return pages;
}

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
