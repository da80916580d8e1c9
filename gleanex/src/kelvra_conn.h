// CKelvraConn: a database of the record server (Kelvra) in the server list, reached through
// its automation objects (Kelvra.Server, Kelvra.Dbase, Kelvra.RecordSet, Kelvra.Record),
// every call made on the connection's worker while the window stays alive. It connects and
// logs in once, at Open; every search opens the database again. A search that fails is told
// once with the server's reason; a server that does not answer (over its time limit, gone,
// busy past its wait) is searched no more in the run.
#pragma once

#include "server_conn.h"

#include <memory>

class CKelvraConn : public CServerConn {
 public:
  /// \brief Creates the four record-server objects.
  CKelvraConn();
  /// Disconnects from the server, unless a call given up at a stop still holds it.
  ~CKelvraConn() override;

 protected:
  /// Connects, logs in (an empty user as "public") and opens the database; each failure is
  /// told in a message.
  void Connect() override;
  /// The record server's query of the key in 010 $a, 010 $z and 020 $a.
  u16 QueryOf(const u16& key) const override;
  /// Opens the database and searches it; 0 hits when either fails (counted, and told once).
  std::optional<int32_t> Find(const u16& query, CSearchHost& window) override;
  u16 FetchText(int32_t index) override;
  /// "服务器: " and the host, with the database.
  u16 Where() const override;

 private:
  struct KelvraObjects;
  /// Runs `call` on the record-server objects on the connection's worker (OnWorker).
  template <class R>
  std::optional<R> KelvraCall(std::function<R(KelvraObjects&)> call);

  // The objects, shared with a call given up at a stop, which lets go of them last.
  std::shared_ptr<KelvraObjects> kelvra_;
};
