#include "connection.h"
#include "eacc_segments.h"
#include "record_text.h"
#include "result_set.h"

#include <loomkit/RecordText.h>

#include <platform/codepage.h>
#include <platform/text.h>

#include <yaz/oid_db.h>

#include <cstring>

namespace z3950 {
namespace {

std::u16string ansi(const char* bytes, size_t length) {
  return platform::toWide(platform::CP_ACP, std::string_view(bytes, length));
}

}  // namespace

std::u16string Record::GetRender() const {
  if (!record_) return u"";
  int len = 0;
  const char* render = ZOOM_record_get(record_, "render", &len);
  return render ? ansi(render, size_t(len > 0 ? len : 0)) : u"";
}

std::u16string Record::GetRaw() const {
  std::string_view raw = serverBytes(record_);
  if (raw.empty()) return u"";
  std::u16string text = ansi(raw.data(), strnlen(raw.data(), raw.size()));
  return autoCvtEacc_ ? replaceEaccSegments(text, eaccToUnicode) : text;
}

std::u16string Record::GetOIDs() const {
  if (!record_) return u"";
  int len = 0;
  auto wide = [](const char* s) { return platform::toWide(platform::CP_ACP, s ? s : ""); };
  // Each answer is taken before the next is asked for: the records of a result set share
  // ZOOM's buffer for what it hands out.
  const char* database = ZOOM_record_get(record_, "database", &len);
  std::u16string databaseText = wide(database ? database : "unknown");
  const char* syntax = ZOOM_record_get(record_, "syntax", &len);
  char oid[OID_STR_MAX] = {0};
  const char* dotted = syntax ? oid_name_to_dotstring(CLASS_RECSYN, syntax, oid) : nullptr;
  return platform::format(u"<OIDs><database>%s</database><syntax>%s</syntax><oid>%s</oid></OIDs>", databaseText,
                          wide(syntax), wide(dotted));
}

const std::optional<std::u16string>& Record::text() const {
  // Made once per setting of the flag: a fetch asks whether the record has a text, and the
  // caller then asks for it.
  if (!textMade_ || textFlag_ != autoCvtEacc_) {
    std::string_view bytes = serverBytes(record_);
    text_ = bytes.data() ? recordText(bytes, autoCvtEacc_ != 0) : std::nullopt;
    textMade_ = true;
    textFlag_ = autoCvtEacc_;
  }
  return text_;
}

bool Record::hasText() const { return record_ && serverBytes(record_).data() && text().has_value(); }

std::u16string Record::GetXml() const {
  if (!record_ || !serverBytes(record_).data()) return u"";
  if (!text()) {
    if (std::shared_ptr<Connection> owner = owner_.lock()) owner->setLastError(ZOOM_ERROR_DECODE);
    return u"";
  }
  return std::u16string(loomkit::kRecordPrefix) + *text();
}

int32_t Record::AutoCvtEacc(int32_t on) {
  int32_t previous = autoCvtEacc_;
  autoCvtEacc_ = on;
  return previous;
}

}  // namespace z3950
