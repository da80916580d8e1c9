// RDF/XML Dublin Core text written from and read into the editor's elements.
#include "xml_converter.h"

#include <qorvel_testing/testing.h>
#include <platform/paths.h>
#include <platform/text.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace penwick;

namespace {

// A one-character string of kEsc; in a field's data it separates the value from each following
// "Name::=value" qualifier, as every case below builds it.
const std::u16string ESC(1, kEsc);
// The opening of rdf:RDF with its three namespace declarations, left unclosed so a case can append
// ">" directly or after further xmlns attributes declared from the ini.
const std::u16string HEAD =
    u"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    u" xmlns:dcq=\"http://purl.org/dc/qualifiers/1.0/\"";
// The declaration written for code page -1, which is write()'s default.
const std::u16string DECL = u"<?xml version=\"1.0\" encoding=\"unicode\"?>";

// Each test gets a fresh temporary directory whose path is given to the document, so the
// dctips.ini that useIni writes there is the one the writer consults; the constructor switches the
// document to Dublin Core before any field is added.
struct Rdf : ::testing::Test {
  qtest::TempDir dir;
  // Declared after dir on purpose: members are built in declaration order, so the directory exists
  // and has a path when the document is constructed.
  CEditorDocument doc{platform::pathToWide(dir.path().string())};
  Rdf() { doc.SetFormat(FORMAT_DC); }
  // Overwrites dctips.ini each call; the temporary stream closes at the end of the statement, so
  // the text is on disk before the next write().
  void useIni(const std::string& text) {
    std::ofstream(dir / "dctips.ini") << text;
  }
  // A return of 1 is the success the tests expect; the text is returned even on failure so the
  // comparison that follows shows what came out.
  std::u16string write(int codePage = -1) {
    std::u16string out;
    EXPECT_EQ(CXmlConverter(&doc).WriteRdf(out, codePage), 1);
    return out;
  }
  // Reads into a separate document on another path, so nothing of the fixture's record leaks into
  // the result, and returns name and data pairs in list order.
  std::vector<std::pair<std::u16string, std::u16string>> readBack(const std::u16string& text) {
    CEditorDocument back(u"/h");
    back.SetFormat(FORMAT_DC);
    EXPECT_EQ(CXmlConverter(&back).ReadRdf(text), 1) << platform::toUtf8(text);
    std::vector<std::pair<std::u16string, std::u16string>> out;
    // Follows next until null: order is kept and repeated names stay separate entries, which the
    // list cases below rely on.
    for (CFieldItem* f = back.FirstField(); f; f = f->next) out.emplace_back(f->name, f->data);
    return out;
  }
};

using Items = std::vector<std::pair<std::u16string, std::u16string>>;

// The spelling of the syntax picks the form: no setting and "Rdf" give the attribute form, "RDF"
// the nested rdf:Description with rdf:value and a dcq element named after the element plus the
// qualifier; all three read back to the same pair.
TEST_F(Rdf, SyntaxChoosesTheElementForm) {
  struct Case {
    std::string syntax;
    std::u16string body;
    Items back;
  } cases[] = {
      {"", HEAD + u"><rdf:Description><dc:title Type=\"Main\">Report</dc:title></rdf:Description></rdf:RDF>",
       {{u"title", u"Report" + ESC + u"Type::=Main"}}},
      {"Rdf", HEAD + u"><rdf:Description><dc:title Type=\"Main\">Report</dc:title></rdf:Description></rdf:RDF>",
       {{u"title", u"Report" + ESC + u"Type::=Main"}}},
      {"RDF",
       HEAD + u"><rdf:Description><dc:title><rdf:Description><rdf:value>Report</rdf:value>"
              u"<dcq:titleType>Main</dcq:titleType></rdf:Description></dc:title></rdf:Description></rdf:RDF>",
       {{u"title", u"Report" + ESC + u"Type::=Main"}}},
  };
  for (const Case& c : cases) {
    // An empty syntax still writes the file, but empty, so the no-setting case is an existing ini
    // without a [General] section.
    useIni(c.syntax.empty() ? "" : "[General]\nsyntax=" + c.syntax + "\n");
    // Cleared between cases so each write holds only the one title added next.
    doc.ClearRecord();
    doc.AddField(u"title", u"Report" + ESC + u"Type::=Main");
    std::u16string text = write();
    EXPECT_EQ(text, DECL + c.body) << c.syntax;
    EXPECT_EQ(readBack(text), c.back) << c.syntax;
  }
}

// Any other syntax gives a bare record: qualifiers dropped, the my: prefix stripped from the name,
// and code page 0 declaring gb2312.
TEST_F(Rdf, OtherSyntaxWritesBareRecordWithoutQualifiers) {
  useIni("[General]\nsyntax=marcxml\n");
  doc.AddField(u"title", u"Report" + ESC + u"Type::=Main");
  doc.AddField(u"my:tag", u"v");
  EXPECT_EQ(write(0), u"<?xml version=\"1.0\" encoding=\"gb2312\"?><record><title>Report</title><tag>v</tag></record>");
}

// Only the declaration and the start of rdf:RDF are compared; 65001 and 936 both declare utf-8.
TEST_F(Rdf, DeclarationFollowsTheCodePage) {
  const std::pair<int, std::u16string> cases[] = {
      {-1, u"unicode"}, {0, u"gb2312"}, {65001, u"utf-8"}, {936, u"utf-8"}};
  for (const auto& [cp, name] : cases) {
    const std::u16string decl = u"<?xml version=\"1.0\" encoding=\"" + name + u"\"?><rdf:RDF ";
    EXPECT_EQ(write(cp).substr(0, decl.size()), decl) << cp;
  }
}

// Each namespace of the ini follows dcq in file order, with its quotes exactly as written there,
// single or double, and the tag closes before rdf:Description.
TEST_F(Rdf, NamespacesOfThePropertyFileAreDeclared) {
  useIni("[NameSpaces]\ndtq=\"http://example.org/dtq/\"\nmy='urn:my'\n");
  std::u16string text = write();
  EXPECT_NE(text.find(u"xmlns:dcq=\"http://purl.org/dc/qualifiers/1.0/\" xmlns:dtq=\"http://example.org/dtq/\" xmlns:my='urn:my'>"
                      u"<rdf:Description>"),
            std::u16string::npos)
      << platform::toUtf8(text);
}

TEST_F(Rdf, EveryQualifierInBothForms) {
  const std::u16string data = u"Report" + ESC + u"MarcID::=245$a" + ESC + u"Lang::=chi" + ESC + u"Scheme::=ISBD" + ESC + u"Type::=Main";
  // The writers put them in the order Type, Scheme, Lang, MarcID; both read back the same.
  const std::u16string ordered = u"Report" + ESC + u"Type::=Main" + ESC + u"Scheme::=ISBD" + ESC + u"Lang::=chi" + ESC + u"MarcID::=245$a";
  // Lowercase "rdf" gives the attribute form and "RDF" the nested one; the read is expected to
  // give the same ordered data for both.
  for (const char* syntax : {"rdf", "RDF"}) {
    useIni(std::string("[General]\nsyntax=") + syntax + "\n[NameSpaces]\ndtq=\"urn:dtq\"\n");
    doc.ClearRecord();
    doc.AddField(u"title", data);
    doc.AddField(u"creator", u"Li" + ESC + u"Type::=");  // an empty qualifier is left out
    EXPECT_EQ(readBack(write()), (Items{{u"title", ordered}, {u"creator", u"Li"}})) << syntax;
  }
}

// Markup characters in both the value and a qualifier must come back unchanged through either
// form.
TEST_F(Rdf, SpecialCharactersSurviveTheRoundTrip) {
  for (const char* syntax : {"rdf", "RDF"}) {
    useIni(std::string("[General]\nsyntax=") + syntax + "\n");
    doc.ClearRecord();
    doc.AddField(u"title", u"a<b>&c \"d\"" + ESC + u"Type::=x&\"<y>\"");
    std::u16string text = write();
    // In the written text the value's "a<b>" appears as a, the character 0x13, b and the character
    // 0x14.
    EXPECT_NE(text.find(u"a\x13" u"b\x14"), std::u16string::npos) << syntax;
    EXPECT_EQ(readBack(text), (Items{{u"title", u"a<b>&c \"d\"" + ESC + u"Type::=x&\"<y>\""}})) << syntax;
  }
}

// The reader is lenient around one description: text after rdf:RDF is ignored, a missing end of
// rdf:RDF is accepted, a stray leading end tag is skipped, dc: names lose their prefix while other
// prefixes stay, and xml:lang becomes Lang.
TEST_F(Rdf, ReaderTakesTheFirstDescription) {
  struct Case {
    std::u16string text;
    Items want;
  } cases[] = {
      {u"<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"x\"><rdf:Description><dc:title>T</dc:title>"
       u"<my:tag>v</my:tag><dc:subject xml:lang=\"en\">S</dc:subject></rdf:Description></rdf:RDF><tail/>",
       {{u"title", u"T"}, {u"my:tag", u"v"}, {u"subject", u"S" + ESC + u"Lang::=en"}}},
      {u"<rdf:Description rdf:about=\"r\"><dc:title Lang=\"chi\"></dc:title></rdf:Description>",  // no end of rdf:RDF
       {{u"title", ESC + u"Lang::=chi"}}},
      {u"</rdf:RDF><rdf:Description><dc:date>2020</dc:date></rdf:Description></rdf:RDF>", {{u"date", u"2020"}}},
      {u"<rdf:Description><dc:title><rdf:Description><rdf:value>V</rdf:value><xml:lang>chi</xml:lang>"
       u"<dtq:MarcID>200$a</dtq:MarcID></rdf:Description></dc:title></rdf:Description>",
       {{u"title", u"V" + ESC + u"Lang::=chi" + ESC + u"MarcID::=200$a"}}},
  };
  // Every case is read into its own fresh document, so no case sees another's fields.
  for (const Case& c : cases) EXPECT_EQ(readBack(c.text), c.want) << platform::toUtf8(c.text);
}

// Dublin Core written by other tools: what the reader makes of it (every value of a list,
// xml:lang, qualifiers of any name) is what the writer writes, in both forms.
TEST_F(Rdf, WhatOtherToolsWriteIsShownAndSavedWhole) {
  // rdf:about on the description never shows up in a case's result, so it is not taken as a
  // qualifier.
  const std::u16string D = u"<rdf:RDF xmlns:rdf=\"r\" xmlns:dc=\"d\"><rdf:Description rdf:about=\"urn:x\">";
  const std::u16string E = u"</rdf:Description></rdf:RDF>";
  struct Case {
    const char* what;
    std::u16string body;
    Items want;
  } cases[] = {
      {"every item of a bag",
       u"<dc:subject>\n  <rdf:Bag>\n    <rdf:li>A</rdf:li>\n    <rdf:li>B</rdf:li>\n    <rdf:li>C</rdf:li>\n  </rdf:Bag>\n</dc:subject>",
       {{u"subject", u"A"}, {u"subject", u"B"}, {u"subject", u"C"}}},
      {"a sequence with the element's qualifier",
       u"<dc:creator Scheme=\"LCNA\"><rdf:Seq><rdf:li>Li</rdf:li><rdf:li>Wang</rdf:li></rdf:Seq></dc:creator>",
       {{u"creator", u"Li" + ESC + u"Scheme::=LCNA"}, {u"creator", u"Wang" + ESC + u"Scheme::=LCNA"}}},
      {"alternatives in their languages",
       u"<dc:title><rdf:Alt><rdf:li xml:lang=\"en\">Title</rdf:li><rdf:li xml:lang=\"zh\">题名</rdf:li></rdf:Alt></dc:title>",
       {{u"title", u"Title" + ESC + u"Lang::=en"}, {u"title", u"题名" + ESC + u"Lang::=zh"}}},
      {"xml:lang", u"<dc:title xml:lang=\"zh-CN\">题名</dc:title>", {{u"title", u"题名" + ESC + u"Lang::=zh-CN"}}},
      {"qualifiers of other names",
       u"<dc:date Type=\"created\" xsi:type=\"dcterms:W3CDTF\" xmlns:xsi=\"x\">2020-01-02</dc:date>",
       {{u"date", u"2020-01-02" + ESC + u"Type::=created" + ESC + u"xsi:type::=dcterms:W3CDTF"}}},
      {"a value in an attribute", u"<dc:relation rdf:resource=\"http://example.org/a?b=1&amp;c=2\"/>",
       {{u"relation", ESC + u"rdf:resource::=http://example.org/a?b=1&c=2"}}},
      {"a nested qualifier of another name",
       u"<dc:title><rdf:Description><dcq:titleFoo>f</dcq:titleFoo><rdf:value>V</rdf:value></rdf:Description></dc:title>",
       {{u"title", u"V" + ESC + u"Foo::=f"}}},
      {"a one-letter element keeps its nested Type", u"<my:e><rdf:Description><rdf:value>V</rdf:value>"
                                                     u"<dcq:my:eType>T</dcq:my:eType></rdf:Description></my:e>",
       {{u"my:e", u"V" + ESC + u"Type::=T"}}},
      {"line ends, white space and tabs given as references",
       u"<dc:title Type=\"a&#9;b&#10;c\">a&#13;b</dc:title><dc:subject>&#32;&#32;</dc:subject>",
       {{u"title", u"a\rb" + ESC + u"Type::=a\tb\nc"}, {u"subject", u"  "}}},
      {"an escape character in the text", u"<dc:title Type=\"x&#27;y\">a&#27;b</dc:title>",
       {{u"title", u"ab" + ESC + u"Type::=xy"}}},
      {"the first of two languages", u"<dc:title Lang=\"chi\" xml:lang=\"en\">T</dc:title>",
       {{u"title", u"T" + ESC + u"Lang::=chi"}}},
      {"an element whose name is no name of one prefix is left out", u"<a:b:c>x</a:b:c><dc:title>T</dc:title>",
       {{u"title", u"T"}}},
  };
  // Each case is read once, then the shown fields are written in both forms and read again; the
  // second read must equal the first, so nothing shown is lost on saving.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Items shown = readBack(D + c.body + E);
    EXPECT_EQ(shown, c.want);
    for (const char* syntax : {"rdf", "RDF"}) {
      useIni(std::string("[General]\nsyntax=") + syntax + "\n");
      doc.ClearRecord();
      // Adding the shown pairs in order turns each item of a bag, sequence or alternative into its
      // own field, each carrying the element's qualifier.
      for (const auto& [name, data] : shown) doc.AddField(name, data);
      const std::u16string written = write();
      EXPECT_EQ(readBack(written), c.want) << syntax << ": " << platform::toUtf8(written);
    }
  }
}

