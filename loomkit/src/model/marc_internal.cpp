// Helpers shared by the record object and its handles.
#include "marc_internal.h"

#include <loomkit/MarcFile.h>

#include <algorithm>

namespace loomkit {

using platform::ComError;

// Element children named `elementName` are grouped by their "name" attribute value, each group in
// child order; `revision` is stored so a caller can see the lookup is stale, as CMarc::GetField
// does when the record's field counter has moved.
std::shared_ptr<const ChildLookup> ChildLookup::build(const xml::Node& parent, u16v elementName,
                                                      uint64_t revision) {
  auto lookup = std::make_shared<ChildLookup>();
  lookup->revision = revision;
  for (xml::Node c = parent.firstChild(); !c.isNull(); c = c.nextSibling()) {
    if (c.type() != xml::NodeType::Element || c.name() != elementName) continue;
    // A child without the attribute never matches, not even the empty text.
    if (auto name = c.getAttribute(u"name")) lookup->byName[*name].push_back(c);
  }
  return lookup;
}

// Answers the zero-based nth match. A null node comes back for an unknown name, a negative `n`, or
// an `n` at or past the group's size: with two "650" fields, n = 2 gives null.
xml::Node ChildLookup::find(u16v name, int32_t n) const {
  auto it = byName.find(u16(name));
  if (it == byName.end() || n < 0 || size_t(n) >= it->second.size()) return xml::Node();
  return it->second[size_t(n)];
}

namespace {

// Joins can chain, so the links are followed to the state that has none.
std::shared_ptr<RecordState> rootOf(std::shared_ptr<RecordState> s) {
  while (s->joined) s = s->joined;
  return s;
}

}  // namespace

// After this, `from`'s root points at `into`'s root, and both records' changes count on one state.
void joinStates(const std::shared_ptr<RecordState>& from, const std::shared_ptr<RecordState>& into) {
  if (!from || !into) return;
  std::shared_ptr<RecordState> a = rootOf(from), b = rootOf(into);
  if (a == b) return;
  // Past both counters, so that no cache of either record matches any more.
  b->fields = std::max(a->fields, b->fields) + 1;
  b->subfields = std::max(a->subfields, b->subfields) + 1;
  a->joined = b;
}

int copyToBuffer(u16v text, char16_t* buffer, int32_t size) {
  // The text needs room for its NUL as well: a 4-unit text needs `size` 5 or more. Otherwise the
  // answer is 0 and the buffer is left untouched.
  if (!buffer || size <= 0 || text.size() >= size_t(size)) return 0;
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return 1;
}

u16 firstAttributeValue(const xml::Node& n) {
  if (n.type() != xml::NodeType::Element || n.attributeCount() == 0) return u16();
  return n.attributeAt(0).value();
}

int sameXml(const xml::Node& a, const xml::Node& b) {
  // Two null nodes are equal and one null node is not; otherwise the serialized texts are
  // compared.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return a.xml() == b.xml();
}

void setAttributeIn(xml::Document doc, xml::Node element, u16v name, u16v value) {
  xml::Node attr = need(doc).createAttribute(name);
  attr.setValue(value);
  element.setAttributeNode(attr);
}

int32_t countUnlessText(const xml::Node& n) {
  xml::Node first = n.firstChild();
  // All children are counted, not only elements, unless the first one is missing or is text.
  if (first.isNull() || first.type() == xml::NodeType::Text) return 0;
  return int32_t(n.childCount());
}

xml::Node CreateSubfieldElement(xml::Document doc, u16v code, u16v text) {
  xml::Node element = need(doc).createElement(u"sf");
  setAttributeIn(doc, element, u"name", code);
  element.setText(text);
  return element;
}

void InsertByCode(xml::Node parent, const xml::Node& element) {
  u16 code = firstAttributeValue(element);
  for (xml::Node c = parent.firstChild(); !c.isNull(); c = c.nextSibling()) {
    if (code.compare(firstAttributeValue(c)) >= 0) {
      parent.insertBefore(element, c);
      return;
    }
  }
  parent.appendChild(element);
}

void InsertAt(xml::Node parent, int32_t i, const xml::Node& element) {
  xml::Node ref = i >= 0 ? parent.child(size_t(i)) : xml::Node();
  parent.insertBefore(element, ref);
}

xml::Node addSubfield(xml::Node parent, xml::Document doc, const std::shared_ptr<RecordState>& state,
                      const char16_t* code, const char16_t* text, Place place, int32_t index) {
  need(parent);
  xml::Node element = CreateSubfieldElement(doc, arg(code), arg(text));
  switch (place) {
    case Place::End: parent.appendChild(element); break;
    case Place::ByCode: InsertByCode(parent, element); break;
    case Place::AtIndex: InsertAt(parent, index, element); break;
  }
  subfieldsChanged(state);
  return element;
}

int deleteChild(xml::Node parent, const xml::Node& child, const std::shared_ptr<RecordState>& state) {
  int removed = removeIfChild(need(parent), child);
  if (removed) subfieldsChanged(state);
  return removed;
}

int deleteChildAt(xml::Node parent, int32_t i, const std::shared_ptr<RecordState>& state) {
  int removed = removeChildAt(need(parent), i);
  if (removed) subfieldsChanged(state);
  return removed;
}

void appendCopy(xml::Node parent, const xml::Node& element, const std::shared_ptr<RecordState>& state) {
  need(parent).appendChild(CMarcFile::Shared().CloneNode(element));
  subfieldsChanged(state);
}

int removeChildAt(xml::Node parent, int32_t i) {
  // Answers 1 only when a child was removed; callers move the change counters only then.
  if (i < 0) return 0;
  xml::Node c = parent.child(size_t(i));
  if (c.isNull()) return 0;
  parent.removeChild(c);
  return 1;
}

int removeIfChild(xml::Node parent, const xml::Node& child) {
  // A node from another record, or one already detached, has a different parent and is left alone
  // with 0.
  if (child.isNull() || child.parent() != parent) return 0;
  parent.removeChild(child);
  return 1;
}

xml::Node replaceInParent(const xml::Node& element, const xml::Node& replacement) {
  // Answers the node now at the replaced element's old index, read after the replacement. An
  // element without a parent throws.
  xml::Node parent = need(element).parent();
  if (parent.isNull()) throwPointer();
  int64_t at = element.indexInParent();
  parent.replaceChild(replacement, element);
  return parent.child(size_t(at));
}

namespace {

// A reader makes a record object for each record (the viewer, Gleanex and the record server
// do): the room of the last few flat trees goes to the next ones rather than back and forth to
// the allocator. Plain data, so that it is there (and says so) until the thread's very end.
constexpr size_t kKeptFlatTrees = 4;
// Plain data, zero-initialized per thread, so it works without any constructor having run. It is a
// stack of up to kKeptFlatTrees released trees, with `count` as its top.
struct KeptFlatTrees {
  xml::FlatTree* tree[kKeptFlatTrees];
  size_t count;
  bool gone;   // the thread is ending: trees go straight back to the allocator
  bool armed;  // the clean-up at thread exit is registered
};
thread_local KeptFlatTrees keptFlat{};

struct KeptFlatCleanup {
  ~KeptFlatCleanup() {
    // `gone` is set first, so any tree kept later during thread teardown is deleted at once
    // instead of being stored.
    keptFlat.gone = true;
    while (keptFlat.count) delete keptFlat.tree[--keptFlat.count];
  }
};

}  // namespace

std::unique_ptr<xml::FlatTree> takeFlatTree() {
  // The last kept tree is handed out first; with none kept, a new tree is made.
  if (keptFlat.count) return std::unique_ptr<xml::FlatTree>(keptFlat.tree[--keptFlat.count]);
  return std::make_unique<xml::FlatTree>();
}

// Ownership is always taken from `tree`, which is left null. With the stack full or the thread
// ending, the tree is deleted.
void keepFlatTree(std::unique_ptr<xml::FlatTree>& tree) {
  if (!tree) return;
  KeptFlatTrees& k = keptFlat;
  if (k.gone || k.count == kKeptFlatTrees) {
    tree.reset();
    return;
  }
  if (!k.armed) {
    k.armed = true;
    // A function-local thread_local is built on the first keep only, so its destructor empties the
    // stack at this thread's exit.
    thread_local KeptFlatCleanup cleanup;
    (void)cleanup;
  }
  // Cleared before being kept, so the next taker starts from an empty tree that still has its
  // room.
  tree->clear();
  k.tree[k.count++] = tree.release();
}

xml::Document recordDocument() {
  xml::Document doc = xml::Document::create();
  doc.setExactText(true);
  return doc;
}

xml::Node parseElement(u16v xmlText) {
  xml::Document temp = recordDocument();
  temp.loadXml(xmlText);
  xml::Node element = temp.documentElement();
  // Emptying the scratch document leaves the element free to move into a record.
  if (!element.isNull()) temp.removeChild(element);
  return element;
}

xml::Node parseReplacement(const char16_t* xmlText) {
  xml::Node element = parseElement(arg(xmlText));
  // Text with no element is answered with E_INVALIDARG rather than a null node.
  if (element.isNull()) throw ComError(platform::E_INVALIDARG);
  return element;
}

}  // namespace loomkit
