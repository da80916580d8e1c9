// kelvra-admin: sets up and looks after the record servers of this workstation: local ones
// under $QORVEL_HOME/kelvra, shared ones on a PostgreSQL database.
#include "admin.h"
#include "import.h"
#include "store/errors.h"
#include "store/store.h"

#include <platform/codepage.h>
#include <platform/text.h>


#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

using admin::fail;
using admin::ImportStart;
using admin::why;
using kelvra::Store;

namespace admin {

// Returns 1 so that a caller can report and exit in one step with `return fail(...)`. Both the
// usage text from `run` and every error go out through here with the "kelvra-admin: " prefix.
int fail(const std::string& what) {
  std::cerr << "kelvra-admin: " << what << "\n";
  return 1;
}

// The reason is read from the store when this is called, not when the code was returned, so
// callers build the message straight after the call that failed.
std::string why(Store& store, int32_t code) { return "(" + kelvra::codeAndReason(code, store.reason()) + ")"; }

}  // namespace admin

namespace {

// `main` prints this bare with exit status 2 when no command is given. `run` passes it through
// `fail` (prefixed, status 1) when the command or its argument count matches nothing.
const char* kUsage =
    "usage: kelvra-admin COMMAND ARGUMENTS\n"
    "  create-server SERVER                   a new server with the account \"public\"\n"
    "  create-shared-server SERVER CONNECTION a server on a PostgreSQL database (libpq\n"
    "                                         connection string or URI), shared with every\n"
    "                                         workstation that names it so\n"
    "  forget-server SERVER                   drop a shared server from this workstation\n"
    "  add-account SERVER USER [PASSWORD]     add an account or change its password\n"
    "  remove-account SERVER USER\n"
    "  create-db SERVER DATABASE              no extension or .mrc: records; else documents\n"
    "  drop-db SERVER DATABASE                with all its records and documents\n"
    "  import [--from N [--token T]] SERVER DATABASE FILE\n"
    "                                         ISO 2709 records, or internal record text;\n"
    "                                         stops where the server fails and says how to\n"
    "                                         go on from there (record N of the file)\n"
    "  put-document SERVER DATABASE NAME FILE store a file's text as a named document\n"
    "  get-document SERVER DATABASE NAME      print a document\n"
    "  list [SERVER [DATABASE]]               servers; databases and accounts; records\n"
    "  show SERVER DATABASE NUMBER            print one record's internal record text\n"
    "  search SERVER DATABASE QUERY           print the numbers of the hits\n"
    "  remove-record SERVER DATABASE NUMBER\n";

using Args = std::vector<std::u16string>;

std::string utf8(std::u16string_view s) { return platform::toUtf8(s); }

// A failed call on the store: what could not be done, its code and the database's reason.
int failed(Store& store, const std::string& what, int32_t code) { return fail(what + " " + why(store, code)); }

// Reports its own failures, so callers only `return 1` on null. A storage or retry error gets the
// store's detail. Any other error is reported as no such server, with the bare code. A non-empty
// layout note is only a warning: the store is still returned.
std::shared_ptr<Store> openServer(const std::u16string& name) {
  int32_t error = 0;
  std::string detail;
  std::shared_ptr<Store> store = Store::open(name, &error, &detail);
  if (!store && (error == kelvra::kStorage || error == kelvra::kRetry))
    fail("cannot open server '" + utf8(name) + "' (" + kelvra::codeAndReason(error, detail) + ")");
  else if (!store)
    fail("no server '" + utf8(name) + "' (code " + std::to_string(error) + ")");
  else if (!store->layoutNote().empty())
    std::cerr << "kelvra-admin: server '" << utf8(name)
              << "' keeps the layout of an earlier version until a workstation whose role owns its tables opens it ("
              << store->layoutNote() << ")\n";
  return store;
}

// As with `openServer`, the failure is already reported when this returns empty. A missing
// database gets its own message, and any other error carries the store's reason.
std::optional<kelvra::DatabaseInfo> openDatabase(Store& store, const std::u16string& name) {
  int32_t error = 0;
  std::optional<kelvra::DatabaseInfo> db = store.findDatabase(name, &error);
  if (!db && error == kelvra::kNoSuchDatabase)
    fail("no database '" + utf8(name) + "' (code " + std::to_string(error) + ")");
  else if (!db)
    failed(store, "cannot open database '" + utf8(name) + "'", error);
  return db;
}

// Reads the whole file as raw bytes; returns false only when it cannot be opened.
bool readBytes(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A text file: UTF-16LE after FF FE, UTF-8 (with or without its mark), else the ANSI code page.
std::u16string decodeText(const std::string& bytes) {
  // The two mark bytes are cut off before the rest is converted.
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
    return platform::toWide(-1, std::string_view(bytes).substr(2));
  std::string_view b = bytes;
  // A UTF-8 mark is dropped first, so a marked file and an unmarked one decode alike. Bytes that
  // are not valid UTF-8 fall to the code-page conversion.
  if (b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
  return platform::isValidUtf8(b) ? platform::fromUtf8(b) : platform::toWide(0, b);
}

// At most 9 digits, so the largest value, 999999999, fits in `int32_t` without overflow. Signs,
// spaces and empty text are refused, and "007" gives 7. On failure `n` may hold a partial value.
bool parseNumber(const std::u16string& s, int32_t& n) {
  if (s.empty() || s.size() > 9) return false;
  n = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  return true;
}

// A shell word as the user would type it again.
std::string shellWord(const std::string& s) {
  // Words made only of these characters come back unquoted. Any other word, the empty one
  // included, is single-quoted, with each quote written as '\'' (O'Brien becomes 'O'\''Brien'), so
  // the printed command can be pasted back.
  if (!s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./:=@+,") ==
                        std::string::npos)
    return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The options of import, taken out of the arguments: --from N, --token T.
bool importOptions(Args& a, ImportStart& start, std::string& complaint) {
  Args rest;
  for (size_t i = 0; i < a.size(); ++i) {
    // Checked before `a[++i]` so that reading the value never runs past the end.
    if ((a[i] == u"--from" || a[i] == u"--token") && i + 1 >= a.size()) {
      complaint = utf8(a[i]) + " wants a value";
      return false;
    }
    if (a[i] == u"--from") {
      int32_t n = 0;
      if (!parseNumber(a[++i], n) || n < 1) {
        complaint = "not a record of the file: " + utf8(a[i]);
        return false;
      }
      start.from = size_t(n);
    } else if (a[i] == u"--token") {
      start.token = utf8(a[++i]);
      // 32 lowercase hexadecimal digits, the shape of the tokens an import makes (24 digits for
      // the import and 8 for the record's place).
      if (start.token.size() != 32 || start.token.find_first_not_of("0123456789abcdef") != std::string::npos) {
        complaint = "not a store token: " + start.token;
        return false;
      }
    } else {
      rest.push_back(a[i]);
    }
  }
  a = std::move(rest);
  return true;
}

// With no arguments it lists the servers. With a server it lists each database's counts and then
// the accounts. With a database it lists the record numbers and then the document names.
int list(const Args& a) {
  if (a.empty()) {
    for (const std::u16string& s : Store::servers())
      std::cout << utf8(s) << (Store::sharedConnection(s) ? " (shared)" : "") << "\n";
    return 0;
  }
  std::shared_ptr<Store> store = openServer(a[0]);
  if (!store) return 1;
  if (a.size() == 1) {
    int32_t error = 0;
    std::vector<kelvra::DatabaseInfo> dbs = store->databases(&error);
    // Errors come back through `error`; an empty list alone does not mean failure.
    if (error) return failed(*store, "cannot list the databases", error);
    for (const kelvra::DatabaseInfo& db : dbs) {
      std::vector<int32_t> numbers;
      std::vector<std::u16string> docs;
      if (int32_t rc = store->recordNumbers(db.id, numbers)) return failed(*store, "cannot list " + utf8(db.name), rc);
      if (int32_t rc = store->documentNames(db.id, docs)) return failed(*store, "cannot list " + utf8(db.name), rc);
      std::cout << "database " << utf8(db.name) << (db.records ? " (records: " : " (documents only: ")
                << numbers.size() << " records, " << docs.size() << " documents)\n";
    }
    for (const std::u16string& u : store->accounts()) std::cout << "account " << utf8(u) << "\n";
    return 0;
  }
  std::optional<kelvra::DatabaseInfo> db = openDatabase(*store, a[1]);
  if (!db) return 1;
  std::vector<int32_t> numbers;
  std::vector<std::u16string> docs;
  if (int32_t rc = store->recordNumbers(db->id, numbers)) return failed(*store, "cannot list " + utf8(db->name), rc);
  if (int32_t rc = store->documentNames(db->id, docs)) return failed(*store, "cannot list " + utf8(db->name), rc);
  for (int32_t n : numbers) std::cout << "record " << n << "\n";
  for (const std::u16string& d : docs) std::cout << "document " << utf8(d) << "\n";
  return 0;
}

// Import options are stripped first, so `need` and the size checks below see only positional
// words. Anything that matches no branch ends at the usage text.
int run(const std::u16string& command, Args a) {
  ImportStart start;
  if (command == u"import") {
    std::string complaint;
    if (!importOptions(a, start, complaint)) return fail(complaint);
  }
  // Inclusive bounds on the count of positional arguments.
  auto need = [&](size_t lo, size_t hi) { return a.size() >= lo && a.size() <= hi; };
  if (command == u"list" && need(0, 2)) return list(a);
  if (command == u"create-server" && need(1, 1)) {
    int32_t error = 0;
    if (!Store::create(a[0], &error)) return fail("cannot create server '" + utf8(a[0]) + "' (taken or unusable name)");
    return 0;
  }
  if (command == u"create-shared-server" && need(2, 2)) {
    int32_t error = 0;
    std::string detail;
    if (Store::createShared(a[0], utf8(a[1]), &error, &detail)) return 0;
    if (error == kelvra::kBadHost && detail.empty())
      return fail("cannot create server '" + utf8(a[0]) + "' (taken or unusable name)");
    if (error == kelvra::kBadHost) return fail("not a PostgreSQL connection: " + detail);
    return fail("cannot set up server '" + utf8(a[0]) + "' on the PostgreSQL database: " + detail);
  }
  if (command == u"forget-server" && need(1, 1))
    return Store::forgetShared(a[0]) ? 0 : fail("no shared server '" + utf8(a[0]) + "'");
  // Every command below takes the server as its first word. Commands that make or forget a server
  // were handled above.
  if (a.empty()) return fail(kUsage);
  std::shared_ptr<Store> store;
  // Assigns `store` as it opens it; `openServer` has already reported a failure.
  auto server = [&]() { return (store = openServer(a[0])) != nullptr; };
  if (command == u"add-account" && need(2, 3)) {
    if (!server()) return 1;
    // A missing password is passed as empty text.
    int32_t rc = store->putAccount(a[1], a.size() > 2 ? a[2] : u"");
    // `kBadHost` here means the account name was unusable, not a connection fault.
    if (rc == kelvra::kBadHost) return fail("cannot store the account (unusable name)");
    return rc ? failed(*store, "cannot store the account", rc) : 0;
  }
  if (command == u"remove-account" && need(2, 2)) {
    if (!server()) return 1;
    int32_t rc = store->removeAccount(a[1]);
    if (rc == kelvra::kLoginFailed) return fail("no account '" + utf8(a[1]) + "'");
    return rc ? failed(*store, "cannot remove account '" + utf8(a[1]) + "'", rc) : 0;
  }
  if (command == u"create-db" && need(2, 2)) {
    if (!server()) return 1;
    int32_t rc = store->createDatabase(a[1]);
    if (rc == kelvra::kBadHost) return fail("cannot create database '" + utf8(a[1]) + "' (taken or unusable name)");
    return rc ? failed(*store, "cannot create database '" + utf8(a[1]) + "'", rc) : 0;
  }
  // One range for all these commands. Each branch then checks its exact count. A command with the
  // wrong count still opens the server and database, and may report their errors, before it
  // reaches the usage text.
  if (need(2, 4) && (command == u"drop-db" || command == u"import" || command == u"put-document" ||
                     command == u"get-document" || command == u"show" || command == u"search" ||
                     command == u"remove-record")) {
    if (!server()) return 1;
    std::optional<kelvra::DatabaseInfo> db = openDatabase(*store, a[1]);
    if (!db) return 1;
    if (command == u"drop-db" && a.size() == 2) {
      int32_t rc = store->dropDatabase(db->id);
      return rc ? failed(*store, "cannot drop database '" + utf8(db->name) + "'", rc) : 0;
    }
    if (command == u"import" && a.size() == 3) {
      std::string rest;
      // Only the positional words (server, database, file) go into `rest`, each shell-quoted.
      // `stop` adds its own `--from` and `--token` in front.
      for (const std::u16string& w : a) rest += (rest.empty() ? "" : " ") + shellWord(utf8(w));
      return admin::importFile(*store, *db, utf8(a[2]), start, rest);
    }
    if (command == u"put-document" && a.size() == 4) {
      std::string bytes;
      if (!readBytes(utf8(a[3]), bytes)) return fail("cannot read " + utf8(a[3]));
      int32_t rc = store->putDocument(db->id, a[2], decodeText(bytes));
      if (rc == kelvra::kBadHost) return fail("cannot store the document (unusable name)");
      return rc ? failed(*store, "cannot store the document", rc) : 0;
    }
    if (command == u"get-document" && a.size() == 3) {
      std::u16string text;
      if (int32_t rc = store->document(db->id, a[2], text)) return failed(*store, "cannot read the document", rc);
      // Empty text is taken as no such document.
      if (text.empty()) return fail("no document '" + utf8(a[2]) + "'");
      std::cout << utf8(text) << "\n";
      return 0;
    }
    // Shared by `show` and `remove-record`, which take the same argument and report a missing
    // record alike.
    int32_t number = 0;
    if ((command == u"show" || command == u"remove-record") && a.size() == 3) {
      if (!parseNumber(a[2], number)) return fail("not a record number: " + utf8(a[2]));
      int32_t rc = kelvra::kOk;
      std::u16string text;
      if (command == u"remove-record")
        rc = store->removeRecord(db->id, number);
      else
        rc = store->record(db->id, number, text);
      // Checked before the general failure, so a missing record gets a plain message without the
      // store's reason.
      if (rc == kelvra::kNoSuchRecord) return fail("no record " + utf8(a[2]));
      if (rc) return failed(*store, (command == u"show" ? "cannot read record " : "cannot remove record ") + utf8(a[2]), rc);
      if (command == u"show") std::cout << utf8(text) << "\n";
      return 0;
    }
    if (command == u"search" && a.size() == 3) {
      // An unparsable query is refused before the store is called.
      std::optional<std::vector<kelvra::Condition>> q = kelvra::parseQuery(a[2]);
      if (!q) return fail("not a query: " + utf8(a[2]));
      std::vector<int32_t> hits;
      if (int32_t rc = store->search(db->id, *q, hits)) return failed(*store, "search failed", rc);
      for (int32_t n : hits) std::cout << n << "\n";
      return 0;
    }
  }
  return fail(kUsage);
}

}  // namespace

// Exits with 2 when there is no command at all. Otherwise the exit status is the one `run`
// returns: 0, or 1 from a failure or an import that refused records.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  Args args;
  // Arguments after the command are taken as UTF-8 and turned into UTF-16 for the store.
  for (int i = 2; i < argc; ++i) args.push_back(platform::fromUtf8(argv[i]));
  return run(platform::fromUtf8(argv[1]), args);
}
