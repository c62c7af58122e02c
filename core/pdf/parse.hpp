// Reading a PDF file into the object model, and what the template code and
// the preview cropping ask of a document read that way: references followed,
// the page tree walked, a page's content decoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/pdf/object.hpp"

namespace corvane::pdf {

// Why a file gives no document: the reader's own description, and whether it
// would open with a password other than the empty one.
struct ReadError {
  std::string text;
  bool needs_password = false;
};

// Every object the trailer reaches, under its own number and generation, with
// its stream data as stored (decrypted, still encoded by its filters), the
// header's version, the trailer's "Root" and "Info", and its "ID" when that is
// an array of two strings. An encrypted file is opened with the empty password
// and comes out without its encryption. A reference to a missing object
// becomes null. Nothing is kept of the bytes.
//
// A page tree that `page_list` cannot read whole (pages written in place in
// their parent's kids, kids that do not read) is read as the reader repairs
// it, when that finds more pages and the tree is no deeper than objects may
// nest: the catalog's "Pages" then names a root of its own over the reader's
// page list.
std::variant<Document, ReadError> read(std::string_view bytes);

// The object a value stands for: the value itself, or the object it refers
// to; none for a reference to a missing object.
const Object* follow(const Document& document, const Object* value);

// The dictionary a value stands for, following a reference; none for anything
// else.
const Dict* dict_of(const Document& document, const Object* value);

// The page objects in page-tree order. Each page-tree node is entered once, so
// a tree that loops or shares nodes ends; kids that are neither pages nor
// nodes are passed over.
std::vector<ObjectId> page_list(const Document& document);

// The decoded content of a page: its content streams decoded and joined with
// a line feed between them. A stream whose filters are not supported, or whose
// data is damaged, is left out. Fails when the content decodes to more than
// `limit` bytes.
Result<std::string> page_content(const Document& document, ObjectId page, std::size_t limit);

}  // namespace corvane::pdf
