// Sources as other programs write them: workbooks of openpyxl, xlsxwriter (both modes) and
// LibreOffice (.xlsx and Excel 97-2003 .xls) and Gnumeric's .xls (Excel 97-2003 and 5.0/95)
// from tests/fixtures/, and .xlsx packages put
// together here from sheet XML by hand for what those writers do not show (formula results,
// date formats, phonetic runs, parts named every way the relationships allow).
#include "xls_fixture.h"

#include <ui_testing/modal_script.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace sheetrix_testing;

// This is the scheme each fixture must yield from its header row: header on, and columns A, B and
// C mapped to the fields 200a, 701a and 010a.
const std::u16string kGuessed = u"header=1;A=200a;B=701a;C=010a";

// Fixtures are looked up under the source tree, not the build tree, so the test reads the files as
// committed.
fs::path fixture(const char* name) { return qtest::sourceDir() / "outside/sheetrix/tests/fixtures" / name; }

// ---- Packages by hand ------------------------------------------------------------------

using Parts = std::vector<std::pair<std::string, std::string>>;  // part name, content

// These are the transitional namespaces. The strict-namespace case below spells out the
// purl.oclc.org forms instead.
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A relationships part: (id, type's last segment, target) each.
std::string relationships(const std::vector<std::tuple<std::string, std::string, std::string>>& list,
                          const std::string& typeBase = kRels) {
  // Each type is `typeBase` plus "/" plus the last segment. With the default base, "worksheet"
  // becomes the transitional worksheet relationship type.
  std::string s = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, type, target] : list)
    s += "<Relationship Id=\"" + id + "\" Type=\"" + typeBase + "/" + type + "\" Target=\"" + target + "\"/>";
  return s + "</Relationships>";
}

// The plain package: one sheet holding `sheetData`, with the styles and shared strings given.
Parts package(const std::string& sheetData, const std::string& styles = "", const std::string& strings = "",
              const std::string& workbookPr = "") {
  // The sheet always has rId1. Styles (rId2) and shared strings (rId3) are only related when their
  // content is given, so a package without them names no part it lacks.
  std::vector<std::tuple<std::string, std::string, std::string>> bookRels{{"rId1", "worksheet", "worksheets/sheet1.xml"}};
  if (!styles.empty()) bookRels.emplace_back("rId2", "styles", "styles.xml");
  if (!strings.empty()) bookRels.emplace_back("rId3", "sharedStrings", "sharedStrings.xml");
  // The package relationships point at `xl/workbook.xml`. The workbook's own relationships resolve
  // relative to `xl/`, which is why the target reads `worksheets/sheet1.xml`.
  Parts parts{
      {"_rels/.rels", relationships({{"rId1", "officeDocument", "xl/workbook.xml"}})},
      {"xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRels + "\">" + workbookPr +
                              "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", relationships(bookRels)},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + sheetData + "</sheetData></worksheet>"},
  };
  // `styles` and `strings` are only the children; this line and the next wrap them in their root
  // elements with the main namespace.
  if (!styles.empty()) parts.emplace_back("xl/styles.xml", "<styleSheet xmlns=\"" + kMain + "\">" + styles + "</styleSheet>");
  if (!strings.empty()) parts.emplace_back("xl/sharedStrings.xml", "<sst xmlns=\"" + kMain + "\">" + strings + "</sst>");
  return parts;
}

// Writes `parts` into a temporary directory and zips that directory into the file at `p`.
void writePackage(const fs::path& p, const Parts& parts) {
  qtest::TempDir pkg;
  for (const auto& [name, content] : parts) {
    // Part names such as `xl/_rels/workbook.xml.rels` need their folders before the file can be
    // written.
    fs::create_directories((pkg.path() / name).parent_path());
    qtest::writeFile(pkg.path() / name, content);
  }
  // `zip -r` adds to an archive that already exists. Without this removal, parts of the previous
  // case written to the same path would stay in the package.
  fs::remove(p);
  // Running zip from inside the directory makes the entry names the bare part names. `-X` leaves
  // out extra file attributes. A nonzero exit fails the current test.
  ASSERT_EQ(qtest::run("cd '" + pkg.path().string() + "' && zip -q -X -r '" + p.string() + "' ."), 0);
}

// Date formats by the ids and codes that workbooks use: cell format i (the cell's "s") has
// the number format of entry i.
const std::string kDateStyles =
    "<numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/><numFmt numFmtId=\"166\" formatCode=\"0.00\"/>"
    "<numFmt numFmtId=\"167\" formatCode=\"yyyy\\-mm\\-dd hh:mm\"/></numFmts>"
    "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"22\"/>"
    "<xf numFmtId=\"21\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"31\"/><xf numFmtId=\"167\"/>"
    "<xf numFmtId=\"45\"/></cellXfs>";

