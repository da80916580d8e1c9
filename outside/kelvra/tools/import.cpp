// The records of a file go in a batch at a time: read one by one, each parsed once, and
// committed together every 1,000 records, every second or every 16 MiB of text, whichever
// comes first. Memory stays that of one batch whatever the file's size.
//
// Each record is stored under a token made from the import's own and the record's place in
// the file, so that a batch whose commit was cut off can be looked up, in this run or in the
// one that goes on after it, and is never stored twice. A record that is not internal record
// text is refused and the import goes on. Any other failure is the server's (gone, refusing,
// out of time): a batch that the server dropped or whose commit was cut off is tried once
// more under the same tokens, and a batch still not stored goes in again a record at a time,
// each tried so too, so that the import stops at the very record the server would not take,
// saying how many records it stored, where it stopped and the command that goes on.
#include "import.h"

#include "admin.h"
#include "record_reader.h"
#include "store/errors.h"

#include <platform/text.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

namespace admin {
namespace {

using Clock = std::chrono::steady_clock;
using kelvra::NewRecord;
using kelvra::RecordReader;

constexpr size_t kBatchRecords = 1000;
constexpr auto kBatchTime = std::chrono::seconds(1);
constexpr size_t kBatchBytes = size_t(16) << 20;

class Import {
 public:
  Import(kelvra::Store& store, const kelvra::DatabaseInfo& db, RecordReader& reader, const ImportStart& start,
         std::string path, std::string rest)
      : store_(store), db_(db), reader_(reader), start_(start), path_(std::move(path)), rest_(std::move(rest)) {}

  int run();

 private:
  std::string tokenOf(size_t position) const;
  bool flush();
  int32_t tryTwice(std::vector<NewRecord>& records, std::vector<char>& earlier, bool& inDoubt);
  void stored(const std::vector<NewRecord>& records, const std::vector<size_t>& positions, const std::vector<char>& earlier);
  bool stop(size_t first, size_t last, int32_t code, bool inDoubt);
  void summary() const;

