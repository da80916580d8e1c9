// Reading an import file one record at a time.
#include "record_reader.h"

#include <platform/codepage.h>
#include <platform/text.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelvra {
namespace {

// What one read from the file asks for.
constexpr size_t kBlock = size_t(1) << 20;

// The bytes at the end of `s` that begin a UTF-8 sequence which only the next block can
// complete (none when the end closes a sequence, or when it cannot be a sequence at all).
size_t openSequence(std::string_view s) {
  for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    auto c = static_cast<unsigned char>(s[s.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// An ASCII text in the file's code units.
std::string inUnits(std::string_view ascii, size_t unit) {
  std::string out;
  for (char c : ascii) {
    out += c;
    if (unit == 2) out += '\0';
  }
  return out;
}

}  // namespace

RecordReader::~RecordReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool RecordReader::open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  return scan();
}

bool RecordReader::scan() {
  unsigned char head[3] = {0, 0, 0};
  ssize_t got = ::pread(fd_, head, sizeof head, 0);
  if (got < 0 && errno == ESPIPE) return streamed();
  if (got < 0) return false;
  off_t text = 0;  // where the text starts, after its mark
  if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    codePage_ = platform::CP_UTF16LE;
    unit_ = 2;
    text = 2;
  } else if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    text = 3;
  }
  open_ = inUnits("<marc>", unit_);
  close_ = inUnits("</marc>", unit_);
  if (::lseek(fd_, text, SEEK_SET) < 0) return false;
  const bool checkUtf8 = unit_ == 1;
  bool utf8 = checkUtf8;
  size_t checked = 0;  // bytes of the buffer known to be whole UTF-8 sequences
  while (!end_ && !(marcText_ && !utf8)) {
    if (!fill()) return false;
    if (!marcText_ && find(open_, 0) != std::string::npos) marcText_ = true;
    if (utf8) {
      std::string_view rest = std::string_view(buffer_).substr(at_ + checked);
      size_t whole = end_ ? rest.size() : rest.size() - openSequence(rest);
      utf8 = platform::isValidUtf8(rest.substr(0, whole));
      checked += whole;
    }
    // Kept: what may begin "<marc>", and a sequence that the next block completes.
    size_t held = buffer_.size() - at_;
    size_t keep = std::max(held - checked, std::min(held, open_.size() - unit_));
    size_t dropped = (held - keep) / unit_ * unit_;
    drop(dropped);
    checked -= dropped;
  }
  if (unit_ == 1) codePage_ = utf8 ? platform::CP_UTF8 : platform::CP_ACP;
  buffer_.clear();
  at_ = 0;
  end_ = false;
  // ISO 2709 is read from the start, where the toolkit learns the file's form.
  return ::lseek(fd_, marcText_ ? text : 0, SEEK_SET) >= 0;
}

// A pipe cannot be read twice, nor ISO 2709 from one: it holds internal record text, in
// UTF-16LE after FF FE, else each record in UTF-8 when it is UTF-8 and in the ANSI code page
// when it is not.
bool RecordReader::streamed() {
  while (buffer_.size() < 3 && !end_)
    if (!fill()) return false;
  const auto* head = reinterpret_cast<const unsigned char*>(buffer_.data());
  if (buffer_.size() >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    codePage_ = platform::CP_UTF16LE;
    unit_ = 2;
    at_ = 2;
  } else {
    codePage_ = kEachRecord;
    at_ = buffer_.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF ? 3 : 0;
  }
  open_ = inUnits("<marc>", unit_);
  close_ = inUnits("</marc>", unit_);
  marcText_ = true;
  return true;
}

bool RecordReader::fill() {
  if (end_) return true;
  buffer_.erase(0, at_);
  at_ = 0;
  size_t held = buffer_.size();
  buffer_.resize(held + kBlock);
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data() + held, kBlock);
  } while (n < 0 && errno == EINTR);
  buffer_.resize(held + size_t(n > 0 ? n : 0));
  if (n == 0) end_ = true;
  return n >= 0;
}

// Where `pattern` stands from `from` on, counted from the first byte not yet taken, at a
// whole code unit; npos when it does not.
size_t RecordReader::find(const std::string& pattern, size_t from) const {
  for (size_t at = at_ + from;; ++at) {
    at = buffer_.find(pattern, at);
    if (at == std::string::npos) return at;
    if ((at - at_) % unit_ == 0) return at - at_;
  }
}

void RecordReader::drop(size_t bytes) { at_ += bytes; }

RecordReader::Read RecordReader::next(std::u16string& text, bool decode) {
  text.clear();
  if (!marcText_) {
    if (isoBuffer_.empty()) isoBuffer_.resize(200000);
    for (;;) {
      int32_t n = iso_.ReadFromIso2709(isoBuffer_.data(), int32_t(isoBuffer_.size()), fd_);
      if (n < 0) return kEnd;
      if (n == 0) continue;  // nothing of a record came of it
      if (decode) text.assign(isoBuffer_.data(), size_t(n));
      return kRecord;
    }
  }
  // The next "<marc>"; what stands before it is a record prefix or a line break.
  size_t begin;
  while ((begin = find(open_, 0)) == std::string::npos) {
    size_t held = buffer_.size() - at_, keep = std::min(held, open_.size() - unit_);
    drop((held - keep) / unit_ * unit_);
    if (end_) return kEnd;
    if (!fill()) return kFailed;
  }
  drop(begin);
  // Its "</marc>". A record that has none takes the rest of the file (and is no record
  // text); one longer than any record is passed over up to its end.
  size_t end, from = 0;
  bool tooLong = false;
  while ((end = find(close_, from)) == std::string::npos && !end_) {
    size_t held = buffer_.size() - at_, keep = std::min(held, close_.size() - unit_);
    if (held > kLongestRecord) {
      tooLong = true;
      drop((held - keep) / unit_ * unit_);
      from = 0;
    } else {
      from = (held - keep) / unit_ * unit_;
    }
    if (!fill()) return kFailed;
  }
  end = end == std::string::npos ? buffer_.size() - at_ : end + close_.size();
  if (tooLong || end > kLongestRecord) {
    drop(end);
    return kTooLong;
  }
  if (decode) {
    std::string_view bytes = std::string_view(buffer_).substr(at_, end);
    bool utf8 = codePage_ == platform::CP_UTF8 || (codePage_ == kEachRecord && platform::isValidUtf8(bytes));
    text = utf8 ? platform::fromUtf8(bytes) : platform::toWide(codePage_ == kEachRecord ? platform::CP_ACP : codePage_, bytes);
  }
  drop(end);
  return kRecord;
}

}  // namespace kelvra
