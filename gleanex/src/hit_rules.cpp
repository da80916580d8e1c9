// The three rules that end every source item: one hit, several hits, no hit. Each may run
// a script over the record, append it to an ISO 2709 file, write the unmatched row back
// to a spreadsheet and store the record into up to three record-server databases.
#include "main_dlg.h"

#include "browse_dlg.h"
#include "live_call.h"
#include "script_rule.h"

#include <com/drivers/GuardedCall.h>
#include <loomkit/Marc.h>
#include <loomkit/RecordText.h>
#include <loomstore/ResPath.h>
#include <platform/comerror.h>
#include <ui/modal.h>

#include <cerrno>

namespace {

constexpr char16_t kOneHitFileFailed[] = u"命中一条数据的输出文件创建失败!";
constexpr char16_t kMultiFileFailed[] = u"命中多条数据的输出文件创建失败!";
constexpr char16_t kNoHitFileFailed[] = u"无命中记录的数据输出文件创建失败!";
constexpr char16_t kNoHitSheetFailed[] = u"无命中记录输出的Excel文件打开失败！";
constexpr char16_t kStoreConnectFailed[] = u"连接到服务器[%s]不成功，无法保存数据!";
constexpr char16_t kStoreLoginFailed[] = u"指定的帐户[%s]无法登录到服务器[%s]，无法保存数据!";
// The record server's answer for a call that found no answer within the server's time limit,
// a server that went away or stayed busy past its wait.
constexpr int32_t kStoreNoAnswer = 66;
/// A fetched record's text without its record prefix.
u16v withoutPrefix(u16v text) {
  return text.size() > loomkit::kRecordPrefixLength ? text.substr(loomkit::kRecordPrefixLength) : u16v();
}

}  // namespace

bool CGleanexDlg::AppendToOutput(const u16& file, u16v record, const char16_t* failureMessage) {
  // A run that stops for a failed output writes nothing more.
  if (outputFailed_) return false;
  platform::CFile* out = OutputFile(file, failureMessage);
  if (!out) return false;
  CMarc marc;
  u16 text(record);
  marc.SetContent(text.c_str());
  // The same file may be open for this run under another of its names.
  out->SeekToEnd();
  errno = 0;
  if (outputWriter_->AppendToIso2709(marc, *out) == 0 && errno != 0) {
    StopForFailedOutput(file, errno);
    return false;
  }
  if (int32_t replaced = outputWriter_->LastRecordReplaced()) {
    ++replacedRecords_;
    replacedChars_ += replaced;
  }
  return true;
}

bool CGleanexDlg::RunHitScript(std::unique_ptr<CScriptRule>& engine, const u16& script, u16& record) {
  if (script.empty()) return true;
  ScriptAnswer answer = RunRule(engine, script, record);
  if (answer.kind != ScriptAnswer::Text) return false;
  record = answer.text;
  return true;
}

int CGleanexDlg::HandleOneHit(CServerConn* conn, const u16& text) {
  const CAppSettings& s = theApp().settings;
  u16 fetched = text;
  if (fetched.empty()) {
    // One buffer for the run's hits: clearing 100,000 characters for each would cost more than
    // the hit's own work against a fast server.
    hitBuffer_.resize(size_t(loomkit::kRecordBufferSize));
    // A first hit that does not fit the buffer gives no record at all.
    if (conn && conn->FirstRecord(hitBuffer_.data(), loomkit::kRecordBufferSize) > 0) {
      fetched = hitBuffer_.data();
    } else if (conn && conn->fetchError != 0 && !conn->abandoned) {
      // No record text came (no ISO 2709 record, a time-out, no record): the item failed.
      itemFetchFailed_ = true;
      ++conn->fetchFailedItems;
      conn->lastFetchFailure = conn->fetchError;
    }
  }
  u16 record(withoutPrefix(fetched));
  if (record.empty()) return -1;

  if (!RunHitScript(oneHitEngine_, s.oneHit.script, record)) return -1;
  if (!s.oneHit.output.empty() && !AppendToOutput(s.oneHit.output, record, kOneHitFileFailed)) return -1;
  for (const u16& db : s.oneHit.database)
    if (!db.empty()) NoteStore(db, StoreToDatabase(db, record));
  return 0;
}

int CGleanexDlg::HandleSeveralHits(CServerConn* conn, int32_t hits) {
  CAppSettings& s = theApp().settings;
  if (s.multiStrategy == kStrategyFirst) {
    HandleOneHit(conn, u16());
    return 1;
  }
  CBrowseHitsDlg dlg(this);
  dlg.first = [conn](char16_t* buf, int32_t size) { return conn->FirstRecord(buf, size); };
  dlg.next = [conn](char16_t* buf, int32_t size) { return conn->NextRecord(buf, size); };
  dlg.hitCount = hits;
  dlg.settingsPath = theApp().settingsPath;
  dlg.appendHit = [this](const u16& hit) { AppendHit(hit); };
  if (s.multiStrategy == kStrategyAll) {
    if (s.multiOutput.empty()) return hits;
    dlg.outputAll = true;
    ui::execDialog(dlg);
    return hits;
  }
  dlg.outputAll = false;
  if (ui::execDialog(dlg) == ui::IDOK) {
    int chosen = dlg.chosenRow();
    s.multiStrategy = chosen == 0 ? kStrategyFirst : kStrategyChoose;
    HandleOneHit(conn, dlg.chosenText());
    return 1;
  }
  s.multiStrategy = kStrategyAll;
  return hits;
}

