// A record-server database of a batch run. The automation objects answer ordinary failures
// with error codes (the server's GetErrorCode and GetErrorText say which and why); a failed
// call (a component missing from the registry) throws ComError and counts as the same
// failure here.
#include "kelvra_conn.h"

#include "settings.h"

#include <com/drivers/GuardedCall.h>
#include <com/drivers/KelvraDrivers.h>
#include <com/drivers/ServerLogOn.h>

namespace {

constexpr char16_t kNotConnectedServer[] = u"无法连接服务器: %s，不能套录数据!";
constexpr char16_t kLoginFailed[] = u"帐户[%s]无法登录到服务器: %s";
constexpr char16_t kNoDatabase[] = u"服务器: %s上不存在数据库[%s]";
constexpr char16_t kSearchFailed[] = u"在%s上检索失败，处理结束时将报告未在该数据库上检索的记录数!\n%s";
constexpr char16_t kServerDown[] =
    u"%s没有响应或无法使用，本次处理中不再在该数据库上检索，处理结束时将报告未在该数据库上检索的记录数!\n%s";

// The record server's answer for a call that found no answer within the server's time limit,
// a server that went away or stayed busy past its wait: each further item would wait as long.
constexpr int32_t kNoAnswer = 66;
// A hit that could not be loaded, when the server names no reason.
constexpr int32_t kNoSuchRecord = 11;

}  // namespace

struct CKelvraConn::KelvraObjects {
  CKelvraServerDriver server;
  CKelvraDbaseDriver dbase;
  CKelvraRecordSetDriver recordSet;
  CKelvraRecordDriver record;
};

template <class R>
std::optional<R> CKelvraConn::KelvraCall(std::function<R(KelvraObjects&)> call) {
  return OnWorker<R>([objects = kelvra_, call = std::move(call)] { return call(*objects); });
}

CKelvraConn::CKelvraConn() : kelvra_(std::make_shared<KelvraObjects>()) {
  kelvra_->server.CreateDispatch(u"Kelvra.Server");
  kelvra_->dbase.CreateDispatch(u"Kelvra.Dbase");
  kelvra_->recordSet.CreateDispatch(u"Kelvra.RecordSet");
  kelvra_->record.CreateDispatch(u"Kelvra.Record");
}

CKelvraConn::~CKelvraConn() {
  // A call given up at a stop still uses the objects: they go when it lets go of them. The
  // window of the last search may be gone by now.
  if (abandoned || !kelvra_->server.m_lpDispatch) return;
  host_ = nullptr;
  KelvraCall<bool>([](KelvraObjects& k) {
    guardedVoid([&] { k.server.Disconnect(); });
    return true;
  });
}

u16 CKelvraConn::Where() const { return platform::format(u"服务器: %s的数据库[%s]", host, database); }

void CKelvraConn::Connect() {
  const u16 account = user.empty() ? u16(u"public") : user;
  struct Connected {
    KelvraLogOn logOn = KelvraLogOn::NotConnected;
    int32_t opened = -1;
  };
  std::optional<Connected> c =
      KelvraCall<Connected>([host = host, account, password = password, database = database](KelvraObjects& k) {
        Connected r;
        r.logOn = LogOnToKelvra(k.server, host, u"001", account, password);
        if (r.logOn == KelvraLogOn::Done) r.opened = guarded([&] { return k.dbase.Open(k.server.m_lpDispatch, database); }, -1);
        return r;
      });
  if (!c) return;  // stopped while the server was waited for
  // Whatever fails here is told now; the searches that fail for it later are only counted.
  failureTold = true;
  if (c->logOn == KelvraLogOn::NotConnected) {
    theReporter()(kNotConnectedServer, host);
    return;
  }
  user = account;
  if (c->logOn != KelvraLogOn::Done) {
    theReporter()(kLoginFailed, user, host);
    return;
  }
  if (c->opened != 0) {
    theReporter()(kNoDatabase, host, database);
    return;
  }
  failureTold = false;
  connected = true;
}

u16 CKelvraConn::QueryOf(const u16& key) const {
  return platform::format(u"_@@010$a='_{{%s}}' _**or _@@010$z='_{{%s}}' _**or _@@020$a='_{{%s}}'", key, key, key);
}

std::optional<int32_t> CKelvraConn::Find(const u16& query, CSearchHost& window) {
  if (abandoned) return std::nullopt;
  if (down) {
    ++notSearched;
    return 0;
  }
  window.ShowServerStatus(u"检索...");
  window.DrainMessages();
  struct Searched {
    int32_t hits = 0, error = 0;
    u16 reason;
  };
  std::optional<Searched> searched = KelvraCall<Searched>([database = database, query = query](KelvraObjects& k) {
    Searched r;
    guardedVoid([&] {
      int32_t rc = k.dbase.Open(k.server.m_lpDispatch, database);
      if (rc == 0) rc = k.recordSet.Search(k.dbase.m_lpDispatch, query);
      if (rc == 0) {
        r.hits = k.recordSet.GetCount(CKelvraRecordSetDriver::kLastSearchHits);
        return;
      }
      r.error = rc;
      r.reason = k.server.GetErrorText();
    });
    return r;
  });
  if (!searched) return std::nullopt;
  if (searched->error != 0) {
    if (searched->error == kNoAnswer) down = true;
    const u16 told = platform::format(down ? kServerDown : kSearchFailed, Where(), searched->reason);
    SearchFailed(told, told);
    return 0;
  }
  return searched->hits;
}

u16 CKelvraConn::FetchText(int32_t index) {
  fetchError = 0;
  struct Fetched {
    u16 text;
    int32_t error = 0;
  };
  std::optional<Fetched> fetched = KelvraCall<Fetched>([index](KelvraObjects& k) {
    Fetched f;
    guardedVoid([&] {
      if (k.record.Load(k.recordSet.m_lpDispatch, index == 0 ? 0 : 1) == -1) f.error = k.server.GetErrorCode();
      else f.text = k.record.GetText();
    });
    return f;
  });
  if (!fetched) return u16();
  if (fetched->text.empty()) {
    fetchError = fetched->error != 0 ? fetched->error : kNoSuchRecord;
    if (fetchError == kNoAnswer) down = true;
  }
  return fetched->text;
}