// Worked example for `kDateStyles`: s="2" picks cellXfs entry 2, numFmtId 164, a date code, so
// 45296 reads as 2024-01-05. s="6" picks 166 ("0.00"), not a date, so 3.14159 stays a number.
class SourcesTest : public XlsFileTest {};

// Each fixture holds a header row and two data rows, so reading it gives three rows, and `Open` on
// the copy returns 3. After one row is appended, it gives 4.
TEST_F(SourcesTest, WorkbooksOfOtherWritersReadRowForRow) {
  // The first row is left open so that each case can append its own formula cell before `</row>`.
  const std::u16string first =
      u"<row><F200a>红楼梦</F200a><F701a>曹雪芹</F701a><F010a>9787020002207</F010a><D>2024-01-05</D><E>TRUE</E>";
  // The line break inside a cell comes back as `&#10;`. The author cell with no value stays as an
  // empty element, and the ISBN ending in X stays text.
  const std::u16string second = u"<row><F200a>两行&#10;标题</F200a><F701a/><F010a>7-02-000220-X</F010a><E>FALSE</E></row>";
  struct Case {
    const char* file;
    std::vector<std::u16string> rows;
  } cases[] = {
      // openpyxl stores no result of a formula: its cell is empty.
      {"openpyxl.xlsx", {first + u"</row>", second}},
      {"xlsxwriter.xlsx", {first + u"<F>37.5</F></row>", second}},
      {"xlsxwriter_constant_memory.xlsx", {first + u"<F>37.5</F></row>", second}},
      {"libreoffice.xlsx", {first + u"<F>37.5</F></row>", second}},
      {"libreoffice.xls", {first + u"<F>37.5</F></row>", second}},
      {"gnumeric.xls", {first + u"<F>37.5</F></row>", second}},
      // Excel 5.0/95 keeps text in a code page: here 1252, where Œ is 0x8C.
      {"gnumeric_excel95.xls",
       {u"<row><F200a>Œuvres complètes</F200a><F701a>Müller</F701a><F010a>9787020002207</F010a><D>2024-01-05</D>"
        u"<E>TRUE</E><F>37.5</F></row>",
        u"<row><F200a>deux&#10;lignes</F200a><F701a/><F010a>7-02-000220-X</F010a><E>FALSE</E></row>"}},
  };
  // Each fixture is read once, checked for its guessed scheme and header, and then copied and
  // appended to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The second argument matches the row count including the header row: the header plus two data
    // rows makes 3.
    EXPECT_EQ(readAll(fixture(c.file), 3), c.rows);
    EXPECT_EQ(xls.GetScheme(), kGuessed);
    EXPECT_NE(xls.HasHeaderRow(), 0);

    // A row appended to such a source keeps every row it had.
    fs::path copy = dir / c.file;
    // The row is appended to a copy in the test directory so that the fixture in the source tree
    // is never changed.
    fs::copy_file(fixture(c.file), copy, fs::copy_options::overwrite_existing);
    ASSERT_EQ(xls.Open(w(copy)), 3);
    xls.SetScheme(u"");
    EXPECT_EQ(xls.WriteRow(u"<row><F200a>新书</F200a></row>"), 1);
    // The appended row is checked only after `Close`, which must return 1 for the file to be read
    // again as four rows.
    ASSERT_EQ(xls.Close(), 1);
    std::vector<std::u16string> rows = c.rows;
    rows.push_back(u"<row><F200a>新书</F200a><F701a/><F010a/></row>");
    EXPECT_EQ(readAll(copy, 4), rows);
    // This closes the reader after the copy has been read, before the next case opens another
    // file.
    xls.Close();
  }
}

