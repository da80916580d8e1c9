// A whole tree at once, for code that writes or reads all of a document in one go (a record
// converted to or from another form) and would spend more on a handle per node and a string
// per value than on its own work: a builder that makes the tree from its shape, and a
// read-only walk that hands the tree over as plain steps.
#pragma once

#include <xml/dom.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

QORVEL_XML_API_BEGIN
namespace xml {

/// \brief Builds a document's tree straight from a producer that knows the tree's shape,
/// with no text to write and parse back: elements are opened and closed in document order,
/// attributes and text go to the element open last, and the document ends up holding only
/// the new tree. The strings handed back are the new nodes' values, for the caller to fill in place.
class TreeBuilder {
 public:
  /// The document's old tree is built over: its nodes are reused in place, save those a
  /// handle still holds, which stand alone with their subtrees as when the tree is dropped.
  /// What the new tree does not reach goes when its element (the top element, for the
  /// document's own children) is closed.
  explicit TreeBuilder(const Document& doc);
  /// \brief A new element, child of the one open last (of the document at first), now open.
  void open(std::u16string_view name);
  /// \brief A new attribute of the element open last; its value to fill.
  std::u16string& attribute(std::u16string_view name);
  /// \brief A new text child of the element open last; its value to fill (not left empty).
  std::u16string& text();
  void close();
  /// \brief Removes the last child of the element open last.
  void dropLast();

 private:
  // An element being built, with how many of its children and attributes are new so far.
  struct Level {
    NodeImpl* node;
    size_t children;
    size_t attributes;
  };
  Level& top();
  NodeImpl* doc_;
  Level docLevel_{doc_, 0, 0};
  std::vector<Level> open_;
};

/// \brief One node of a read-only walk (TreeWalk, FlatTree), as plain values. Its texts are
/// the tree's own and stay valid while the tree is not changed.
struct WalkStep {
  NodeType type;
  /// \brief Element: its number of attributes, whose steps follow its own; 0 for other nodes.
  uint32_t attributes;
  /// \brief Element or document: its number of children.
  uint32_t children;
  /// \brief The steps of the node's subtree, its own and its attributes' included: the step
  /// after it that is not below it lies this many steps on.
  uint32_t size;
  /// \brief The name of an element, attribute, instruction or document type (Node::name());
  /// empty for text, CDATA, comments and the document.
  std::u16string_view name() const { return {name_, nameLength_}; }
  /// \brief The node's own value (Node::value()).
  std::u16string_view value() const { return {value_, valueLength_}; }

  const char16_t* name_;
  const char16_t* value_;
  uint32_t nameLength_;
  uint32_t valueLength_;
};

/// \brief A read-only walk of a subtree: the node and every node below it in document order,
/// each element followed by its attributes and then by its children, as plain steps taken in
/// one call. A walk kept for many subtrees keeps its room.
class TreeWalk {
 public:
  TreeWalk() = default;
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;
  /// \brief Walks the subtree at `node` (nothing for a null handle); the steps of the last
  /// walk go.
  void walk(const Node& node);
  /// \brief The number of steps of the last walk.
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const WalkStep& operator[](size_t i) const { return steps_[i]; }

 private:
  // An element whose children are being walked: the next child and the end of its list (in
  // the element's own terms), and the element's step.
  struct Open {
    const void* next;
    const void* end;
    size_t step;
  };
  void grow(size_t more);
  std::unique_ptr<WalkStep[]> steps_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::vector<Open> open_;
};

/// \brief A tree held as plain steps rather than nodes: built with the calls TreeBuilder
/// takes (or read from text of the plain shape), read back as TreeWalk's steps, and made into
/// nodes only when build() is asked to. A record that is read only to be written again never
/// needs its nodes, which cost more to make and to drop than all the rest of its way.
/// It holds one element tree, the steps readable once its top element is closed.
class FlatTree {
 public:
  FlatTree() = default;
  FlatTree(const FlatTree&) = delete;
  FlatTree& operator=(const FlatTree&) = delete;

