#pragma once
// The words of the review sections in the account's language.
#include <string>

#include "reviews/sections.h"

namespace orvane::service {

struct SectionText {
  const char* key;
  const char* title_pt;
  const char* title_en;
  const char* hint_pt;
  const char* hint_en;
};

inline ReviewSection make_section(const SectionText& t, Language language) {
  const bool pt = language == Language::Portuguese;
  return {t.key, pt ? t.title_pt : t.title_en, pt ? t.hint_pt : t.hint_en, {}, {}, {}};
}

inline const char* say(Language language, const char* pt, const char* en) {
  return language == Language::Portuguese ? pt : en;
}

}  // namespace orvane::service