// Names that are no XML name, such as one holding a space or starting with a digit, are dropped
// with their element, and the qualifiers "my q", "Value" and "xmlns:a" are dropped; "ok" survives.
TEST_F(Rdf, TheWriterLeavesOutANameItCouldNotReadBack) {
  doc.AddField(u"my title", u"lost");
  doc.AddField(u"title", u"T" + ESC + u"my q::=x" + ESC + u"Value::=y" + ESC + u"xmlns:a::=u" + ESC + u"ok::=z");
  doc.AddField(u"1abc", u"lost");
  EXPECT_EQ(readBack(write()), (Items{{u"title", u"T" + ESC + u"ok::=z"}}));
}

TEST_F(Rdf, DescriptionWithShownQualifiersAndRowEditsRoundTrips) {
  // A description being edited: qualifiers shown, a qualifier row changed and not yet
  // folded back (the host reads the record on the change notification, before a paint).
  const Items description = {
      {u"title", u"中国图书馆 & <分类>" + ESC + u"Type::=Main" + ESC + u"Lang::=chi"},
      {u"creator", u"Li Ming" + ESC + u"Scheme::=LCNA" + ESC + u"MarcID::=700$a"},
      {u"date", u"2001-02-03"},
      {u"my:local", u"v"},
  };
  for (const char* syntax : {"rdf", "RDF"}) {
    useIni(std::string("[General]\nsyntax=") + syntax + "\n[NameSpaces]\ndtq=\"urn:dtq\"\nmy=\"urn:my\"\n");
    doc.ClearRecord();
    for (const auto& [name, data] : description) doc.AddField(name, data);
    // Every field shows its qualifier rows, and LayoutAll builds those rows, yet the first write
    // must still give the stored data exactly.
    for (CFieldItem* f = doc.FirstField(); f; f = f->next) f->qualifiersShown = 1;
    doc.LayoutAll();
    EXPECT_EQ(readBack(write()), description) << syntax;
    // Changing only the Lang row must show in the very next write, with Type kept and the
    // qualifier order unchanged.
    ASSERT_TRUE(doc.FirstField()->SetQualifierRow(u"Lang", u"eng"));
    Items edited = description;
    edited[0].second = u"中国图书馆 & <分类>" + ESC + u"Type::=Main" + ESC + u"Lang::=eng";
    EXPECT_EQ(readBack(write()), edited) << syntax;
  }
}

