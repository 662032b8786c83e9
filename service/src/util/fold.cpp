/*
 * Turns UTF-8 text into a form that can be compared by plain equality. Pure ASCII takes a byte
 * loop, and anything else goes through ICU. The phrase version works on the already folded text,
 * so it only has white space left to deal with.
 */
#include "util/fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace orvane::service {

std::string fold_text(std::string_view utf8) {
  // ASCII needs no decomposition: the common case stays cheap.
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    std::string out(utf8);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  if (U_SUCCESS(status)) s = nfd->normalize(s, status);
  icu::UnicodeString bare;
  // The index moves by whole code points, so a surrogate pair is never split.
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
    const UChar32 c = s.char32At(i);
    // Decomposition has turned é into e plus U+0301, so skipping the mark leaves the bare e.
    if (c >= 0x300 && c <= 0x36F) continue;
    bare.append(c);
  }
  bare.foldCase();
  std::string out;
  bare.toUTF8String(out);
  return out;
}

std::string fold_phrase(std::string_view utf8) {
  const std::string folded = fold_text(utf8);
  std::string out;
  out.reserve(folded.size());
  bool space = false;
  const auto length = static_cast<int32_t>(folded.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(folded.data(), i, length, c);
    // Any white space, the no-break space of pasted text among it.
    if (c >= 0 && u_isUWhiteSpace(c)) {
      // A run before the first character is dropped, and a trailing one sets the flag but no later
      // character uses it.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out.append(folded, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
  }
  return out;
}

}  // namespace orvane::service