  /// \brief Forgets the tree, keeping the room it took.
  void clear() {
    steps_.clear();
    chars_.clear();
    open_.clear();
    valueOf_ = kNone;
    complete_ = false;
  }

  // Building, as TreeBuilder builds: each value is what the caller appends to the text that
  // attribute() or text() hands back (the tree's own character store) before its next call.
  // A name is copied, unless `lasting` says that its characters outlive the tree (a literal).
  /// \brief A new element, child of the one open last (the top element at first), now open.
  void open(std::u16string_view name, bool lasting = false) {
    endValue();
    if (!open_.empty()) ++open_.back().children;
    open_.push_back(Level{steps_.size(), 0});
    push(NodeType::Element, name, lasting);
  }
  /// \brief A new attribute of the element open last, before any child of it.
  std::u16string& attribute(std::u16string_view name, bool lasting = false) {
    endValue();
    ++steps_[open_.back().step].attributes;
    push(NodeType::Attribute, name, lasting);
    return startValue();
  }
  /// \brief A new text child of the element open last.
  std::u16string& text() {
    endValue();
    ++open_.back().children;
    push(NodeType::Text, {}, true);
    return startValue();
  }
  void close() {
    endValue();
    Level done = open_.back();
    open_.pop_back();
    WalkStep& e = steps_[done.step];
    e.children = done.children;
    e.size = uint32_t(steps_.size() - done.step);
    complete_ = open_.empty();
  }
  /// \brief Removes the last child of the element open last (a closed one).
  void dropLast();

  /// \brief Reads `text` as Document::loadXml reads a text of the plain shape it reads the
  /// short way (one element tree of plain names, double-quoted attributes and character data
  /// without references); false, with nothing kept, for any other text, which only the
  /// document's own parse can read.
  bool loadPlain(std::u16string_view text);

  /// \brief Whether a whole tree is held (its top element closed).
  bool complete() const { return complete_; }

  // Reading, as TreeWalk's steps (of a complete tree).
  size_t size() const { return complete_ ? steps_.size() : 0; }
  bool empty() const { return size() == 0; }
  const WalkStep& operator[](size_t i) const { return steps_[i]; }

  /// \brief Makes the tree's nodes in `doc` as TreeBuilder makes them (over what the document
  /// holds): the same nodes that loading the tree's text would give.
  void build(const Document& doc) const;

 private:
  static constexpr size_t kNone = size_t(-1);
  struct Level {
    size_t step;
    uint32_t children;
  };
  // A step whose name and value point into the character store (or, for a lasting name, at
  // the caller's): an element's empty value marks where its subtree's characters begin.
  void push(NodeType type, std::u16string_view name, bool lasting) {
    const char16_t* before = chars_.data();
    const size_t at = chars_.size();
    if (!lasting) {
      chars_.append(name);
      if (chars_.data() != before) moved(before, at);
    }
    const char16_t* here = chars_.data() + at;
    steps_.push_back(WalkStep{type, 0, 0, 1, lasting ? name.data() : here, here, uint32_t(name.size()), 0});
  }
  std::u16string& startValue() {
    valueOf_ = steps_.size() - 1;
    steps_.back().value_ = chars_.data() + chars_.size();
    base_ = chars_.data();
    return chars_;
  }
  void endValue() {
    if (valueOf_ == kNone) return;
    WalkStep& s = steps_[valueOf_];
    // What the caller appended may have moved the store.
    if (chars_.data() != base_) moved(base_, size_t(s.value_ - base_));
    s.valueLength_ = uint32_t(chars_.data() + chars_.size() - s.value_);
    valueOf_ = kNone;
  }
  // The store moved from `from` (where it held `size` characters): the steps follow it.
  void moved(const char16_t* from, size_t size);

  std::vector<WalkStep> steps_;
  std::u16string chars_;
  std::vector<Level> open_;
  size_t valueOf_ = kNone;  // the step whose value is being appended
  const char16_t* base_ = nullptr;  // the store's place when that value was handed out
  bool complete_ = false;
};

}  // namespace xml
QORVEL_XML_API_END