TEST_F(Rdf, NamesStoredWithThePrefixKeepTheirQualifiers) {
  // A host may add an element by its prefixed name; it reads back by its local name, with
  // its Type and Scheme still there.
  for (const char* syntax : {"rdf", "RDF"}) {
    useIni(std::string("[General]\nsyntax=") + syntax + "\n");
    doc.ClearRecord();
    // "dc:title" reads back as "title"; "my:tag" keeps its prefix.
    doc.AddField(u"dc:title", u"Report" + ESC + u"Type::=Main" + ESC + u"Scheme::=S");
    doc.AddField(u"my:tag", u"v" + ESC + u"Type::=T");
    EXPECT_EQ(readBack(write()), (Items{{u"title", u"Report" + ESC + u"Type::=Main" + ESC + u"Scheme::=S"},
                                        {u"my:tag", u"v" + ESC + u"Type::=T"}}))
        << syntax;
  }
}

// Each of these makes ReadRdf return 0 and add no field: not RDF, a mismatched end tag, an
// unfinished tag, two descriptions inside one rdf:RDF, and a DOCTYPE declaring an entity.
TEST_F(Rdf, UnreadableTextReadsNothing) {
  const std::u16string cases[] = {
      u"<marc><header>x</header></marc>",
      u"<rdf:RDF><rdf:Description><dc:title>x</dc:titl></rdf:Description></rdf:RDF>",
      u"<rdf:Description",
      u"<rdf:RDF><rdf:Description><dc:title>A</dc:title></rdf:Description><rdf:Description><dc:title>B</dc:title>"
      u"</rdf:Description></rdf:RDF>",
      u"<!DOCTYPE rdf:RDF [<!ENTITY t \"T\">]><rdf:RDF><rdf:Description><dc:title>&t;</dc:title></rdf:Description></rdf:RDF>",
  };
  for (const std::u16string& text : cases) {
    CEditorDocument back(u"/h");
    back.SetFormat(FORMAT_DC);
    EXPECT_EQ(CXmlConverter(&back).ReadRdf(text), 0) << platform::toUtf8(text);
    EXPECT_EQ(back.FieldCount(), 0);
  }
}

// The rdf, dc, dcq, xml and dtq prefixes are dropped from start and end tags alike, the my prefix
// and text content such as "a:b" are left alone, and a trailing "<" or "</" is kept as it stands.
TEST(StripPrefixes, DropsTheKnownPrefixesOfEveryTag) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"<rdf:Description><dc:title>a:b</dc:title></rdf:Description>", u"<Description><title>a:b</title></Description>"},
      {u"<dcq:titleType>x</dcq:titleType><xml:lang/><dtq:MarcID>", u"<titleType>x</titleType><lang/><MarcID>"},
      {u"<my:tag>v</my:tag><", u"<my:tag>v</my:tag><"},
      {u"</", u"</"},
  };
  for (const auto& [in, out] : cases) {
    std::u16string s = in;
    CXmlConverter::StripPrefixes(s);
    EXPECT_EQ(s, out);
  }
}

}  // namespace
