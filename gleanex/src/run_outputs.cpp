// What keeps a run's outputs whole, or says that they are not: a record file is opened and
// mended before the run's first record goes into it and kept open for the run (each record
// still written whole or not at all); a record that cannot be written stops the run with
// the file and the system's reason; the no-hit spreadsheet is saved at every end of a run and
// a failed save is told; the records a database did not take, and those written with
// characters their character set holds in no form, are counted and told once at the end. A
// run after which any output failed never ends as done.
#include "main_dlg.h"

#include <loomstore/ResPath.h>
#include <platform/comerror.h>
#include <ui/modal.h>

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <cerrno>

namespace {

constexpr char16_t kTailMoved[] = u"输出文件[%s]的末尾是一条不完整的记录，已移到文件[%s]中，输出文件从最后一条完整的记录之后继续写入。";
constexpr char16_t kTailNotMoved[] = u"输出文件[%s]的末尾是一条不完整的记录，无法移出，处理已停止!\n%s";
constexpr char16_t kWriteFailed[] = u"输出文件[%s]写入失败，处理已停止!\n%s";
constexpr char16_t kSheetNotSaved[] = u"无命中记录输出的Excel文件[%s]保存失败，本次处理的无命中记录没有写入，原有文件保持不变!";
constexpr char16_t kStoresFailed[] = u"%ld条记录未能存入数据库[%s]（服务器[%s]）!";
constexpr char16_t kStoresFailedWhy[] = u"%ld条记录未能存入数据库[%s]（服务器[%s]）!\n%s";
constexpr char16_t kRunFailed[] = u"输出文件写入失败，已处理%ld条记录";
constexpr char16_t kCharsReplaced[] = u"%ld条记录含有输出字符集中没有的字符，共%ld个字符已写成\"?\"!";

template <class... A>
void tell(ui::Icon icon, u16v format, const A&... args) {
  theReporter().Show(platform::formatCut(1024, format, args...), icon);
}

u16 reason(int error) { return qt_error_string(error).toStdU16String(); }

}  // namespace

void CGleanexDlg::StartOutputs() {
  CloseOutputs();
  const CAppSettings& s = theApp().settings;
  outputWriter_ = std::make_unique<CMarcFile>();
  outputWriter_->SetAttributeEx(s.codePage, s.recordSeparator ? 1 : 0, s.marker);
  outputFailed_ = false;
  failedStores_.clear();
  replacedRecords_ = 0;
  replacedChars_ = 0;
  storeGivenUp_ = false;
  downStoreServers_.clear();
}

platform::CFile* CGleanexDlg::OutputFile(const u16& file, const char16_t* failureMessage) {
  for (OpenOutput& o : outputs_)
    if (o.name == file) return o.file.get();
  const std::string path = platform::toUtf8(file);
  auto out = std::make_unique<platform::CFile>();
  if (!out->Open(path, platform::CFile::modeReadWrite) &&
      !out->Open(path, platform::CFile::modeReadWrite | platform::CFile::modeCreate)) {
    theReporter().Show(failureMessage, ui::Icon::Information);
    return nullptr;
  }
  out->SeekToEnd();
  if (!MendOutput(file, *out, *outputWriter_)) return nullptr;
  outputs_.push_back({file, std::move(out)});
  return outputs_.back().file.get();
}

bool CGleanexDlg::MendOutput(const u16& file, platform::CFile& out, CMarcFile& writer) {
  std::string tail;
  if (writer.MendTornTail(out, tail) < 0) {
    const int error = errno;
    outputFailed_ = true;
    tell(ui::Icon::Error, kTailNotMoved, file, reason(error));
    return false;
  }
  if (!tail.empty()) tell(ui::Icon::Information, kTailMoved, file, platform::fromUtf8(tail));
  return true;
}

void CGleanexDlg::CloseOutputs() {
  for (OpenOutput& o : outputs_) o.file->Close();
  outputs_.clear();
}

void CGleanexDlg::StopForFailedOutput(const u16& file, int error) {
  outputFailed_ = true;
  tell(ui::Icon::Error, kWriteFailed, file, reason(error));
}

void CGleanexDlg::NoteStore(const u16& database, int32_t result) {
  // A store given up at a stop is not known to have failed.
  if (result >= 0 || result == kStoreGivenUp) return;
  auto counted = std::find_if(failedStores_.begin(), failedStores_.end(), [&](const auto& c) { return c.database == database; });
  if (counted == failedStores_.end()) counted = failedStores_.insert(failedStores_.end(), FailedStores{database, 0, {}});
  ++counted->count;
  if (!storeReason_.empty()) counted->reason = storeReason_;
}

u16 CGleanexDlg::FailedRunText(int32_t handled) { return platform::format(kRunFailed, handled); }

u16 CGleanexDlg::StoppedRunText(int32_t handled) { return platform::format(u"用户中断，已处理%ld条记录", handled); }

void CGleanexDlg::FinishOutputs(int32_t handled) {
  CloseOutputs();
  if (noHitWriterOpen_) {
    int32_t saved = 0;
    try {
      saved = noHitWriter_.Close();
    } catch (const platform::ComError&) {
    }
    noHitWriterOpen_ = false;
    if (saved == 0) {
      outputFailed_ = true;
      SetStatus(FailedRunText(handled));
      PaintRunDisplay(true);
      tell(ui::Icon::Error, kSheetNotSaved, theApp().settings.noHit.output);
    }
  }
  for (const FailedStores& failed : failedStores_) {
    CResPath res(failed.database.c_str());
    char16_t server[128] = {};
    char16_t name[128] = {};
    res.GetSvrName(server, 128);
    res.GetDbName(name, 128);
    if (failed.reason.empty()) tell(ui::Icon::Warning, kStoresFailed, failed.count, u16(name), u16(server));
    else tell(ui::Icon::Warning, kStoresFailedWhy, failed.count, u16(name), u16(server), failed.reason);
  }
  failedStores_.clear();
  if (replacedRecords_ > 0) tell(ui::Icon::Warning, kCharsReplaced, replacedRecords_, replacedChars_);
  replacedRecords_ = 0;
  replacedChars_ = 0;
}

void CGleanexDlg::StopAndClose() {
  // Nobody is there at a log-out to answer a message that waits for its OK (a failed write,
  // say), and it would keep the run, or the program, from its end: it is answered as by OK.
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box && box->buttons().size() == 1) box->reject();
  // During a run, or while one is being started, the window closes once the run handler has
  // ended: the run's end saves what it holds, and a run not yet started does not start.
  if (inRun_ || inStart_) {
    closeAfterRun_ = true;
    running_ = false;
    return;
  }
  onCancel();
}
