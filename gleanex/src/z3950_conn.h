// CZ3950Conn: a Z39.50 server of the server list, reached through the automation objects
// of zoom (zoom.ZoomConn, zoom.ZoomRs, zoom.ZoomRec), every call made on the connection's
// worker while the window stays alive. A server that fails is told once, naming it; one that
// does not answer in its time-out, or answers against the protocol, is searched no more in
// the run.
#pragma once

#include "server_conn.h"

#include <functional>
#include <memory>
#include <optional>

class CZ3950Conn : public CServerConn {
 public:
  /// \brief Creates the three zoom objects.
  CZ3950Conn();
  /// Closes the connection, unless a call given up at a stop still holds it.
  ~CZ3950Conn() override;

 protected:
  /// The server's name, with ":" and the port of its section in Loomstore.ini when it has one.
  u16 HostOf(const u16& server) const override;
  void Connect() override;
  /// The prefix query of Bib-1 use attribute 7 (ISBN) for the key.
  u16 QueryOf(const u16& key) const override;
  /// Connects first when the entry asks for a connection for every search or when it is not
  /// connected (after the pause of waitSeconds when it was). A search with hits fetches the
  /// first in the same call.
  std::optional<int32_t> Find(const u16& query, CSearchHost& window) override;
  u16 FetchText(int32_t index) override;
  /// No further hit comes once the server was given up or its connection lost.
  bool CanFetchMore() const override { return !abandoned && connected; }
  /// "Z39.50服务器: " and the host.
  u16 Where() const override;

 private:
  struct ZoomObjects;
  /// A hit's record text, or the error that kept it.
  struct Fetched {
    u16 text;
    int32_t error = 0;
  };
  static Fetched FetchOn(ZoomObjects& z, int32_t index);
  bool ConnectZoom();
  void CloseZoom();
  /// Runs `call` on the zoom objects on the connection's worker (OnWorker).
  template <class R>
  std::optional<R> ZoomCall(std::function<R(ZoomObjects&)> call);
  /// A search's failure for the server's sake (`error`, while `connecting` or searching):
  /// counted, told once, then shown as the status.
  void ServerFailed(int32_t error, bool connecting);

  // The zoom objects, shared with a call given up at a stop, which lets go of them last.
  std::shared_ptr<ZoomObjects> zoom_;
  /// The first hit of the last search, fetched with it, until it is asked for.
  std::optional<Fetched> firstHit_;
};
