// A whole tree at once: the builder and the read-only walk.
#include "xml_test_util.h"

#include <xml/tree.h>

#include <string>
#include <vector>

using namespace xml;
using xmltest::loaded;

namespace {

// The steps of a walk (or a flat tree) as "type name=value/size" lines, attributes marked "@".
template <class Steps>
std::vector<std::string> stepsOf(const Steps& w) {
  std::vector<std::string> out;
  for (size_t i = 0; i < w.size(); ++i) {
    const WalkStep& s = w[i];
    // The type is printed as its number; the expectations below show 1 for an element, 2 for an
    // attribute, 3 for text, 4 for a CDATA section and 8 for a comment.
    std::string line = std::to_string(int(s.type)) + " " + xmltest::u8(s.name());
    if (!s.value().empty()) line += "=" + xmltest::u8(s.value());
    line += "/" + std::to_string(s.size);
    // Only element lines get attribute and child counts, so other nodes' lines stay short.
    if (s.type == NodeType::Element) line += " a" + std::to_string(s.attributes) + " c" + std::to_string(s.children);
    out.push_back(line);
  }
  return out;
}

TEST(TreeWalk, StepsInDocumentOrderEachElementWithItsAttributesFirst) {
  Document d = loaded(
      u"<marc><header>h</header><field name=\"200\" indicator=\"1\u0011\"><sf name=\"a\">A<!--c--></sf>"
      u"<group><sf name=\"b\"><![CDATA[<B>]]></sf></group></field></marc>");
  TreeWalk w;
  w.walk(d.documentElement());
  // A step's size counts the steps of its subtree, itself and its attributes included. For
  // example, sf/4 is sf, its name attribute, the text A and the comment c. field/11 is field, its
  // two attributes, sf's 4 steps and group's 4 steps. marc/14 covers every line.
  EXPECT_EQ(stepsOf(w), (std::vector<std::string>{
                            "1 marc/14 a0 c2",
                            "1 header/2 a0 c1",
                            "3 =h/1",
                            "1 field/11 a2 c2",
                            "2 name=200/1",
                            "2 indicator=1\x11/1",
                            "1 sf/4 a1 c2",
                            "2 name=a/1",
                            "3 =A/1",
                            "8 =c/1",
                            "1 group/4 a0 c1",
                            "1 sf/3 a1 c1",
                            "2 name=b/1",
                            "4 =<B>/1",
                        }));
}

TEST(TreeWalk, ANodeWithoutChildrenIsOneStepAndANullHandleNone) {
  Document d = loaded(u"<a x=\"1\"><b/></a>");
  TreeWalk w;
  // A childless element is one step of size 1, with zero attribute and child counts.
  w.walk(d.documentElement().firstChild());
  EXPECT_EQ(stepsOf(w), (std::vector<std::string>{"1 b/1 a0 c0"}));
  // The walk resets its size before it looks at the handle, so a null handle leaves it empty
  // rather than holding the last walk's steps.
  w.walk(Node());
  EXPECT_TRUE(w.empty());
  // An attribute walked on its own is a single step of type 2, sized 1.
  w.walk(d.documentElement().attributeAt(0));
  EXPECT_EQ(stepsOf(w), (std::vector<std::string>{"2 x=1/1"}));
}

TEST(TreeWalk, TheDocumentNodeAndItsOwnChildren) {
  Document d = loaded(u"<?p data?><r>t</r>");
  TreeWalk w;
  // The document node is a step like an element. It has 2 children (the processing instruction and
  // r) and a size of 4: itself, the instruction, r and the text t.
  w.walk(d.asNode());
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].type, NodeType::Document);
  EXPECT_EQ(w[0].children, 2u);
  EXPECT_EQ(w[0].size, 4u);
  EXPECT_EQ(w[1].type, NodeType::ProcessingInstruction);
  EXPECT_EQ(w[1].name(), u"p");
  EXPECT_EQ(w[1].value(), u"data");
  EXPECT_EQ(w[3].value(), u"t");
}

TEST(TreeWalk, AWalkKeptForManyTreesGivesEachItsOwnSteps) {
  TreeWalk w;
  std::u16string big = u"<r>";
  for (int i = 0; i < 2000; ++i) big += u"<e n=\"" + platform::ascii(std::to_string(i)) + u"\">x</e>";
  big += u"</r>";
  Document large = loaded(big);
  w.walk(large.documentElement());
  // Each e element gives three steps (itself, its n attribute and its text), so the walk has 1 +
  // 6000 steps. That is enough to make the walk grow its step array part way through.
  ASSERT_EQ(w.size(), 1u + 2000u * 3u);
  EXPECT_EQ(w[0].size, w.size());
  // The last three steps are the last e, its attribute and its text, so the second to last is the
  // attribute with value 1999.
  EXPECT_EQ(w[w.size() - 2].value(), u"1999");
  Document small = loaded(u"<s>y</s>");
  // The same walk reused on a small tree starts again from zero, so none of the large tree's steps
  // remain.
  w.walk(small.documentElement());
  EXPECT_EQ(stepsOf(w), (std::vector<std::string>{"1 s/2 a0 c1", "3 =y/1"}));
}

