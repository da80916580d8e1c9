// Records that carry subfields in their control fields (danMARC: 001, 004, 008; LC's coded
// 007) and three indicators, in a file written by yaz-marcdump: the editor shows them, gives
// them back and the viewer saves them as the toolkit read them, field for field.
#include "viewer_support.h"

#include "record_xml.h"

#include <loomkit/Marc.h>
#include <loomkit/MarcFile.h>

#include <QPushButton>
#include <QtTest/QTest>

using namespace scrivo_test;

namespace {

// A danMARC-like record: subfields in 001, 004 and 008, three indicators in its data fields
// (the leader says so: its indicator count is 3).
std::string danmarcRecord() {
  return isoRecordOf({{"001", u"$a9 181 423 4$b710100$fa"},
                      {"004", u"$rn$ae"},
                      {"008", u"$tm$uf$a1979$bdk$lDAN$v0"},
                      {"100", u"000$aHansen$hJens"},
                      {"245", u"000$aTitel & <under>titel>$cJens Hansen"}},
                     65001, "nam  32", "   4500");
}

// An LC record whose 007 is coded with subfields.
std::string lcRecord() {
  return isoRecordOf({{"001", u"ocm12345678"},
                      {"007", u"$av$bf$c $dc$eb$fa$gh$ho$iu"},
                      {"245", u"10$aVideo recording /$cDirector."}},
                     65001, "ngm a22", " a 4500");
}

// The records of a file as the toolkit reads them: their record texts.
std::vector<u16> toolkitTexts(const std::filesystem::path& path) {
  CMarcFile reader;
  platform::CFile file;
  EXPECT_TRUE(file.Open(path.string(), platform::CFile::modeRead));
  std::vector<u16> texts;
  for (;;) {
    CMarc marc;
    if (reader.ReadFromIso2709(marc, file) <= 24) break;
    std::vector<char16_t> buf(128000);
    if (!marc.GetContent(buf.data(), int32_t(buf.size()))) break;
    texts.emplace_back(buf.data());
  }
  return texts;
}

// A record text back to ISO 2709 (UTF-16 units), as the toolkit writes it.
u16 isoOf(const u16& text) {
  CMarc marc;
  marc.SetContent(text.c_str());
  std::vector<char16_t> iso(200000);
  CMarcFile writer;
  const int32_t n = writer.Jinei2Iso(marc, iso.data(), int32_t(iso.size()));
  return n > 0 ? u16(iso.data(), size_t(n)) : u16();
}

}  // namespace

TEST_F(ViewerTest, ControlFieldSubfieldsAndThreeIndicatorsComeBackAsTheToolkitReadThem) {
  qtest::writeFile(dir / "made.mrc", danmarcRecord() + lcRecord());
  std::string yaz;
  ASSERT_EQ(qtest::run("yaz-marcdump -i marc -o marc '" + (dir / "made.mrc").string() + "'", &yaz), 0);
  // yaz-marcdump's two records, then the LC record as made (yaz writes its 007 without the
  // first delimiter).
  const auto path = writeFile("by-yaz.mrc", yaz + lcRecord());
  const std::vector<u16> read = toolkitTexts(path);
  ASSERT_EQ(read.size(), 3u);
  // The toolkit keeps the delimiters of 001 and 007 in the fields' text, all three indicators
  // in the attribute.
  EXPECT_NE(read[0].find(u"<field name=\"001\">\x1F" u"a9\x11" u"181\x11" u"423\x11" u"4\x1F" u"b710100\x1F" u"fa</field>"),
            u16::npos)
      << platform::toUtf8(read[0]);
  EXPECT_NE(read[0].find(u"<field name=\"245\" indicator=\"000\">"), u16::npos);
  EXPECT_NE(read[1].find(u"<field name=\"007\">av\x1F" u"bf\x1F" u"c\x11\x1F" u"dc"), u16::npos)
      << platform::toUtf8(read[1]);
  EXPECT_NE(read[2].find(u"<field name=\"007\">\x1F" u"av\x1F" u"bf\x1F" u"c\x11\x1F" u"dc"), u16::npos)
      << platform::toUtf8(read[2]);

  start(platform::fromUtf8(path.string()));
  auto* next = dynamic_cast<QPushButton*>(dlg->item(CViewerDlg::IDC_NEXT));
  ASSERT_NE(next, nullptr);
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) QTest::mouseClick(next, Qt::LeftButton);  // 下一条
    EXPECT_EQ(shown(), read[i]);
    EXPECT_EQ(isoOf(shown()), isoOf(read[i]));
    // 保存到XML文件, pressed: the file holds the record the toolkit read.
    const auto out = dir / ("saved" + std::to_string(i) + ".xml");
    script.act(pickFile(out));
    QTest::mouseClick(dlg->item(CViewerDlg::IDC_SAVEXML), Qt::LeftButton);
    EXPECT_EQ(takeMessages(), (std::vector<std::pair<QString, ui::Icon>>{
                                  {QStringLiteral("本记录成功输出到文件中"), ui::Icon::Information}}));
    EXPECT_EQ(qtest::readFile(out), scrivo::RecordXmlBytes(read[i]));
  }
  // Set into the editor and taken back through its interface, both records are unchanged.
  for (const u16& text : read) {
    ASSERT_EQ(dlg->editor.SetText(text.data(), int32_t(text.size()), -1), 1);
    EXPECT_EQ(shown(), text);
  }
}
