// A whole tree at once, for code that writes or reads all of a document in one go (a record
// converted to or from another form) and would spend more on a handle per node and a string
// per value than on its own work: a builder that makes the tree from its shape, and a
// read-only walk that hands the tree over as plain steps.
#pragma once

#include <xml/dom.h>

#include <algorithm>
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
    steps_ = 0;
    depth_ = 0;
    used_ = 0;
    complete_ = false;
  }

  // Building, in document order as TreeBuilder builds. A name is copied, unless `lasting`
  // says that its characters outlive the tree (a literal); a value's `length` units are
  // written by the caller at the place handed back, before the next call.
  /// \brief A new element, child of the one open last (the top element at first), now open.
  void open(std::u16string_view name, bool lasting = false) {
    if (depth_ == levelRoom_) growLevels();
    if (depth_) ++levels_[depth_ - 1].children;
    levels_[depth_++] = Level{steps_, 0};
    push(NodeType::Element, name, lasting, 0);
  }
  /// \brief A new attribute of the element open last, before any child of it.
  char16_t* attribute(std::u16string_view name, size_t length, bool lasting = false) {
    ++step_[levels_[depth_ - 1].step].attributes;
    return push(NodeType::Attribute, name, lasting, length);
  }
  /// \brief A new text child of the element open last.
  char16_t* text(size_t length) {
    ++levels_[depth_ - 1].children;
    return push(NodeType::Text, {}, true, length);
  }
  void close() {
    const Level done = levels_[--depth_];
    WalkStep& e = step_[done.step];
    e.children = done.children;
    e.size = uint32_t(steps_ - done.step);
    complete_ = depth_ == 0;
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
  size_t size() const { return complete_ ? steps_ : 0; }
  bool empty() const { return size() == 0; }
  const WalkStep& operator[](size_t i) const { return step_[i]; }

  /// \brief Makes the tree's nodes in `doc` as TreeBuilder makes them (over what the document
  /// holds): the same nodes that loading the tree's text would give.
  void build(const Document& doc) const;

 private:
  struct Level {
    size_t step;
    uint32_t children;
  };
  // A step whose name and value stand in the store (a lasting name at the caller's); the
  // value's place is handed back. An element's empty value marks where its subtree's
  // characters begin.
  char16_t* push(NodeType type, std::u16string_view name, bool lasting, size_t length) {
    const size_t nameUnits = lasting ? 0 : name.size();
    char16_t* at = extend(nameUnits + length);
    if (!lasting)
      for (size_t k = 0; k < nameUnits; ++k) at[k] = name[k];  // a few units: no call for them
    char16_t* value = at + (type == NodeType::Element ? 0 : nameUnits);
    if (steps_ == stepRoom_) growSteps();
    step_[steps_++] = WalkStep{type, 0, 0, 1, lasting ? name.data() : at, value, uint32_t(name.size()), uint32_t(length)};
    return value;
  }
  // Room for `units` more characters at the end of the store.
  char16_t* extend(size_t units) {
    if (used_ + units > room_) grow(units);
    char16_t* at = store_.get() + used_;
    used_ += units;
    return at;
  }
  // Makes room for `units` more characters; the steps follow them when the store moves.
  void grow(size_t units);
  void growSteps();
  void growLevels();

  std::unique_ptr<WalkStep[]> step_;
  size_t steps_ = 0, stepRoom_ = 0;
  std::unique_ptr<char16_t[]> store_;
  size_t used_ = 0, room_ = 0;
  std::unique_ptr<Level[]> levels_;  // the open elements, innermost last
  size_t depth_ = 0, levelRoom_ = 0;
  bool complete_ = false;
};

}  // namespace xml
QORVEL_XML_API_END