void CGleanexDlg::AppendHit(u16v text) {
  const CAppSettings& s = theApp().settings;
  if (s.multiOutput.empty()) return;
  u16v record = withoutPrefix(text);
  if (record.empty()) return;
  AppendToOutput(s.multiOutput, record, kMultiFileFailed);
}

void CGleanexDlg::HandleNoHit(const u16& row, char16_t* record) {
  CAppSettings& s = theApp().settings;
  u16 text(record);
  if (!s.noHit.script.empty()) {
    if (!RunHitScript(noHitEngine_, s.noHit.script, text)) return;
    // A script answer longer than the record buffer is kept whole for this item's outputs.
    platform::copyOut(text, record, loomkit::kRecordBufferSize);
  }
  if (!s.noHit.output.empty()) {
    if (sourceIsSheet_ && IsSheetName(s.noHit.output)) {
      if (!noHitWriterOpen_) {
        s.noHit.output = ProgramRelative(s.noHit.output);
        int32_t opened = -1;
        try {
          opened = noHitWriter_.Open(s.noHit.output);
        } catch (const platform::ComError&) {
        }
        if (opened < 0) {
          theReporter().Show(kNoHitSheetFailed);
          return;
        }
        try {
          noHitWriter_.SetScheme(schemeText_);
        } catch (const platform::ComError&) {
        }
        noHitWriterOpen_ = true;
      }
      try {
        noHitWriter_.WriteRow(row);
      } catch (const platform::ComError&) {
      }
    } else if (!AppendToOutput(s.noHit.output, text, kNoHitFileFailed)) {
      return;
    }
  }
  for (const u16& db : s.noHit.database)
    if (!db.empty()) NoteStore(db, StoreToDatabase(db, text));
}

int32_t CGleanexDlg::StoreToDatabase(const u16& path, u16v text) {
  const CAppSettings& s = theApp().settings;
  storeReason_.clear();
  if (storeGivenUp_) return kStoreGivenUp;
  CResPath res(path.c_str());
  char16_t serverName[128] = {};
  char16_t databaseName[128] = {};
  res.GetSvrName(serverName, 128);
  res.GetDbName(databaseName, 128);
  const u16 server = serverName, database = databaseName;
  for (const auto& [down, why] : downStoreServers_) {
    if (down != server) continue;
    storeReason_ = why;
    return -1;
  }

  // Connecting, logging in, opening and saving are the record server's work, made on the
  // store's worker while the window stays alive.
  enum class Failed { None, Connect, Login, Open, Save };
  struct Stored {
    Failed failed = Failed::None;
    int32_t result = -1, error = 0;
    u16 reason;
    bool answered = false;  // false: the objects failed as such (not registered, say)
  };
  const bool reconnect = storeServerName_ != server;
  // Once disconnected the old server is no longer the current one, whatever follows.
  if (reconnect) storeServerName_.clear();
  if (!storeWorker_) storeWorker_ = std::make_unique<CLiveThread>();
  std::optional<Stored> stored = storeWorker_->Call<Stored>(
      [objects = store_, reconnect, server, database, user = s.userName, password = s.password,
       record = u16(loomkit::kRecordPrefix).append(text)] {
        Stored r;
        auto failed = [&](Failed step) {
          r.failed = step;
          r.error = objects->server.GetErrorCode();
          r.reason = objects->server.GetErrorText();
          r.answered = true;
        };
        guardedVoid([&] {
          if (reconnect) {
            objects->server.Disconnect();
            if (objects->server.Connect(server, u"001") != 0) return failed(Failed::Connect);
            if (objects->server.Login(user, password) != 0) return failed(Failed::Login);
          }
          if (objects->dbase.Open(objects->server.m_lpDispatch, database) != 0) return failed(Failed::Open);
          r.result = objects->record.Save(objects->dbase.m_lpDispatch, record);
          if (r.result < 0) return failed(Failed::Save);
          r.failed = Failed::None;
          r.answered = true;
        });
        return r;
      },
      this);
  if (!stored) {
    // The objects stay with the store that was given up; the next run stores with new ones.
    storeGivenUp_ = true;
    storeWorker_.reset();
    store_ = std::make_shared<StoreObjects>();
    return kStoreGivenUp;
  }
  if (!stored->answered) return -1;
  storeReason_ = stored->reason;
  if (stored->failed == Failed::Connect) {
    theReporter()(kStoreConnectFailed, server);
    return -1;
  }
  if (stored->failed == Failed::Login) {
    theReporter()(kStoreLoginFailed, s.userName, server);
    return -1;
  }
  if (reconnect) storeServerName_ = server;
  // A server that did not answer in its time would keep every later record waiting as long.
  if (stored->error == kStoreNoAnswer) downStoreServers_.emplace_back(server, stored->reason);
  return stored->failed == Failed::None ? stored->result : -1;
}
