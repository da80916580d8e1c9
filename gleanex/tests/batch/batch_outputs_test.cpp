// A run's outputs stay whole or are said not to be: an output file torn by an earlier run is
// mended before the run's first record goes into it (its tail kept beside it), a tail that
// cannot be kept stops the run, and the records that a database did not take are counted and
// told once at the end of the run.
#include "batch_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace batchtest;

std::vector<std::u16string> texts(const uitest::ModalScript& script) {
  std::vector<std::u16string> out;
  for (const auto& m : script.messages()) out.push_back(m.text.toStdU16String());
  return out;
}

/// What yaz-marcdump reads of a record file: its records, or its complaints.
std::string yazRead(const fs::path& p, size_t& records) {
  std::string xml;
  const std::string errors = p.string() + ".errors";
  qtest::run("yaz-marcdump -i marc -o marcxml '" + p.string() + "' 2>'" + errors + "'", &xml);
  records = 0;
  for (size_t at = xml.find("<record"); at != std::string::npos; at = xml.find("<record", at + 1)) ++records;
  std::string complaints = qtest::readFile(errors);
  fs::remove(errors);
  return complaints;
}

TEST_F(KelvraRun, ATornOutputIsMendedOnceBeforeTheRunAppends) {
  // An earlier run was killed in the middle of its second record.
  const std::string whole = sourceRecord("old", "1"), torn = sourceRecord("cut", "2").substr(0, 40);
  qtest::writeFile(out("one.mrc"), whole + torn);
  theApp().settings.oneHit.output = wide(out("one.mrc"));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    uitest::ModalScript script;
    CGleanexDlg dlg;
    EXPECT_EQ(this->run(dlg).toStdU16String(), u"完成，共处理3条记录");
    if (run == 0) {
      EXPECT_EQ(texts(script), std::vector<std::u16string>{u"输出文件[" + wide(out("one.mrc")) + u"]的末尾是一条不完整的记录，已移到文件[" +
                                                           wide(out("one.mrc.torn")) + u"]中，输出文件从最后一条完整的记录之后继续写入。"});
    } else {
      EXPECT_TRUE(texts(script).empty()) << "a whole file is left as it is";
    }
  }
  EXPECT_EQ(qtest::readFile(out("one.mrc.torn")), torn) << "nothing is thrown away";
  size_t records = 0;
  EXPECT_EQ(yazRead(out("one.mrc"), records), "");
  EXPECT_EQ(records, 5u) << "the old record and two hits from each run";
  std::vector<u16> read = readRecords(out("one.mrc"));
  ASSERT_EQ(read.size(), 5u);
  EXPECT_TRUE(has(read[0], "<field name=\"001\">old</field>"));
  EXPECT_TRUE(has(read[1], "<field name=\"001\">k1</field>"));
}

TEST_F(KelvraRun, ATornTailThatCannotBeKeptStopsTheRun) {
  qtest::SmallDisk disk(4096);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // The torn tail fills the disk: there is no room to keep it anywhere beside the file.
  std::string tail = ztest::isoRecord({{"001", "cut"}, {"300", ztest::df('a', std::string(5000, 'x'))}});
  const std::string before = sourceRecord("old", "1") + tail.substr(0, 3900);
  qtest::writeFile(disk / "one.mrc", before);
  theApp().settings.oneHit.output = wide(disk / "one.mrc");
  uitest::ModalScript script;
  CGleanexDlg dlg;
  EXPECT_EQ(run(dlg).toStdU16String(), u"输出文件写入失败，已处理0条记录");
  EXPECT_EQ(texts(script), std::vector<std::u16string>{u"输出文件[" + wide(disk / "one.mrc") +
                                                       u"]的末尾是一条不完整的记录，无法移出，处理已停止!\nNo space left on device"});
  EXPECT_EQ(std::make_tuple(dlg.oneHitCount, dlg.multiHitCount, dlg.noHitCount), std::make_tuple(0, 0, 0));
  EXPECT_TRUE(qtest::readFile(disk / "one.mrc") == before) << "the file is as it was";
  EXPECT_FALSE(fs::exists(disk / "one.mrc.torn"));
  EXPECT_TRUE(records(u"saved").empty()) << "the item whose output failed is not stored either";
}