// In the formula case, stored `<v>` results are shown as they are. E1, with no stored result, is
// left out entirely. G1 shows its stored 4, not a value recomputed from the shared formula.
TEST_F(SourcesTest, CellsShowWhatTheWorkbookShows) {
  // Dates trace as follows. 60 is the 1900 system's leap day and 61 is 1900-03-01. -1 and 2958466,
  // which is past 9999-12-31 (2958465), stay numbers. s="99" is beyond the ten cellXfs, so its
  // cell stays a number. In the 1904 system, 43834 plus 1462 days gives 45296, that is 2024-01-05.
  struct Case {
    const char* name;
    Parts parts;
    // For strings, `_x000D_` is a carriage return, while `_x005F_` escapes the underscore, so
    // `_x005F_x0041_` stays the literal `_x0041_`. The two surrogate escapes join into one emoji.
    // Index 99 has no shared string, so E1 is dropped.
    std::vector<std::u16string> rows;  // read with no column mapped: named by their letters
  } cases[] = {
      {"formulas by the result the file holds",
       package("<row r=\"1\"><c r=\"A1\"><f>1+2</f><v>3</v></c>"
               "<c r=\"B1\" t=\"str\"><f>\"红\"&amp;\"楼\"</f><v>红楼</v></c>"
               "<c r=\"C1\" t=\"b\"><f>1&lt;2</f><v>1</v></c><c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
               "<c r=\"E1\"><f>NOW()</f></c>"
               "<c r=\"F1\"><f t=\"shared\" ref=\"F1:G1\" si=\"0\">A1*2</f><v>6</v></c>"
               "<c r=\"G1\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"),
       {u"<row><A>3</A><B>红楼</B><C>TRUE</C><D>#DIV/0!</D><F>6</F><G>4</G></row>"}},
      {"dates and times under their formats",
       package("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45296</v></c><c r=\"B1\" s=\"2\"><v>45296</v></c>"
               "<c r=\"C1\" s=\"3\"><v>45296.5</v></c><c r=\"D1\" s=\"4\"><v>0.75</v></c>"
               "<c r=\"E1\" s=\"5\"><v>1.5</v></c><c r=\"F1\" s=\"6\"><v>3.14159</v></c>"
               "<c r=\"G1\" s=\"7\"><v>45296</v></c><c r=\"H1\" s=\"8\"><v>45296.25</v></c>"
               "<c r=\"I1\" s=\"9\"><v>0.0208333333333333</v></c></row>"
               "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>60</v></c><c r=\"B2\" s=\"1\"><v>61</v></c>"
               "<c r=\"C2\" s=\"1\"><v>-1</v></c><c r=\"D2\" t=\"d\"><v>2024-01-05T08:30:00Z</v></c>"
               "<c r=\"E2\" t=\"d\" s=\"1\"><v>2024-01-05T08:30:00</v></c><c r=\"F2\"><v>45296</v></c>"
               "<c r=\"G2\" s=\"99\"><v>45296</v></c><c r=\"H2\" s=\"1\"><v>2958466</v></c></row>",
               kDateStyles),
       {u"<row><A>2024-01-05</A><B>2024-01-05</B><C>2024-01-05 12:00:00</C><D>18:00:00</D><E>36:00:00</E>"
        u"<F>3.14159</F><G>2024-01-05</G><H>2024-01-05 06:00:00</H><I>00:30:00</I></row>",
        // The leap day the 1900 system counts; no date before the first; past the year 9999.
        u"<row><A>1900-02-29</A><B>1900-03-01</B><C>-1</C><D>2024-01-05 08:30:00</D><E>2024-01-05</E>"
        u"<F>45296</F><G>45296</G><H>2958466</H></row>"}},
      {"dates of the 1904 system",
       package("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>43834</v></c></row>", kDateStyles, "",
               "<workbookPr date1904=\"1\"/>"),
       {u"<row><A>1904-01-01</A><B>2024-01-05</B></row>"}},
      {"strings shared and inline, their runs joined, phonetic runs left out",
       package("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
               "<c r=\"C1\" t=\"s\"><v>2</v></c>"
               "<c r=\"D1\" t=\"inlineStr\"><is><r><t>甲</t></r><r><rPr><i/></rPr><t>乙</t></r>"
               "<rPh sb=\"0\" eb=\"1\"><t>jia</t></rPh></is></c>"
               "<c r=\"E1\" t=\"s\"><v>99</v></c><c r=\"F1\" t=\"inlineStr\"><is><t>_xD83D__xDE00_</t></is></c></row>",
               "", "<si><t>红楼梦</t></si>"
               "<si><r><rPr><b/></rPr><t>曹</t></r><r><t xml:space=\"preserve\">雪 芹</t></r>"
               "<rPh sb=\"0\" eb=\"1\"><t>cao</t></rPh><phoneticPr fontId=\"1\"/></si>"
               "<si><t>a_x000D_b_x005F_x0041_</t></si>"),
       {u"<row><A>红楼梦</A><B>曹雪 芹</B><C>a&#13;b_x0041_</C><D>甲乙</D><F>😀</F></row>"}},
      {"rows and cells without their places follow the one before",
       package("<row><c><v>1</v></c><c t=\"inlineStr\"><is><t>x</t></is></c><c r=\"E1\"><v>5</v></c>"
               "<c><v>6</v></c></row><row><c><v>7</v></c></row><row r=\"5\"><c r=\"B5\"><v>8</v></c></row>"
               // Places no sheet has are not kept.
               "<row r=\"6\"><c r=\"XFE6\"><v>9</v></c></row><row r=\"1048577\"><c r=\"A1048577\"><v>9</v></c></row>"),
       {u"<row><A>1</A><B>x</B><E>5</E><F>6</F></row>", u"<row><A>7</A></row>", u"<row><B>8</B></row>"}},
      {"parts named relative, absolute and through ..; prefixed and strict namespaces; sheets in the "
       "workbook's order",
       Parts{{"_rels/.rels",
              relationships({{"rId1", "officeDocument", "/wb/book.xml"}}, "http://purl.oclc.org/ooxml/officeDocument/relationships")},
             {"wb/book.xml",
              "<x:workbook xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" "
              "xmlns:rel=\"http://purl.oclc.org/ooxml/officeDocument/relationships\"><x:sheets>"
              "<x:sheet name=\"第二\" sheetId=\"2\" rel:id=\"rB\"/><x:sheet name=\"第一\" sheetId=\"1\" rel:id=\"rA\"/>"
              "</x:sheets></x:workbook>"},
             {"wb/_rels/book.xml.rels",
              relationships({{"rA", "worksheet", "../sheets/one.xml"}, {"rB", "worksheet", "./sub/../two.xml"},
                             {"rS", "sharedStrings", "/strings.xml"}},
                            "http://purl.oclc.org/ooxml/officeDocument/relationships")},
             {"sheets/one.xml",
              "<worksheet xmlns=\"" + kMain + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>one</t></is>"
              "</c></row></sheetData></worksheet>"},
             {"wb/two.xml",
              "<x:worksheet xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><x:sheetData><x:row r=\"1\">"
              "<x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
              // What an extension of another namespace holds is not the sheet's.
              "<e:extra xmlns:e=\"urn:example\"><x:c r=\"B1\"><x:v>9</x:v></x:c></e:extra>"
              "</x:row></x:sheetData></x:worksheet>"},
             {"strings.xml", "<sst xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><si><t>two</t></si></sst>"}},
       {u"<row><A>two</A></row>"}},
  };
  // Every case is written to the same `hand.xlsx`; `writePackage` removes the earlier archive
  // first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path p = dir / "hand.xlsx";
    writePackage(p, c.parts);
    // With `header=0` no row is taken as a header, so the count passed is exactly the number of
    // expected rows, whose cells are named by column letter.
    EXPECT_EQ(readAll(p, int32_t(c.rows.size()), u"header=0"), c.rows);
    xls.Close();
  }
}