  kelvra::Store& store_;
  const kelvra::DatabaseInfo& db_;
  RecordReader& reader_;
  const ImportStart& start_;
  const std::string path_, rest_;
  std::string prefix_;        // what every token of this import starts with
  bool resuming_ = false;     // records of the file may have landed before this run
  size_t position_ = 0;       // records of the file read
  std::vector<NewRecord> batch_;
  std::vector<size_t> positions_;  // each record's place in the file
  size_t bytes_ = 0;
  Clock::time_point began_;
  int stored_ = 0, refused_ = 0;
};

// 24 hexadecimal digits of the import's token and 8 of the record's place; a token given to
// go on with names its own record whole (one from an earlier version named a record alone).
std::string Import::tokenOf(size_t position) const {
  if (position == start_.from && !start_.token.empty()) return start_.token;
  char place[9];
  std::snprintf(place, sizeof place, "%08zx", position & 0xFFFFFFFFu);
  return prefix_ + place;
}

int Import::run() {
  prefix_ = (start_.token.empty() ? kelvra::Store::newToken() : start_.token).substr(0, 24);
  if (prefix_.size() != 24) return fail("cannot make store tokens (no random source)");
  resuming_ = !start_.token.empty();
  std::u16string text;
  while (position_ + 1 < start_.from) {
    RecordReader::Read r = reader_.next(text, false);
    if (r == RecordReader::kFailed) return fail("cannot read " + path_);
    if (r == RecordReader::kEnd) break;
    ++position_;
  }
  for (;;) {
    RecordReader::Read r = reader_.next(text);
    if (r == RecordReader::kFailed) {
      if (!flush()) return 1;
      summary();
      return fail("cannot read " + path_ + " after record " + std::to_string(position_));
    }
    if (r == RecordReader::kEnd) {
      if (position_ < start_.from && start_.from > 1)
        return fail(path_ + " holds " + std::to_string(position_) + " records: there is no record " +
                    std::to_string(start_.from));
      break;
    }
    ++position_;
    std::optional<std::vector<kelvra::IndexEntry>> entries;
    if (r == RecordReader::kRecord) entries = kelvra::indexRecord(text);
    if (!entries) {
      ++refused_;
      std::cerr << "kelvra-admin: record " << position_ << " not stored (code " << kelvra::kBadRecord << ")\n";
      continue;
    }
    if (batch_.empty()) began_ = Clock::now();
    bytes_ += 2 * text.size();
    for (const kelvra::IndexEntry& e : *entries) bytes_ += 2 * (e.tag.size() + e.code.size() + e.key.size() + e.word.size());
    batch_.push_back({std::move(text), std::move(*entries), tokenOf(position_)});
    positions_.push_back(position_);
    if (batch_.size() >= kBatchRecords || bytes_ >= kBatchBytes || Clock::now() - began_ >= kBatchTime) {
      if (!flush()) return 1;
    }
  }
  if (!flush()) return 1;
  summary();
  return refused_ ? 1 : 0;
}

// Stores the batch; false when the import stops.
bool Import::flush() {
  if (batch_.empty()) return true;
  std::vector<char> earlier;
  bool inDoubt = false;
  int32_t rc = tryTwice(batch_, earlier, inDoubt);
  if (rc == kelvra::kOk) {
    stored(batch_, positions_, earlier);
  } else if (inDoubt) {
    return stop(positions_.front(), positions_.back(), rc, true);
  } else {
    // Nothing of the batch is stored.
    for (size_t i = 0; i < batch_.size(); ++i) {
      std::vector<NewRecord> one(1);
      one[0] = std::move(batch_[i]);
      rc = tryTwice(one, earlier, inDoubt);
      if (rc != kelvra::kOk) return stop(positions_[i], positions_[i], rc, inDoubt);
      stored(one, {positions_[i]}, earlier);
    }
  }
  batch_.clear();
  positions_.clear();
  bytes_ = 0;
  return true;
}

// Stores `records`, and once more under the same tokens when the server failed or the commit
// was cut off: the store connects again, and what landed unseen is not stored twice. A commit
// cut off on a layout without tokens is not tried again: it could land twice. `earlier` marks
// the records that had landed before this run; `inDoubt` whether they may have landed now.
int32_t Import::tryTwice(std::vector<NewRecord>& records, std::vector<char>& earlier, bool& inDoubt) {
  const bool lookUp = resuming_;
  int32_t rc = store_.addRecords(db_.id, records, lookUp);
  earlier.assign(records.size(), 0);
  for (size_t i = 0; lookUp && i < records.size(); ++i) earlier[i] = records[i].existed;
  inDoubt = rc == kelvra::kInDoubt;
  if (rc == kelvra::kRetry || (inDoubt && store_.keepsTokens())) rc = store_.addRecords(db_.id, records, true);
  inDoubt = rc != kelvra::kOk && (inDoubt || rc == kelvra::kInDoubt);
  return rc;
}

// Counts what this run stored and says what an earlier one had, by runs of records.
void Import::stored(const std::vector<NewRecord>& records, const std::vector<size_t>& positions,
                    const std::vector<char>& earlier) {
  for (size_t i = 0; i < records.size();) {
    if (!earlier[i]) {
      resuming_ = false;  // a record that had not landed: none after it had either
      ++stored_;
      ++i;
      continue;
    }
    size_t j = i;
    while (j + 1 < records.size() && earlier[j + 1]) ++j;
    if (i == j)
      std::cerr << "kelvra-admin: record " << positions[i] << " was stored already, as number " << records[i].number << "\n";
    else
      std::cerr << "kelvra-admin: records " << positions[i] << " to " << positions[j] << " were stored already, as numbers "
                << records[i].number << " to " << records[j].number << "\n";
    i = j + 1;
  }
}

bool Import::stop(size_t first, size_t last, int32_t code, bool inDoubt) {
  std::string which = first == last ? "record " + std::to_string(first)
                                    : "records " + std::to_string(first) + " to " + std::to_string(last);
  std::cerr << "kelvra-admin: " << which << (inDoubt ? " may have been stored " : " not stored ")
            << why(store_, inDoubt ? int32_t(kelvra::kInDoubt) : code) << "\n";
  summary();
  size_t total = position_;
  std::u16string skipped;
  for (RecordReader::Read r; (r = reader_.next(skipped, false)) == RecordReader::kRecord || r == RecordReader::kTooLong;)
    ++total;
  std::cerr << "kelvra-admin: import stopped at record " << first << " of " << total
            << "; go on with: kelvra-admin import --from " << first
            << (inDoubt && store_.keepsTokens() ? " --token " + tokenOf(first) : "") << " " << rest_ << "\n";
  return false;
}

void Import::summary() const {
  std::cout << stored_ << " records stored";
  if (refused_) std::cout << ", " << refused_ << " refused";
  std::cout << "\n" << std::flush;
}

}  // namespace

int importFile(kelvra::Store& store, const kelvra::DatabaseInfo& db, const std::string& path, const ImportStart& start,
               const std::string& rest) {
  RecordReader reader;
  if (!reader.open(path)) return fail("cannot read " + path);
  if (!db.records) return fail("'" + platform::toUtf8(db.name) + "' is a document database");
  return Import(store, db, reader, start, path, rest).run();
}

}  // namespace admin