// Each count carries the record server's reason for the refusal: the database's own words
// where the database refused the record.
TEST_F(KelvraRun, RecordsADatabaseDidNotTakeAreToldOnceAtTheEnd) {
  // A document database takes no records, a database that is not there takes none either,
  // and a database whose own rule refuses new records says why.
  ASSERT_EQ(store->createDatabase(u"notes.htm"), 0);
  int32_t error = 0;
  std::shared_ptr<kelvra::Store> closed = kelvra::Store::create(u"closed", &error);
  ASSERT_TRUE(closed) << error;
  ASSERT_EQ(closed->putAccount(u"root", u""), 0);
  ASSERT_EQ(closed->createDatabase(u"books"), 0);
  closed.reset();
  sqliteExec(home.path() / "kelvra" / "closed" / "kelvra.sqlite",
             "CREATE TRIGGER shut BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'the catalogue is closed'); END");
  CAppSettings& s = theApp().settings;
  s.oneHit.database[1] = u"qzap://kv/notes.htm";
  s.oneHit.database[2] = u"qzap://kv/gone";
  s.noHit.database[0] = u"qzap://closed/books";
  s.noHit.database[2] = u"qzap://kv/notes.htm";
  uitest::ModalScript script;
  CGleanexDlg dlg;
  EXPECT_EQ(run(dlg).toStdU16String(), u"完成，共处理3条记录");
  EXPECT_EQ(texts(script),
            (std::vector<std::u16string>{
                u"3条记录未能存入数据库[notes.htm]（服务器[kv]）!\nnot a record database (code 7)",
                u"2条记录未能存入数据库[gone]（服务器[kv]）!\nno such database (code 6)",
                u"1条记录未能存入数据库[books]（服务器[closed]）!\nthe record server's database refused or failed (code 12: the catalogue is closed)"}));
  EXPECT_EQ(records(u"saved").size(), 2u) << "the databases that take records still get them";
  EXPECT_EQ(records(u"missed").size(), 1u);
  // The next run counts afresh.
  s.oneHit.database[1].clear();
  s.oneHit.database[2].clear();
  s.noHit.database[0].clear();
  s.noHit.database[2].clear();
  uitest::ModalScript again;
  CGleanexDlg second;
  EXPECT_EQ(run(second).toStdU16String(), u"完成，共处理3条记录");
  EXPECT_TRUE(texts(again).empty());
}

// Records written with characters that the output's character set holds in no form: told once
// at the end of the run, with how many records and characters; a character it holds in another
// form is written in that form and not counted.
TEST_F(KelvraRun, CharactersTheOutputHoldsInNoFormAreToldOnceAtTheEnd) {
  const std::string korean = "\xED\x95\x9C\xEA\xB5\xAD";  // 한국, which GBK lacks
  const std::string middleDot = "\xE3\x83\xBB";             // U+30FB, GBK's middle dot A1A4
  auto item = [](const std::string& id, const std::string& title, const std::string& key) {
    return ztest::isoRecord({{"001", id}, {"200", ztest::df('a', title)}, {"020", ztest::df('a', key)}});
  };
  qtest::writeFile(source(), item("h1", "丹尼尔" + middleDot + "莱昂斯 " + korean, "9999999991") +
                                 item("h2", "\xED\x95\x9C", "9999999992") + item("h3", "丹尼尔" + middleDot + "莱昂斯", "9999999993"));
  theApp().settings.noHit.output = wide(out("none.mrc"));
  {
    uitest::ModalScript script;
    CGleanexDlg dlg;
    EXPECT_EQ(run(dlg).toStdU16String(), u"完成，共处理3条记录");
    EXPECT_EQ(texts(script), std::vector<std::u16string>{u"2条记录含有输出字符集中没有的字符，共3个字符已写成\"?\"!"});
  }
  std::vector<u16> written = readRecords(out("none.mrc"));
  ASSERT_EQ(written.size(), 3u);
  EXPECT_TRUE(has(written[0], "丹尼尔·莱昂斯\x11??")) << utf8(written[0]);
  EXPECT_TRUE(has(written[2], "丹尼尔·莱昂斯</sf>")) << utf8(written[2]);
  // The next run counts afresh: a run whose records all fit says nothing.
  writeSource({{"a", "7020012345"}});
  uitest::ModalScript again;
  CGleanexDlg second;
  EXPECT_EQ(run(second).toStdU16String(), u"完成，共处理1条记录");
  EXPECT_TRUE(texts(again).empty());
}

}  // namespace