// Each case starts from the plain one-cell package and removes a part or replaces its content. The
// removed parts stay named in the relationships, so the reader finds a dangling target.
TEST_F(SourcesTest, DamagedPackagesAreRefused) {
  const std::string sheet = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
  // Only the part is erased. The relationship that points at it is left in place.
  auto without = [&](const char* name) {
    Parts parts = package(sheet);
    std::erase_if(parts, [&](const auto& part) { return part.first == name; });
    return parts;
  };
  // The part keeps its name and place in the relationships; only its content changes.
  auto replaced = [&](const char* name, const std::string& content) {
    Parts parts = package(sheet);
    for (auto& part : parts)
      if (part.first == name) part.second = content;
    return parts;
  };
  struct Case {
    const char* name;
    Parts parts;
  } cases[] = {
      {"no package relationships", without("_rels/.rels")},
      {"no workbook", without("xl/workbook.xml")},
      {"no sheet part", without("xl/worksheets/sheet1.xml")},
      {"a sheet cut short", replaced("xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + kMain + "\"><sheetData><row>")},
      // Entities that would grow without end are never defined.
      {"a document type",
       replaced("xl/worksheets/sheet1.xml", "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                                            "<worksheet xmlns=\"" + kMain + "\"><sheetData><row><c t=\"inlineStr\"><is>"
                                            "<t>&b;</t></is></c></row></sheetData></worksheet>")},
      {"damaged shared strings", package(sheet, "", "<si><t>x</si>")},
  };
  // The script collects the messages the reader shows. It is cleared for each case, so exactly one
  // message must come from that case's `Open`.
  uitest::ModalScript script;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path p = dir / "damaged.xlsx";
    writePackage(p, c.parts);
    script.clear();
    // An `Open` result of -1 marks the package as refused, in contrast to the row count a readable
    // file returns.
    EXPECT_EQ(xls.Open(w(p)), -1);
    // The user is told which file could not be read.
    ASSERT_EQ(script.messages().size(), 1u);
    // The message must name the full path of the file, so a user with several sources can tell
    // which one failed.
    EXPECT_TRUE(script.messages()[0].text.contains(QString::fromStdString(p.string())));
  }
}

}  // namespace