TEST(TreeWalk, DeepTreesAreWalkedWithoutRecursion) {
  std::u16string text;
  for (int i = 0; i < 100000; ++i) text += u"<d>";
  for (int i = 0; i < 100000; ++i) text += u"</d>";
  Document d = loaded(text);
  TreeWalk w;
  // Each d element is pushed on the walk's own stack of open elements, which is resized as it
  // fills, so a depth of 100000 does not use the call stack.
  w.walk(d.documentElement());
  ASSERT_EQ(w.size(), 100000u);
  EXPECT_EQ(w[0].size, 100000u);
  EXPECT_EQ(w[99999].size, 1u);
}

TEST(TreeBuilder, BuildsTheTreeFromItsShape) {
  Document d = Document::create();
  TreeBuilder b(d);
  b.open(u"marc");
  b.open(u"field");
  b.attribute(u"name") = u"001";
  b.text() = u"id";
  b.close();
  b.open(u"field");
  b.close();
  // The second field was closed, then taken back off marc's count, so closing marc lets it go.
  // Only the first field shows in the text.
  b.dropLast();
  b.close();
  EXPECT_EQ(d.xml(), u"<marc><field name=\"001\">id</field></marc>");
}

TEST(DocumentOfNode, TheDocumentANodeIsOrNone) {
  Document d = loaded(u"<r/>");
  EXPECT_EQ(Document(d.asNode()), d);
  // Only the document node itself gives a document; an element gives a null one.
  EXPECT_TRUE(Document(d.documentElement()).isNull());
  EXPECT_TRUE(Document(Node()).isNull());
}

}  // namespace

namespace {

// Every node below `n` with its type, name, value and attributes, one a line (an empty text
// node shows, unlike in the serialised text).
std::string outline(const Node& n, int depth = 0) {
  std::string s = std::string(size_t(depth), ' ') + std::to_string(int(n.type())) + " " + xmltest::u8(n.name()) + "=" +
                  xmltest::u8(n.value());
  // Attributes are listed only for elements; other nodes are written as type, name and value
  // alone.
  if (n.type() == NodeType::Element)
    for (size_t i = 0; i < n.attributeCount(); ++i)
      s += " @" + xmltest::u8(n.attributeAt(i).name()) + "=" + xmltest::u8(n.attributeAt(i).value());
  s += "\n";
  // Children are indented one space deeper than their parent.
  for (size_t i = 0; i < n.childCount(); ++i) s += outline(n.child(i), depth + 1);
  return s;
}

}  // namespace

