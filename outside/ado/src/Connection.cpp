#include "Connection.h"

#include "bounded_call.h"
#include "connection_text.h"
#include "ids.h"

#include <platform/comerror.h>
#include <platform/text.h>

#include <sqlext.h>

namespace ado {
namespace {

// The code ADO raises for a provider's failure.
constexpr com::HRESULT kProviderError = com::HRESULT(0x80004005u);

const SQLWCHAR* wide(const std::u16string& s) { return reinterpret_cast<const SQLWCHAR*>(s.c_str()); }

// The diagnostic records of a handle as "[state] message" lines.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::u16string out;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLWCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN r = SQLGetDiagRecW(type, handle, i, state, &native, message, 1024, &length);
    if (!SQL_SUCCEEDED(r)) break;
    if (!out.empty()) out += u"\n";
    out += u"[" + std::u16string(reinterpret_cast<const char16_t*>(state)) + u"] " +
           std::u16string(reinterpret_cast<const char16_t*>(message));
  }
  return platform::toUtf8(out);
}

[[noreturn]] void fail(const std::string& what) { throw platform::ComError(kProviderError, what); }

[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const char* step) {
  std::string d = diagnostics(type, handle);
  fail(d.empty() ? std::string(step) + " failed" : d);
}

}  // namespace

com::ModuleLocks& AdoLocks() {
  static com::ModuleLocks locks;
  return locks;
}

// The environment and connection handles of one connection, disconnected and freed by
// their last holder: the connection object, or a call that it stopped waiting for.
struct OdbcLink {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  ~OdbcLink() {
    if (connected) SQLDisconnect(dbc);
    if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

namespace {

// What a call on a thread of its own leaves for its caller.
struct CallResult {
  bool ok = false;
  std::string diagnostics;
};

// A statement handle with the connection it runs on, freed by its last holder.
struct Statement {
  std::shared_ptr<OdbcLink> link;
  SQLHSTMT handle = SQL_NULL_HSTMT;
  ~Statement() {
    if (handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  }
};

// How long a cancelled statement is given to end before its connection is given up.
constexpr int32_t kCancelWaitSeconds = 5;

}  // namespace

CAdoConnection::CAdoConnection() = default;

CAdoConnection::~CAdoConnection() = default;

void CAdoConnection::CommandTimeout(int32_t seconds) {
  if (seconds < 0) fail("The command time-out cannot be negative.");
  commandTimeout_ = seconds;
}

void CAdoConnection::ConnectionTimeout(int32_t seconds) {
  if (seconds < 0) fail("The connection time-out cannot be negative.");
  timeout_ = seconds;
}

void CAdoConnection::Open(const std::u16string& text, const std::u16string& user, const std::u16string& password,
                          int32_t options) {
  if (link_) fail("The connection is already open.");
  std::optional<OleDbConnection> c = parseOleDbText(text);
  if (!c) fail("The connection text is not valid.");
  if (!isSqlServerProvider(c->provider))
    fail("Provider cannot be found: " + platform::toUtf8(c->provider));
  if (!user.empty()) c->userId = user;
  if (!password.empty()) c->password = password;
  std::u16string odbc = odbcConnectionText(*c);

  auto link = std::make_shared<OdbcLink>();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &link->env))) fail("No ODBC environment.");
  SQLSetEnvAttr(link->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, link->env, &link->dbc))) {
    std::string d = diagnostics(SQL_HANDLE_ENV, link->env);
    fail(d.empty() ? "No ODBC connection handle." : d);
  }
  if (timeout_ > 0)
    SQLSetConnectAttrW(link->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(intptr_t(timeout_)), 0);
  // The drivers' log-in time-outs bound the TCP connection at most (FreeTDS waits for the
  // server's answer to its log-in for good): the whole open is bounded here.
  auto result = std::make_shared<CallResult>();
  BoundedCall call([link, result, odbc] {
    SQLRETURN r = SQLDriverConnectW(link->dbc, nullptr, const_cast<SQLWCHAR*>(wide(odbc)), SQL_NTS, nullptr, 0,
                                    nullptr, SQL_DRIVER_NOPROMPT);
    result->ok = SQL_SUCCEEDED(r);
    if (result->ok) link->connected = true;
    else result->diagnostics = diagnostics(SQL_HANDLE_DBC, link->dbc);
  });
  if (!call.Wait(timeout_))
    fail("[HYT00] The server did not answer within " + std::to_string(timeout_) + " seconds.");
  if (!result->ok) fail(result->diagnostics.empty() ? "The connection could not be opened." : result->diagnostics);
  link_ = std::move(link);
}

void CAdoConnection::Execute(const std::u16string& text, int32_t options) {
  if (!link_) fail("The connection is not open.");
  auto statement = std::make_shared<Statement>();
  statement->link = link_;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, link_->dbc, &statement->handle))) {
    statement->handle = SQL_NULL_HSTMT;
    fail(SQL_HANDLE_DBC, link_->dbc, "SQLAllocHandle");
  }
  // The driver's own time-out first, where it keeps one; the wait below in any case.
  if (commandTimeout_ > 0)
    SQLSetStmtAttrW(statement->handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(intptr_t(commandTimeout_)), 0);
  auto result = std::make_shared<CallResult>();
  BoundedCall call([statement, result, text] {
    SQLHSTMT stmt = statement->handle;
    SQLRETURN r = SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(wide(text)), SQL_NTS);
    // SQL_NO_DATA: a searched UPDATE or DELETE that touched no row, which is no failure.
    // The rows of a statement that returns any are dropped by moving on to the next result;
    // a batch reports an error in a later statement only there, so every result is read.
    while (r != SQL_NO_DATA) {
      if (!SQL_SUCCEEDED(r)) {
        std::string d = diagnostics(SQL_HANDLE_STMT, stmt);
        result->diagnostics = d.empty() ? "SQLExecDirect failed" : d;
        return;
      }
      r = SQLMoreResults(stmt);
    }
    result->ok = true;
  });
  if (!call.Wait(commandTimeout_)) {
    SQLCancel(statement->handle);
    if (!call.Wait(kCancelWaitSeconds)) {
      // Not even the cancel is answered: the statement keeps the connection, which goes
      // with it when it ends.
      link_.reset();
      fail("[HYT00] The statement did not end within " + std::to_string(commandTimeout_) +
           " seconds, nor when cancelled; the connection is closed.");
    }
    fail("[HYT00] The statement did not end within " + std::to_string(commandTimeout_) + " seconds.");
  }
  if (!result->ok) fail(result->diagnostics);
}

void CAdoConnection::Close() {
  if (!link_) fail("The connection is not open.");
  link_.reset();
}

int32_t CAdoConnection::State() const { return link_ ? adStateOpen : adStateClosed; }

}  // namespace ado