// A text of the plain shape is held flat as the very tree the document's own load gives it:
// the same steps as a walk of that tree, and the same nodes once built. Any other text, even
// one the document loads, is left to the document.
TEST(FlatTree, HoldsPlainTextAsTheDocumentLoadsIt) {
  // The text and the attribute value run to thousands of characters, more than the 1024 units
  // FlatTree::grow gives a store at the least.
  const std::u16string big = u"<marc>" + std::u16string(3000, u'中') + u"<x a=\"" + std::u16string(2000, u'v') + u"\"/></marc>";
  struct Case {
    const char* what;
    std::u16string text;
    bool plain;
  };
  // A case marked plain must be taken and match the document's own load. Any other case must be
  // refused and leave the flat tree empty.
  const std::vector<Case> cases = {
      {"record text",
       u"<marc><header>01234nam\u0011\u001122</header><field name=\"001\">id\u00111</field>"
       u"<field name=\"200\" indicator=\"1\u0011\"><sf name=\"a\">题名\u0012\u0013</sf><sf name=\"\"></sf>"
       u"<sf name=\"b\"/></field><field name=\"300\"></field></marc>",
       true},
      {"single quotes and more attributes", u"<r a='x\"y' b=\"'\" c=\"\"><e  d=\"1\"   /></r>", true},
      {"nested elements and text between them", u"<a>x<b>y<c/>z</b>w</a>", true},
      {"tabs and line feeds in text", u"<a>x\ty\nz</a>", true},
      {"a subfield the short way cannot take", u"<f><sf name=\"a\" x=\"1\">t</sf><sf name=\"b\" >u</sf><sf name=\"c\"><i/></sf></f>", true},
      {"a subfield as the document element", u"<sf name=\"a\">t</sf>", true},
      {"fields the short way cannot take",
       u"<marc><field name=\"1\" indicator=\"2\" x=\"3\"></field><field name=\"1\"  indicator=\"2\"></field>"
       u"<field name=\"1\" indicator=\"2\"/><field name='1'>t</field><fields name=\"1\"/><field name=\"1\" >u</field></marc>",
       true},
      {"a field with its name twice", u"<marc><field name=\"1\" name=\"2\"></field></marc>", false},
      {"a field's tab in its indicator", u"<marc><field name=\"1\" indicator=\"\t\"></field></marc>", false},
      {"a long text", big, true},
      {"an entity reference", u"<a>x&amp;y</a>", false},
      {"a carriage return", u"<a>x\ry</a>", false},
      {"white space alone", u"<a><b> </b></a>", false},
      {"a subfield of white space alone", u"<f><sf name=\"a\"> \t</sf></f>", false},
      {"a comment", u"<a><!--c--></a>", false},
      {"a duplicate attribute", u"<a x=\"1\" x=\"2\"/>", false},
      {"a tab in an attribute", u"<a x=\"1\t2\"/>", false},
      {"a wrong end tag", u"<a><b></a></b>", false},
      {"an end tag with a longer name", u"<f><sf name=\"a\">t</sfx></f>", false},
      {"text after the element", u"<a/>x", false},
      {"a declaration", u"<?xml version=\"1.0\"?><a/>", false},
      {"no element", u"text", false},
      {"nothing", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlatTree flat;
    // loadPlain reports whether it took the text.
    ASSERT_EQ(flat.loadPlain(c.text), c.plain);
    if (!c.plain) {
      EXPECT_TRUE(flat.empty());
      continue;
    }
    Document loaded = xmltest::loaded(c.text), built = Document::create();
    TreeWalk walk;
    walk.walk(loaded.documentElement());
    // The flat steps are compared with a walk of the loaded tree. The built tree is then compared
    // node by node and as serialised text.
    EXPECT_EQ(stepsOf(flat), stepsOf(walk));
    flat.build(built);
    EXPECT_EQ(outline(built.asNode()), outline(loaded.asNode()));
    EXPECT_EQ(built.xml(), loaded.xml());
  }
}

// A tree built step by step: names copied or kept where they stand, values of any length, the
// last child taken out again (with its characters), and a store that moves as it grows.
TEST(FlatTree, BuiltStepByStepAsItsTextReads) {
  FlatTree flat;
  std::u16string text = u"<r>";
  flat.open(u"r");
  // There are 3000 children, each with one attribute and one text, so both the store and the step
  // array must grow several times.
  for (int i = 0; i < 3000; ++i) {
    // Every other element's names are literals, which last; the others' are copied.
    const bool lasting = i % 2 == 0;
    // Copied names differ with the index; for example, i = 1 gives e1 with attribute n1.
    const std::u16string name = lasting ? u"field" : u"e" + platform::ascii(std::to_string(i % 3));
    const std::u16string attr = lasting ? u"name" : u"n" + platform::ascii(std::to_string(i % 3));
    // The value is i % 7 v's followed by the index, so i = 9 gives vv9.
    const std::u16string value = std::u16string(size_t(i % 7), u'v') + platform::ascii(std::to_string(i));
    // The second argument marks a name that lasts, which the flat tree keeps where it stands
    // instead of copying it into its store.
    if (lasting) flat.open(u"field", true);
    else flat.open(name);
    // attribute and text return room for exactly the given number of characters, which the caller
    // fills.
    char16_t* at = lasting ? flat.attribute(u"name", value.size(), true) : flat.attribute(attr, value.size());
    std::copy(value.begin(), value.end(), at);
    std::copy(value.begin(), value.end(), flat.text(value.size()));
    flat.close();
    // Every fifth element (i = 4, 9, …) is followed by a gone element that is dropped again. Its
    // steps and characters are given back, and the expected text never holds it.
    if (i % 5 == 4) {
      // One more, dropped again.
      flat.open(u"gone");
      std::copy(value.begin(), value.end(), flat.text(value.size()));
      flat.close();
      flat.dropLast();
    }
    text += u"<" + name + u" " + attr + u"=\"" + value + u"\">" + value + u"</" + name + u">";
  }
  // The tree stays incomplete while r is still open.
  EXPECT_FALSE(flat.complete());
  flat.close();
  ASSERT_TRUE(flat.complete());
  text += u"</r>";
  Document loaded = xmltest::loaded(text), built = Document::create();
  TreeWalk walk;
  walk.walk(loaded.documentElement());
  EXPECT_EQ(stepsOf(flat), stepsOf(walk));
  flat.build(built);
  EXPECT_TRUE(built.xml() == loaded.xml());
  // clear leaves the flat tree empty, ready for the next text.
  flat.clear();
  EXPECT_TRUE(flat.empty());
}
